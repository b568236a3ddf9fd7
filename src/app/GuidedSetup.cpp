/*
 * Turns controller readings into the set-up's state and picks the step with the highest priority.
 * It also supplies each step's dialog text and action. TGuidedSetup holds three things: whether
 * the set-up runs, whether any dialog was shown, and which dialog is open. Check opens a dialog
 * only when none is open, and Answer or Continue closes it again so that the next check can run.
 */
#include "app/GuidedSetup.h"

#include <algorithm>

namespace ortax {

// The order of the tests is the priority: with the emergency stop and a limit switch both pressed,
// step 2 is shown first.
int GuidedSetupStep(const TGuidedState& s) {
  if (s.EmergencyStop) return gsEmergencyStop;
  if (s.LimitSwitch) return gsLimitSwitch;
  if (s.PowerStagesOff) return gsPowerOff;
  if (s.NotCalibrated) return gsCalibrate;
  return gsReady;
}

TGuidedState GuidedStateOf(const TAxisStates& states, std::string_view statusLimit, int32_t axisCount) {
  TGuidedState s;
  // At most four axes are looked at, matching the four groups of four characters; a count of 0 or
  // below checks none and gives an all-false state, that is step 1.
  const int32_t n = std::clamp<int32_t>(axisCount, 0, 4);
  const bool full = statusLimit.size() >= 16;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t st = states[static_cast<std::size_t>(i)];
    if (st == 12) s.EmergencyStop = true;
    if (st == 5 || st == 10) s.PowerStagesOff = true;
    // Indexes up to 12 + 3 = 15 are read below, so a reply shorter than 16 characters marks every
    // checked axis not calibrated and skips its switches.
    if (!full) {
      s.NotCalibrated = true;
      continue;
    }
    if (statusLimit[static_cast<std::size_t>(i)] != 'A') s.NotCalibrated = true;
    if (statusLimit[static_cast<std::size_t>(8 + i)] == '1' || statusLimit[static_cast<std::size_t>(12 + i)] == '1')
      s.LimitSwitch = true;
  }
  return s;
}

TGuidedPrompt GuidedPrompt(int step) {
  switch (step) {
    case gsEmergencyStop:
      return {710, "The emergency stop is pressed. Release it, then press OK.", TGuidedAction::None};
    case gsLimitSwitch:
      return {711, "A limit switch is pressed. Move the axis off the switch (joystick or \"Befehle\"), then press OK.",
              TGuidedAction::None};
    case gsPowerOff:
      return {715, "The power stages are off. Press OK to switch them on.", TGuidedAction::SwitchPowerOn};
    case gsCalibrate:
      return {716, "The axes are not calibrated. Press OK to calibrate them (the axes move to their limit switches).",
              TGuidedAction::Calibrate};
    default:
      return {709, "The controller is ready: the guided set-up is complete.", TGuidedAction::None};
  }
}

bool TGuidedSetup::Start(bool wizardMode, bool currentGeneration) {
  active_ = wizardMode && currentGeneration;
  stepsShown_ = false;
  step_ = 0;
  return active_;
}

void TGuidedSetup::Stop() {
  active_ = false;
  step_ = 0;
}

int TGuidedSetup::Check(const TGuidedState& state) {
  if (!active_ || step_ != 0) return 0;
  const int step = GuidedSetupStep(state);
  if (step == gsReady && !stepsShown_) {
    active_ = false;
    return 0;
  }
  stepsShown_ = true;
  step_ = step;
  return step;
}

TGuidedNext TGuidedSetup::Answer(TGuidedAnswer answer) {
  TGuidedNext next;
  const int step = step_;
  // The open dialog is cleared before any return, so after any answer the next Check can run.
  step_ = 0;
  if (!active_ || step == 0) return next;
  if (answer == TGuidedAnswer::CloseProgram) {
    active_ = false;
    next.CloseProgram = true;
    return next;
  }
  if (answer == TGuidedAnswer::EndSetup || step == gsReady) {
    active_ = false;
    return next;
  }
  next.Action = GuidedPrompt(step).Action;
  next.Recheck = true;
  return next;
}

bool TGuidedSetup::Continue() {
  if (!active_) return false;
  step_ = 0;
  return true;
}

}  // namespace ortax
