// The guided set-up ("Ortax6"/"WizardMode"): after connecting a
// current-generation controller it leads the operator step by step until
// the axes are ready. A check runs 200 ms after each step (the window timer
// whose number is the step); the state of the controller chooses the step:
//   2 the emergency stop is pressed,
//   3 a limit switch is pressed,
//   4 power stages are off,
//   6 axes are not calibrated,
//   1 everything is ready.
// Each step shows a dialog (texts 708 to 716) whose answer performs the
// step's action and checks again, ends the set-up, or closes the program
// (timer 8). "Quit Error" and a readiness check that finds an axis waiting
// for its error acknowledgement continue the set-up.
//
// This class decides; the main window shows the dialogs, runs the timers and
// performs the actions.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/AxisStates.h"

namespace ortax {

// The controller's state as the set-up sees it.
struct TGuidedState {
  bool EmergencyStop = false;
  bool LimitSwitch = false;
  bool PowerStagesOff = false;
  bool NotCalibrated = false;
};

enum TGuidedStep : int {
  gsReady = 1,
  gsEmergencyStop = 2,
  gsLimitSwitch = 3,
  gsPowerOff = 4,
  gsCalibrate = 6,
};

// Timer numbers of the main window around the set-up.
inline constexpr int kGuidedCloseTimer = 8;
inline constexpr int kPowerStageTimer = 9;
inline constexpr int kGuidedCheckMs = 200;

// The step for a state: the first of 2, 3, 4, 6 that applies, else 1.
int GuidedSetupStep(const TGuidedState& state);

// The state from the axis states ("?sysstat") and the reply to
// "?statuslimit" (four groups of four characters: calibrated "A", range
// measured "D", lower and upper limit switch "1" pressed), for the axes below
// `axisCount`: the emergency stop is pressed when an axis reports state 12
// ("Error-Stop-On"); a power stage is off when an axis waits for power (5)
// or stopped with its power off (10); an axis without "A" is not calibrated.
// A reply too short to tell counts as not calibrated and no switch pressed.
TGuidedState GuidedStateOf(const TAxisStates& states, std::string_view statusLimit, int32_t axisCount);

enum class TGuidedAction { None, SwitchPowerOn, Calibrate };

// The dialog of a step: its text (caption text 708) and what "Continue"
// does before the next check.
struct TGuidedPrompt {
  int32_t Text = 0;
  const char* Designed = "";
  TGuidedAction Action = TGuidedAction::None;
};
inline constexpr int32_t kGuidedCaption = 708;
TGuidedPrompt GuidedPrompt(int step);

// The operator's answer to a step's dialog.
enum class TGuidedAnswer { Continue, EndSetup, CloseProgram };

struct TGuidedNext {
  TGuidedAction Action = TGuidedAction::None;
  bool Recheck = false;       // start the 200 ms check again
  bool CloseProgram = false;  // timer 8: the main window closes
};

class TGuidedSetup {
 public:
  // After connecting: runs when the setting asks for it and the controller
  // is of the current generation. True when the first check is due.
  bool Start(bool wizardMode, bool currentGeneration);
  // The connection ended: the set-up ends.
  void Stop();
  bool Active() const { return active_; }
  // A dialog is waiting for the operator.
  bool DialogOpen() const { return step_ != 0; }
  int Step() const { return step_; }

  // The check (the timer fired): the step whose dialog to show, or 0 for
  // none. A controller ready at the first check needs no set-up: it ends
  // without a dialog; ready after some steps shows the closing dialog.
  int Check(const TGuidedState& state);
  // The answer to the open dialog.
  TGuidedNext Answer(TGuidedAnswer answer);
  // "Quit Error" or an axis waiting for its error acknowledgement: an open
  // dialog is dropped and the next check is due. False when the set-up is
  // not running.
  bool Continue();

 private:
  bool active_ = false;
  bool stepsShown_ = false;
  int step_ = 0;
};

}  // namespace ortax
