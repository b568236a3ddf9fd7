// The ten function keys F1..F10: what each button of the function-key bar
// shows, which buttons stay down together, how a macro of text commands is
// sent, and how a key that sets the key-joystick step widths keeps the
// direction reversals. The records themselves are TFKeySettings
// (MainSettings.h), kept with the main window's settings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/MainSettings.h"
#include "models/VantikTypes.h"

namespace ortax {

enum TFKeyKind : int32_t {
  fkVelocity = 0,   // sets the velocities
  fkMacro = 1,      // sends text commands
  fkStepWidth = 2,  // sets the key-joystick step widths
  fkProgram = 3,    // runs a program file
};

inline constexpr int kFKeyCount = 10;

// The button caption of key `k` (1..10): the name when it is to be shown,
// otherwise by kind: the X velocity or X step width with four decimals,
// `macroWord` + " " + k for a macro, "Program " + k for a program; a kind
// that is none of these shows the name.
std::string FKeyCaption(const TFKeySettings& key, int k, std::string_view macroWord);
// The button group of a kind: 1 velocity, 2 step widths, 0 none. Within a
// group the last pressed button stays down.
int FKeyGroup(int32_t kind);

// One exchange of a macro: the text to send (with its CR; empty when only
// an answer is read) and whether an answer is read.
struct TMacroStep {
  std::string Text;
  bool WantAnswer = false;
  bool operator==(const TMacroStep&) const = default;
};
// The exchanges of a macro: its lines (separated by CR, CR LF or LF) in
// order. A line that is "?" when trimmed reads one answer without sending;
// any other line is sent as written with a CR, and reads an answer when
// the next line is "?" (that line is then used up) or when the controller
// answers it anyway - a query ("?...") or a move ("!moa ", "!moav ",
// "!mor ", "!morv ", which answer with their end-of-move line), as the
// command line reads them; a line that is empty when trimmed is not sent.
std::vector<TMacroStep> PlanMacro(std::string_view macro);
// How long a macro line waits for its answer.
inline constexpr int32_t kMacroAnswerMs = 30000;
// The lines of a macro as the dialog's memo shows them, and back (the
// record separates them with CR).
std::vector<std::string> MacroLines(std::string_view macro);
std::string MacroFromLines(const std::vector<std::string>& lines);

// Step widths of a "Schrittweite" key: each axis takes the key's width,
// negated where the current width is negative, so that a direction
// reversal survives.
TAxisVector StepWidthsKeepingReversal(const TAxisVector& current, const TAxisVector& keyWidths);

}  // namespace ortax
