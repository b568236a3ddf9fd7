// What the program, chain and meander workers share: one std::thread that
// runs Execute once, is joined by its owner (never detached, never freed
// by itself), and keeps the text of the failure that ended a run.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace ortax {

class TRunThread {
 public:
  TRunThread() = default;
  // A derived class stops its run and calls Join in its own destructor:
  // Execute must not outlive the members it uses.
  virtual ~TRunThread() = default;
  TRunThread(const TRunThread&) = delete;
  TRunThread& operator=(const TRunThread&) = delete;

  // Starts Execute on the worker; further calls do nothing.
  void Start();
  // Waits for the worker to end (at once when it never started, and never
  // from the worker itself).
  void Join();

  bool Started() const { return started_; }
  // Set as the worker's last act, after its end handler ran.
  bool Finished() const { return finished_.load(); }
  // The error that ended a failed run, empty otherwise.
  std::string FailureText() const;
  // The run showed its failure to the operator itself (its host's error box).
  bool FailureReported() const { return failureReported_.load(); }

 protected:
  virtual void Execute() = 0;
  // Keeps `text` unless a failure is kept already (the first one counts).
  void KeepFailure(const std::string& text);
  void SetFinished() { finished_ = true; }
  void SetFailureReported() { failureReported_ = true; }

  // Guards the failure text; derived classes may guard their own state with it.
  mutable std::mutex lock_;

 private:
  std::string failure_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> failureReported_{false};
  bool started_ = false;
  std::mutex joinLock_;
  std::thread thread_;
};

}  // namespace ortax
