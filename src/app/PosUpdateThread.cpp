/*
 * Runs the polling loop of TPosUpdateThread on its own std::thread, with lock_ guarding the flags
 * and the interval shared by the loop and the controlling calls. The loop drops the lock only
 * around GetPos and the callback, and marks that span with polling_. Suspend and Stop wait on
 * idle_ until the span ends; Resume and Stop wake the loop through wake_.
 */
#include "app/PosUpdateThread.h"

#include <chrono>
#include <utility>

#include "app/PumpingWait.h"
#include "link/VantikGer.h"

namespace ortax {

// An interval of 0 or less becomes 1 ms.
TPosUpdateThread::TPosUpdateThread(TVantikGer& api, TPositionProc onPosition, int32_t intervalMs)
    : api_(api), onPosition_(std::move(onPosition)), interval_(intervalMs < 1 ? 1 : intervalMs) {
  // The thread starts by taking the lock, so it sees thread_ assigned.
  std::lock_guard<std::mutex> g(lock_);
  thread_ = std::thread([this] { Execute(); });
  worker_ = thread_.get_id();
}

TPosUpdateThread::~TPosUpdateThread() { Stop(); }

int32_t TPosUpdateThread::Interval() const {
  std::lock_guard<std::mutex> g(lock_);
  return interval_;
}

void TPosUpdateThread::SetInterval(int32_t ms) {
  std::lock_guard<std::mutex> g(lock_);
  interval_ = ms < 1 ? 1 : ms;
}

void TPosUpdateThread::Suspend() {
  std::unique_lock<std::mutex> g(lock_);
  suspended_ = true;
  // The callback runs on the worker with polling_ set, so waiting here would wait for its own
  // thread.
  if (std::this_thread::get_id() == worker_) return;
  // A poll that still waits for the controller ends first; the windows keep
  // being served meanwhile.
  WaitPumping(g, idle_, [this] { return !polling_; });
}

void TPosUpdateThread::Resume() {
  {
    std::lock_guard<std::mutex> g(lock_);
    suspended_ = false;
  }
  wake_.notify_all();
}

bool TPosUpdateThread::Suspended() const {
  std::lock_guard<std::mutex> g(lock_);
  return suspended_;
}

void TPosUpdateThread::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  // A thread cannot join itself, so a Stop from the callback only sets the flag.
  if (std::this_thread::get_id() == worker_) return;
  // A second Stop waits here until the first has joined. It then finds the thread not joinable and
  // returns.
  std::lock_guard<std::mutex> j(joinLock_);
  {
    std::unique_lock<std::mutex> g(lock_);
    WaitPumping(g, idle_, [this] { return finished_ || !thread_.joinable(); });
  }
  if (thread_.joinable()) thread_.join();
}

bool TPosUpdateThread::Finished() const {
  std::lock_guard<std::mutex> g(lock_);
  return finished_;
}

void TPosUpdateThread::Execute() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    // Blocks while suspended; only Resume or Stop lets it through.
    wake_.wait(g, [this] { return stop_ || !suspended_; });
    if (stop_) break;
    polling_ = true;
    // Unlocked so that Suspend, Stop and SetInterval do not block behind a slow controller.
    g.unlock();
    if (api_.IsConnected()) {
      TAxisVector positions{};
      // The callback runs only for a successful read (result 0).
      if (api_.GetPos(positions) == 0 && onPosition_) onPosition_(positions);
    }
    g.lock();
    polling_ = false;
    idle_.notify_all();
    // Read under the lock each round, so SetInterval counts from the next wait.
    const auto interval = std::chrono::milliseconds(interval_);
    // Ends early only on Stop. A Resume wakes the thread but leaves the predicate false, so the
    // interval runs out first.
    wake_.wait_for(g, interval, [this] { return stop_ || suspended_; });
    if (stop_) break;
  }
  // Set under the lock; Stop's wait ends on it.
  finished_ = true;
  polling_ = false;
  idle_.notify_all();
}

}  // namespace ortax
