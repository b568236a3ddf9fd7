// Auto-commutation of the current controllers' motors: up to four steps
// (settings "AKStep1".."AKStep4", axis masks, bit 0 = X), run one after
// another through the controller wrapper's text commands.
//
// A step with one axis sends "!autokomm l" and asks "autokomm l" until the
// controller answers "1". A step with several axes sends "!autokomm l" for
// each of them and then watches "statusaxis" and "sysstat": the step is
// done when each of its axes is at rest (not "M") in "statusaxis" and has
// left commutation for a powered state ("Ready for Power" up to
// "Joystick"). An axis that falls into an error state is not done, so the
// step runs out of polls and the outcome is the time-out, never success.
// Either kind polls every PollIntervalMs, at most MaxPolls times.
//
// Before the steps the axes must pass the readiness check, and X (and Y
// with more than one axis) must not be in states 0, 1, 10..13 or 16. The
// controller's autostatus mode is read and switched off for the steps, and
// switched back to what it was afterwards, so that the command thread's
// idea of the mode stays true.
//
// Waiting goes through the injectable Sleep, so the window can keep
// handling messages while it waits and tests run without real waiting.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/AxisStates.h"

namespace ortax {

class TVkHandler;

// The wrapper's text exchange as the auto-commutation needs it.
class TAutoKommLink {
 public:
  virtual ~TAutoKommLink() = default;
  // A setting command without answer ("!autokomm x"); its result code.
  virtual int32_t Send(const std::string& command) = 0;
  // A query by keyword ("autokomm x", "statusaxis"): the trimmed reply
  // (empty on failure) and the result code.
  virtual int32_t Query(const std::string& keyword, std::string& reply, int32_t timeoutMs) = 0;
};

// The link through the application's controller wrapper.
class TVkHandlerAutoKommLink : public TAutoKommLink {
 public:
  explicit TVkHandlerAutoKommLink(TVkHandler& handler) : handler_(handler) {}
  int32_t Send(const std::string& command) override;
  int32_t Query(const std::string& keyword, std::string& reply, int32_t timeoutMs) override;

 private:
  TVkHandler& handler_;
};

enum class TAutoKommEnd {
  Done,      // every step finished (status text 704)
  NotReady,  // the readiness check failed (Readiness tells how)
  BadState,  // X or Y in a state that forbids commutation (701)
  TimeOut,   // a step did not finish within MaxPolls polls (702)
};

struct TAutoKommResult {
  TAutoKommEnd End = TAutoKommEnd::Done;
  int32_t StatusText = 0;  // 704, 702, 701, or the readiness check's text
  TReadiness Readiness;    // the check before the steps, or again after a time-out
  int32_t Axis = -1;       // BadState: the axis (0 = X, 1 = Y) ...
  uint8_t State = 0;       // ... and its state
  int32_t Step = 0;        // TimeOut: the step (1..4) that did not finish
};

class TAutoCommutation {
 public:
  // `steps`: the masks of steps 1..4; axes at or above `axisCount` are
  // ignored, and a step left without axes is skipped.
  TAutoCommutation(TAutoKommLink& link, const std::array<int32_t, 4>& steps, int32_t axisCount);

  // Waits the given milliseconds; the default sleeps the calling thread.
  std::function<void(int32_t ms)> Sleep;
  // Told the status text 703 when the commutation itself begins.
  std::function<void(int32_t text)> OnStatus;

  int32_t PollIntervalMs = 500;
  int32_t MaxPolls = 30;
  int32_t QueryTimeoutMs = 1000;
  int32_t AutoStatusTimeoutMs = 5000;

  TAutoKommResult Run();

 private:
  TAxisStates ReadStates();
  bool PollSingle(int32_t axis);
  bool PollSeveral(int32_t mask);
  bool SeveralDone(int32_t mask);
  void Wait(int32_t ms);

  TAutoKommLink& link_;
  std::array<int32_t, 4> steps_;
  int32_t axisCount_;
};

}  // namespace ortax
