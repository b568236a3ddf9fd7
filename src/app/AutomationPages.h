// The rules of the "Mäander" and "Kette" pages that are not display: which
// motion run may start while another exists, how the end of a run is
// reported, what Space and the arrow keys drive, which name a chain or a
// meander file is saved under, and the texts of the chain's limit question
// and the trigger mode note.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/ProgramPageLogic.h"  // TEndReport
#include "automation/Chain.h"
#include "automation/ChainThread.h"
#include "automation/MaeanderThread.h"

namespace ortax {

// The numbered texts of the two pages.
enum TAutomationText : int {
  mtStarting = 250,      // status: the meander starts
  mtInterrupt = 251,     // caption: "Mäander unterbrechen"
  mtStopped = 252,       // the operator stopped the meander
  mtEnded = 253,         // the meander ran to its end
  mtContinue = 254,      // caption while paused: "Mäander fortsetzen"
  mtFailed = 255,        // status after a failed meander
  mtLimitHeading = 256,  // first line of the limit error box
  ctStarting = 260,
  ctInterrupt = 261,
  ctStopped = 262,
  ctEnded = 263,
  ctContinue = 264,
  ctFailed = 265,
  ctLimitQuestion = 266,  // %1 value, %2 axis letter, %3 min, %4 max, %5 row
  ctRunRefused = 267,     // %1 the run that is still there
  ctLoadNotes = 268,      // heading of what a loaded chain file did not give
  ctTriggerClamped = 269, // %1 the controller's mode, %2 the mode shown
  kCaptionHint = 705,
};

// The motion runs of the main window; only one of them may exist at a time.
enum class TMotionRun { None, Meander, Chain, Program };
// The run that refuses a start of `wanted` (None: the start may go on).
// A run of the same kind refuses a second start as well.
TMotionRun BlockingRun(TMotionRun wanted, bool meanderExists, bool chainExists, bool programExists);

// The end of a chain or a meander: a run the operator stopped is a warning,
// a failed one only says so in the status line (it has shown its error box
// already, or, failing while not stopped, has nothing more to say), any
// other end is an information; a run that failed while being stopped and
// showed no error box is a stop. The texts are those of the page (chain:
// 262, 263, 265; meander: 252, 253, 255).
TEndReport ChainEndReport(TChainEnd end, bool stoppedByOperator, bool failureShown);
TEndReport MaeanderEndReport(TMaeEnd end, bool stoppedByOperator, bool failureShown);

// What Space and the arrow keys drive in the main window.
struct TRunKeyState {
  int Page = 0;
  bool MaeRunning = false, MaeBreakEnabled = false, MaePrevEnabled = false, MaeNextEnabled = false;
  bool ChainRunning = false, ChainBreakEnabled = false, ChainPrevEnabled = false, ChainNextEnabled = false;
  bool ProgRunning = false, ProgBreakEnabled = false;
};
enum class TKeyTarget { PassOn, Consume, MaeBreak, ChainBreak, ProgBreak, MaePrev, MaeNext, ChainPrev, ChainNext };
// Space: the meander's interrupt on the meander page, else the chain's on
// the chain page, else the program's break on the program page; consumed
// while a program runs.
TKeyTarget SpaceKeyTarget(const TRunKeyState& s);
// Left / Right: a running meander's "previous"/"next" when enabled, else a
// running chain's; otherwise the key goes where it was typed.
TKeyTarget ArrowKeyTarget(const TRunKeyState& s, bool right);

// The kind of a chain file by its extension (either case).
enum class TChainFileKind { Oxc, Bg1, Other };
TChainFileKind ChainFileKindOf(const std::string& fileName);
// "Speichern" on the chain page: the remembered name when it ends in
// ".oxc"; otherwise empty (ask for a name), with `proposal` the remembered
// name with ".oxc" in place of its extension.
std::string ChainSaveName(const std::string& remembered, std::string& proposal);
// "Speichern" on the meander page: the remembered name when that file
// exists (it is overwritten), else empty (ask for a name).
std::string MaeanderSaveName(const std::string& remembered, bool exists);
// A name the operator typed without an extension gets `extension`.
std::string WithDefaultExtension(const std::string& fileName, std::string_view extension);

// The limit question of a chain start: `pattern` with %1 the value, %2 the
// axis letter, %3 the minimum, %4 the maximum and %5 the row.
std::string ChainLimitQuestion(std::string_view pattern, const TChainLimitViolation& v);
// The note of a trigger mode outside 0..11: %1 the controller's mode, %2
// the mode the dialog shows (empty when the mode was in range).
std::string TriggerModeNote(std::string_view pattern, int32_t mode);

}  // namespace ortax
