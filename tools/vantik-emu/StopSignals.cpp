/*
 * Installs handlers that record the signal number in StopRequested for SIGINT, SIGTERM and SIGHUP,
 * and ignores SIGPIPE so writes to a closed peer fail with an error instead of ending the process.
 */
#include "StopSignals.h"

namespace ortax::emu {

volatile std::sig_atomic_t StopRequested = 0;

namespace {
void OnStopSignal(int sig) { StopRequested = sig; }
}  // namespace

TStopSignals::TStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  // Blocking must follow the handlers; WaitMask is the old mask minus the stop signals, so ppoll
  // is the only place they arrive.
  sigprocmask(SIG_BLOCK, &block, &original_);
  waitMask_ = original_;
  sigdelset(&waitMask_, SIGINT);
  sigdelset(&waitMask_, SIGTERM);
  sigdelset(&waitMask_, SIGHUP);
}

TStopSignals::~TStopSignals() { sigprocmask(SIG_SETMASK, &original_, nullptr); }

}  // namespace ortax::emu
