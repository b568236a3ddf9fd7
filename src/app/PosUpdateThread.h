// The position-polling thread behind "Periodisch Abfragen": while the
// controller is connected it reads the positions with GetPos every
// Interval milliseconds and hands a copy of each vector to its callback
// (the window posts it on to the main thread). The thread keeps no vector
// that anyone else reads.
//
// Suspend() parks the thread between two polls: it returns once the thread
// is outside GetPos and outside the callback, and no poll starts until
// Resume(). The thread is never stopped in the middle of a call, so it
// never holds the command queue's lock while it is parked. Stop() wakes the
// thread and joins it; the destructor stops it. While Suspend() or Stop()
// waits for a poll to end, the process-messages hook runs, so that the
// windows stay alive when the controller answers slowly.
//
// The callback runs on the polling thread. It must not wait for the thread
// that calls Suspend() or Stop() (post, do not send), and it must not
// destroy the object.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "models/VantikTypes.h"

namespace ortax {

class TVantikGer;

class TPosUpdateThread {
 public:
  using TPositionProc = std::function<void(TAxisVector positions)>;

  // Starts polling at once. `intervalMs` below 1 counts as 1.
  TPosUpdateThread(TVantikGer& api, TPositionProc onPosition, int32_t intervalMs = 1000);
  ~TPosUpdateThread();
  TPosUpdateThread(const TPosUpdateThread&) = delete;
  TPosUpdateThread& operator=(const TPosUpdateThread&) = delete;

  int32_t Interval() const;
  // Takes effect from the next wait on.
  void SetInterval(int32_t ms);

  // Returns when the thread is parked between polls (at once when it is
  // already parked, or when called from the callback itself).
  void Suspend();
  void Resume();
  bool Suspended() const;
  // Wakes the thread and waits for it to end. Further calls do nothing.
  void Stop();
  bool Finished() const;

 private:
  void Execute();

  TVantikGer& api_;
  TPositionProc onPosition_;
  mutable std::mutex lock_;
  std::condition_variable wake_;  // the thread waits here: interval, suspension
  std::condition_variable idle_;  // Suspend waits here for the poll to end
  int32_t interval_;
  bool stop_ = false;
  bool suspended_ = false;
  bool polling_ = false;
  bool finished_ = false;
  std::thread::id worker_;  // set once, before the thread runs
  std::mutex joinLock_;     // one Stop joins
  std::thread thread_;
};

}  // namespace ortax
