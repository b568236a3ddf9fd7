// The rules of the "Programm" page that are not display: how the editor's
// text becomes program lines and back, what the controls allow while a
// program runs or the editor is locked, how the end of a run is reported,
// what the space key does, and the text of the syntax error box.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "automation/ProgThread.h"

namespace ortax {

// The editor's text as program lines, cut at line feeds (a CR before a line
// feed goes too). An empty text has no lines: running or saving it gives an
// empty program.
std::vector<std::string> ProgramLinesOf(std::string_view text);
// The same for the editing aids, where an empty editor still has its one
// empty line at index 0.
std::vector<std::string> EditingLinesOf(std::string_view text);
// Lines joined by line feeds, as the editor shows them.
std::string EditorTextOf(const std::vector<std::string>& lines);

// A text for a message box: CR LF and a lone CR become line feeds, so that
// a box shows a line break wherever the language file or the interpreter
// put one.
std::string BoxText(std::string_view text);

// The body of the syntax error box: the explanation, its hint and, after an
// empty line, the error lines.
std::string SyntaxErrorBody(std::string_view body, std::string_view hint, std::string_view errors);

// What the page's controls allow.
struct TProgControls {
  bool StartEnabled = true;   // start, or stop while running
  bool StartIsStop = false;   // the start button carries the stop caption
  bool BreakEnabled = false;  // "Programm unterbrechen"
  bool EditorReadOnly = false;
  bool LineButtons = true;  // "Zeile einfügen", "Zeile löschen"
  bool TeachIn = true;
  bool CommandList = true;
  bool SyntaxCheck = true;
  bool Documents = true;  // new, open, save
};
// While a program runs everything that changes the program is off and the
// start button stops it; the program lock takes the editing aids away too.
TProgControls ProgControlsOf(bool running, bool locked);

// How the end of a run is told: a box (none, warning or information) with
// text `Text`, and a status text (0 for none).
enum class TEndBox { None, Warning, Information };
struct TEndReport {
  TEndBox Box = TEndBox::None;
  int Text = 0;
  int StatusText = 0;
};
// A run the operator stopped reports text 270 as a warning; a failed run
// has shown its error already and only says 277 in the status bar; any
// other end is 271 as information.
TEndReport EndReportOf(TProgEnd end, bool stoppedByOperator);

// The space key in the main window while a program may run.
enum class TSpaceAction {
  PassOn,      // no program runs: the key goes where it was typed
  Consume,     // a program runs, but its break button is not at hand
  ClickBreak,  // a click on "Programm unterbrechen"
};
TSpaceAction SpaceKeyAction(bool programRunning, bool breakEnabled, bool programPageShown);

}  // namespace ortax
