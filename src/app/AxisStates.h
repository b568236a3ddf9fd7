// Axis states of current-generation controllers as the operator sees them
// ("?sysstat", one number per axis), and the checks made with them before
// calibration, range measurement and auto-commutation and after a
// calibration.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ortax {

// The states of axes X, Y, Z, A (TAchseSystemStatus values 0..16).
using TAxisStates = std::array<uint8_t, 4>;

inline constexpr uint8_t kAxisStateUndef = 16;

// Text numbers of the messages around axis states and auto-commutation.
inline constexpr int32_t kTxtErrorCaption = 276;       // caption of the message boxes
inline constexpr int32_t kTxtAxisStateIntro = 700;     // leads the axis-state message
inline constexpr int32_t kTxtAxisStateBad = 701;       // ends it; also the status text
inline constexpr int32_t kTxtAutoKommTimeout = 702;
inline constexpr int32_t kTxtAutoKommRunning = 703;
inline constexpr int32_t kTxtAutoKommDone = 704;
inline constexpr int32_t kTxtSystemErrorMessage = 712;
inline constexpr int32_t kTxtSystemError = 713;
inline constexpr int32_t kTxtAxisErrorState = 714;

// "Just turned On" ... "Undef"; state 14 has no name (empty). A number
// outside 0..16 is named like 16.
std::string_view AxisStateName(int state);

// The states from a "?sysstat" reply: words 0..3 (TABs count as blanks),
// each a decimal integer. A number outside 0..16, a word that is not a
// number and a missing word give kAxisStateUndef. False when the reply
// holds no number at all (every state is then kAxisStateUndef).
bool ParseAxisStates(std::string_view reply, TAxisStates& states);

// Outcome of the readiness check of a set of axes.
struct TReadiness {
  bool Ok = true;
  int32_t Axis = -1;               // 0..3: the axis that failed the check
  uint8_t State = 0;               // its state
  int32_t StatusText = 0;          // 701, 714 or 713
  int32_t MessageText = 0;         // 0: no message box; 701: the axis-state message; 712
  bool PagesEnabled = true;        // whether the page control stays usable
  bool ResumeGuidedSetup = false;  // the axis waits for an error acknowledgement
};

// Checks the axes of `mask` (bit 0 = X) below `axisCount`, X first; the
// first axis that fails decides:
//   state 1 ("not Konfigured")  -> status 701, axis-state message, pages disabled;
//   states 10..12 (error stops) -> status 714, no message, pages enabled,
//                                  the guided set-up resumes;
//   state 13 ("System Error")   -> status 713, message 712, pages disabled.
// Every other state passes.
TReadiness CheckAxisReadiness(const TAxisStates& states, int32_t mask, int32_t axisCount);

// After a calibration every axis below `axisCount` must be in position
// control (6) or under the joystick (8): the first axis that is not, or -1.
int32_t FirstAxisNotInControl(const TAxisStates& states, int32_t axisCount);

// The axis-state message: `intro` (text 700), " x - axis: ", the state's
// name, a blank and `tail` (text 701); the axis letter is "x", "y", "z" or
// "a".
std::string AxisStateMessage(std::string_view intro, int32_t axis, int state, std::string_view tail);

}  // namespace ortax
