/*
 * Turns function-key settings into button captions and groups, converts macro text between its
 * CR-separated record form and memo lines, and plans a macro as a list of send/read exchanges.
 * PlanMacro builds on MacroLines and uses ClassifyCommandLine to learn which lines the controller
 * answers. StepWidthsKeepingReversal combines the current and the key's step widths axis by axis.
 */
#include "app/FKeys.h"

#include <cmath>

#include "app/CmdLine.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

// NaN or infinity is shown as zero with four decimals, not as the special value.
std::string Number(double v) { return FormatFixed(std::isfinite(v) ? v : 0.0, 4); }

}  // namespace

std::string FKeyCaption(const TFKeySettings& key, int k, std::string_view macroWord) {
  // A shown name overrides every kind.
  if (key.ShowFKeyName) return key.FKeyName;
  switch (key.FKeyType) {
    case fkVelocity: return Number(key.Vel[0]);
    case fkMacro: return std::string(macroWord) + " " + std::to_string(k);
    case fkStepWidth: return Number(key.KeyJSVec[0]);
    case fkProgram: return "Program " + std::to_string(k);
    default: return key.FKeyName;
  }
}

int FKeyGroup(int32_t kind) {
  switch (kind) {
    case fkVelocity: return 1;
    case fkStepWidth: return 2;
    default: return 0;
  }
}

std::vector<std::string> MacroLines(std::string_view macro) {
  std::vector<std::string> lines;
  if (macro.empty()) return lines;
  std::string line;
  for (size_t i = 0; i < macro.size(); ++i) {
    const char c = macro[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // CR LF counts as one separator: "a\r\nb" gives "a", "b", while "a\n\rb" gives "a", "", "b".
      if (c == '\r' && i + 1 < macro.size() && macro[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // The last line is always added, so "a\r" gives "a" and an empty line; only an empty macro gives
  // no lines.
  lines.push_back(line);
  return lines;
}

std::string MacroFromLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines are joined with CR alone, so a macro that used LF or CR LF comes back with CR.
    if (i) out += '\r';
    out += lines[i];
  }
  return out;
}

std::vector<TMacroStep> PlanMacro(std::string_view macro) {
  const std::vector<std::string> lines = MacroLines(macro);
  std::vector<TMacroStep> steps;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = TrimBlanks(lines[i]);
    if (trimmed == "?") {
      // A lone "?" reads an answer without sending anything.
      steps.push_back({std::string(), true});
      continue;
    }
    const bool questionNext = i + 1 < lines.size() && TrimBlanks(lines[i + 1]) == "?";
    // What the controller answers is read, as the command line reads it: a
    // reply or end-of-move line left behind would be taken for the answer
    // of a later query.
    const bool answered = ClassifyCommandLine(trimmed, kMacroAnswerMs, kMacroAnswerMs).ReadAnswer;
    // The untrimmed line is sent, so blanks around it reach the controller.
    if (!trimmed.empty()) steps.push_back({lines[i] + "\r", questionNext || answered});
    if (questionNext) ++i;
  }
  return steps;
}

TAxisVector StepWidthsKeepingReversal(const TAxisVector& current, const TAxisVector& keyWidths) {
  TAxisVector out{};
  // Example: current -0.5 and key 0.2 give -0.2; a current of 0 counts as not reversed and takes
  // the key's width as it is.
  for (size_t i = 0; i < 4; ++i) out[i] = current[i] < 0 ? -keyWidths[i] : keyWidths[i];
  return out;
}

}  // namespace ortax
