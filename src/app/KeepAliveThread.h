// The keep-alive thread (TfakeThread of the connection flow): while the
// controller is connected it asks "?time" every period, so that a
// controller that drops idle links keeps this one. The answer is read and
// not used. Stop() wakes the thread out of its wait and joins it, running
// the process-messages hook while a question still waits for its answer;
// the destructor stops it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace ortax {

class TVantikGer;

class TKeepAliveThread {
 public:
  static constexpr int32_t kDefaultPeriodMs = 120000;
  static constexpr int32_t kAnswerTimeoutMs = 5000;

  // Starts at once: the first question goes out right away (when
  // connected), then one each `periodMs` (below 1 counts as 1).
  TKeepAliveThread(TVantikGer& api, int32_t periodMs = kDefaultPeriodMs);
  ~TKeepAliveThread();
  TKeepAliveThread(const TKeepAliveThread&) = delete;
  TKeepAliveThread& operator=(const TKeepAliveThread&) = delete;

  int32_t Period() const { return period_; }
  void Stop();
  bool Finished() const;

 private:
  void Execute();

  TVantikGer& api_;
  const int32_t period_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;  // Stop waits here for the thread's end
  bool stop_ = false;
  bool finished_ = false;
  std::mutex joinLock_;
  std::thread thread_;
};

}  // namespace ortax
