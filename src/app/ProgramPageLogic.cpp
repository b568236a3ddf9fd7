/*
 * Pure helpers of the program page that keep no state. Text is turned into lines and back, and a
 * run's state is mapped to control settings, end reports and the space key's action.
 */
#include "app/ProgramPageLogic.h"

#include "automation/ProgLanguage.h"

namespace ortax {

std::vector<std::string> EditingLinesOf(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    // Example: "a\r\nb\n" gives "a", "b" and a final empty line. An empty text gives one empty
    // line.
    const size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return lines;
}

std::vector<std::string> ProgramLinesOf(std::string_view text) {
  if (text.empty()) return {};
  return EditingLinesOf(text);
}

// Reverses EditingLinesOf for lines without line feeds: ["a","b",""] becomes "a\nb\n".
std::string EditorTextOf(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

std::string BoxText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    // Skips the line feed of a CR LF pair, so "a\r\nb\rc" becomes "a\nb\nc".
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

std::string SyntaxErrorBody(std::string_view body, std::string_view hint, std::string_view errors) {
  std::string text(body);
  // Breaks are written as CR, which BoxText turns into line feeds before display.
  text += '\r';
  text += hint;
  text += "\r\r";
  text += errors;
  return text;
}

TProgControls ProgControlsOf(bool running, bool locked) {
  TProgControls c;
  // Start stays enabled even while running, because the same button then stops the program.
  c.StartEnabled = true;
  c.StartIsStop = running;
  c.BreakEnabled = running;
  c.EditorReadOnly = running || locked;
  c.LineButtons = !running && !locked;
  c.TeachIn = !running && !locked;
  c.CommandList = !running && !locked;
  c.SyntaxCheck = !running;
  c.Documents = !running;
  return c;
}

TEndReport EndReportOf(TProgEnd end, bool stoppedByOperator) {
  // An operator stop counts as a stop even when the run reports Failed.
  if (stoppedByOperator || end == TProgEnd::Stopped) return {TEndBox::Warning, ptStopped, 0};
  if (end == TProgEnd::Failed) return {TEndBox::None, 0, ptFailed};
  return {TEndBox::Information, ptEnded, 0};
}

TSpaceAction SpaceKeyAction(bool programRunning, bool breakEnabled, bool programPageShown) {
  if (!programRunning) return TSpaceAction::PassOn;
  return breakEnabled && programPageShown ? TSpaceAction::ClickBreak : TSpaceAction::Consume;
}

}  // namespace ortax
