// Ending the emulator's poll loop: SIGINT, SIGTERM and SIGHUP (or the server
// itself, with -1) set StopRequested. The stop signals are blocked except
// while the loop waits in ppoll with WaitMask(), so none is lost between the
// check and the wait.
#pragma once

#include <csignal>

namespace ortax::emu {

extern volatile std::sig_atomic_t StopRequested;

class TStopSignals {
 public:
  TStopSignals();   // installs the handlers and blocks the stop signals
  ~TStopSignals();  // restores the previous signal mask
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  const sigset_t* WaitMask() const { return &waitMask_; }

 private:
  sigset_t waitMask_;
  sigset_t original_;
};

}  // namespace ortax::emu
