// Events and small thread-safe holders shared by the transports and the
// command thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

namespace ortax {

// Wait without a time limit.
inline constexpr int kWaitInfinite = -1;
// Returned by TEvent::WaitAny when the time ran out.
inline constexpr int kWaitTimeout = -1;

// The clock of every time-out and deadline in the transports.
using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, 0 once it has passed: the time-out for
// the next wait of a read that ends at deadline.
inline int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// An event that threads wait for.
//
// Auto-reset: a Set wakes exactly one waiter (or, with nobody waiting, stays
// signalled until one wait takes it); a successful wait resets the event.
// Manual-reset: Set leaves the event signalled for every waiter until Reset.
// Pulse wakes the threads that wait at this moment (one for an auto-reset
// event, all for a manual-reset event) and leaves the event not signalled;
// with nobody waiting it does nothing.
//
// An event must outlive every wait on it.
class TEvent {
 public:
  explicit TEvent(bool manualReset = false, bool initialState = false);
  ~TEvent();
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void Set();
  void Reset();
  void Pulse();

  // Waits until the event is signalled or timeoutMs have passed
  // (kWaitInfinite: no limit, 0: only test). True when signalled; an
  // auto-reset event is reset by the successful wait.
  bool Wait(int timeoutMs);

  // Whether the event is signalled now; never changes the state.
  bool IsSet() const;

  bool ManualReset() const { return manual_; }

  // Number of threads waiting for this event right now (diagnostics, tests).
  std::size_t WaiterCount() const;

  // Waits until one of the events is signalled or timeoutMs have passed.
  // Returns the index of the event that ended the wait (the lowest index
  // when several are signalled already) or kWaitTimeout. Only the event that
  // is returned is taken (reset when it is auto-reset). Null entries are
  // ignored.
  static int WaitAny(std::initializer_list<TEvent*> events, int timeoutMs);
  static int WaitAny(const std::vector<TEvent*>& events, int timeoutMs);

  struct Waiter;  // internal

 private:
  bool manual_;
  bool signaled_;
  std::vector<std::pair<Waiter*, int>> waiters_;  // guarded by the common lock
};

// One boolean, initially false.
class TSyncFlag {
 public:
  TSyncFlag() = default;
  explicit TSyncFlag(bool value) : value_(value) {}
  bool Get() const { return value_.load(); }
  void Set(bool value) { value_.store(value); }

 private:
  std::atomic<bool> value_{false};
};

// One 32-bit counter, initially 0.
class TSyncRefCounter {
 public:
  int32_t Get() const { return value_.load(); }
  void Set(int32_t value) { value_.store(value); }
  // Both return the new value.
  int32_t Increment() { return ++value_; }
  int32_t Decrement() { return --value_; }

 private:
  std::atomic<int32_t> value_{0};
};

// One string, initially empty.
class TSyncString {
 public:
  std::string Get() const;
  void Set(const std::string& value);

 private:
  mutable std::mutex lock_;
  std::string value_;
};

// A first-in first-out list of strings.
class TSyncStringQueue {
 public:
  void Push(const std::string& value);
  // Takes the first string out of the list; false (and value untouched)
  // when the list is empty.
  bool Pop(std::string& value);
  void Clear();
  std::size_t Count() const;
  bool Empty() const { return Count() == 0; }

 private:
  mutable std::mutex lock_;
  std::deque<std::string> items_;
};

}  // namespace ortax
