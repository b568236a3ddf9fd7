#include "transport/SyncObjects.h"

#include <algorithm>
#include <chrono>

namespace ortax {

namespace {

// One lock for the state of every event. Events change rarely and briefly;
// a common lock makes "wait for any of several" atomic without lock-order
// problems.
std::mutex& EventLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

struct TEvent::Waiter {
  std::condition_variable cv;
  int fired = -1;  // index of the event that woke this waiter
};

TEvent::TEvent(bool manualReset, bool initialState)
    : manual_(manualReset), signaled_(initialState) {}

TEvent::~TEvent() = default;

void TEvent::Set() {
  std::lock_guard<std::mutex> guard(EventLock());
  if (manual_) {
    signaled_ = true;
    for (auto& [w, index] : waiters_) {
      if (w->fired < 0) {
        w->fired = index;
        w->cv.notify_one();
      }
    }
    return;
  }
  // Auto-reset: hand the signal to one waiter that has not been woken yet.
  for (auto& [w, index] : waiters_) {
    if (w->fired < 0) {
      w->fired = index;
      w->cv.notify_one();
      return;
    }
  }
  signaled_ = true;
}

void TEvent::Reset() {
  std::lock_guard<std::mutex> guard(EventLock());
  signaled_ = false;
}

void TEvent::Pulse() {
  std::lock_guard<std::mutex> guard(EventLock());
  for (auto& [w, index] : waiters_) {
    if (w->fired < 0) {
      w->fired = index;
      w->cv.notify_one();
      if (!manual_) break;
    }
  }
  signaled_ = false;
}

bool TEvent::IsSet() const {
  std::lock_guard<std::mutex> guard(EventLock());
  return signaled_;
}

std::size_t TEvent::WaiterCount() const {
  std::lock_guard<std::mutex> guard(EventLock());
  return waiters_.size();
}

bool TEvent::Wait(int timeoutMs) {
  return WaitAny({this}, timeoutMs) == 0;
}

int TEvent::WaitAny(std::initializer_list<TEvent*> events, int timeoutMs) {
  return WaitAny(std::vector<TEvent*>(events), timeoutMs);
}

int TEvent::WaitAny(const std::vector<TEvent*>& events, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));

  std::unique_lock<std::mutex> lock(EventLock());
  for (std::size_t i = 0; i < events.size(); ++i) {
    TEvent* e = events[i];
    if (e != nullptr && e->signaled_) {
      if (!e->manual_) e->signaled_ = false;
      return static_cast<int>(i);
    }
  }
  if (timeoutMs == 0) return kWaitTimeout;

  Waiter waiter;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i] != nullptr) events[i]->waiters_.emplace_back(&waiter, static_cast<int>(i));
  }
  if (timeoutMs < 0) {
    waiter.cv.wait(lock, [&] { return waiter.fired >= 0; });
  } else {
    waiter.cv.wait_until(lock, deadline, [&] { return waiter.fired >= 0; });
  }
  for (TEvent* e : events) {
    if (e == nullptr) continue;
    auto& list = e->waiters_;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& entry) { return entry.first == &waiter; }),
               list.end());
  }
  // A manual-reset event that woke the waiter stays signalled; an auto-reset
  // event handed its signal to this waiter only, so nothing is left to undo.
  return waiter.fired >= 0 ? waiter.fired : kWaitTimeout;
}

std::string TSyncString::Get() const {
  std::lock_guard<std::mutex> guard(lock_);
  return value_;
}

void TSyncString::Set(const std::string& value) {
  std::lock_guard<std::mutex> guard(lock_);
  value_ = value;
}

void TSyncStringQueue::Push(const std::string& value) {
  std::lock_guard<std::mutex> guard(lock_);
  items_.push_back(value);
}

bool TSyncStringQueue::Pop(std::string& value) {
  std::lock_guard<std::mutex> guard(lock_);
  if (items_.empty()) return false;
  value = std::move(items_.front());
  items_.pop_front();
  return true;
}

void TSyncStringQueue::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  items_.clear();
}

std::size_t TSyncStringQueue::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return items_.size();
}

}  // namespace ortax
