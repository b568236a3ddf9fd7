// TMaeanderThread: runs a meander scan on a worker thread of its own. It
// reads the start position, steps through the raster point by point (the
// stepper of Maeander.h says where and how), and between two points waits
// the pause time, for the operator's "next" or "previous", or for the
// input handshake (output 0 on, input 0 answers, output 0 off).
//
// The owner starts, pauses, continues, steps and stops it from another
// thread, and joins it; the object never frees itself. A move that fails
// ends the scan with a message: it never goes on to the next point. A scan
// the operator stopped with the stop-all routine (Stopped set) does not
// move back to its start; one ended with its own end button does, when
// MoveBack is set.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "automation/Maeander.h"
#include "automation/RunThread.h"
#include "automation/StepControl.h"

namespace ortax {

class TVantikGer;

// What the scan asks of its host; every call comes from the worker and
// returns when it has been handled. The host must not wait for the worker
// meanwhile.
class TMaeanderHost {
 public:
  virtual ~TMaeanderHost() = default;
  virtual void StatusText(const std::string& text) = 0;
  virtual void Position(const TAxisVector& pos) = 0;
  // "previous" is possible (the scan is not at its first point).
  virtual void PrevButton(bool enabled) = 0;
  // The analogue joystick while the scan is paused (absolute targets only).
  virtual void Joystick(bool on) = 0;
  virtual void ErrorBox(const std::string& text) = 0;
  // A point was reached (after its moves).
  virtual void Reached(int32_t ix, int32_t iy, const TAxisVector& target) {}
};

enum class TMaeEnd { Running, Completed, Stopped, Failed };

class TMaeanderThread : public TRunThread {
 public:
  using TEndProc = std::function<void(TMaeEnd end)>;

  TMaeanderThread(const TMaeanderPars& pars, TVantikGer& api, TMaeanderHost& host);
  ~TMaeanderThread() override;  // stops and joins

  // On the worker as its last act; must not join or destroy the object.
  TEndProc OnTerminate;

  // Ends the scan before its next point (and wakes every wait).
  void Stop() { control_.Stop(); }
  void Pause() { control_.Pause(); }
  void Continue() { control_.Continue(); }
  void Next() { control_.Next(); }
  void Prev() { control_.Prev(); }

  // How the scan waits between points; may change while it runs (a
  // waiting scan sees the change at once).
  void SetWaitMode(bool waitForKey, bool ioLink, double pauseSeconds) {
    control_.SetWaitMode(waitForKey, ioLink, pauseSeconds);
  }
  std::atomic<bool> UpdateStatusPos{true};
  // Set by the owner's stop-all routine: the operator stopped everything.
  std::atomic<bool> Stopped{false};

  bool Paused() const { return control_.Paused(); }
  TMaeEnd EndReason() const { return end_.load(); }
  const TMaeanderPars& Pars() const { return pars_; }

 private:
  struct EStop {};
  void Execute() override;
  void Run();
  void Check(int32_t result, const char* what);
  void UpdateDisplay();

  TMaeanderPars pars_;
  TVantikGer& api_;
  TMaeanderHost& host_;
  TStepControl control_;
  std::atomic<TMaeEnd> end_{TMaeEnd::Running};
};

}  // namespace ortax
