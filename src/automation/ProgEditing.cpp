/*
 * Editing helpers for program text held as a vector of lines. They provide the command list with
 * parameter hints, loop-depth tab indentation for inserted lines, insertion and deletion by caret
 * index, and a teach-in MoveAbs line built from a position. Each helper changes only the vector
 * passed in and returns the affected index or whether anything changed.
 */
#include "automation/ProgEditing.h"

#include <algorithm>

#include "settings/Numbers.h"

namespace ortax {

// The list is built once, on the first call. Each entry pairs a command with a parameter hint,
// which is empty where none is given.
const std::vector<TProgCmdEntry>& DefaultProgCmdEntries() {
  static const std::vector<TProgCmdEntry> entries = {
      {"Break", ""},
      {"Add", "Name Wert"},
      {"Calibrate", ""},
      {"Call", "Prozedurname"},
      {"CallMoveBack", "Prozedurname"},
      {"Choice", "\"Meldung\" Sprungziel"},
      {"ClearOutput", "Output"},
      {"Delay", "Verzögerung(ms)"},
      {"DigIO_Distance", ""},
      {"DigIO_EmStopInput", ""},
      {"DigIO_InputPolarity", ""},
      {"DigIO_Off", ""},
      {"EndLoop", ""},
      {"EndProc", ""},
      {"Exit", ""},
      {"Halt", ""},
      {"Jump", "Sprungziel"},
      {"JumpIfInput", "Eingang Sprungziel"},
      {"JumpIfEqual", "QString AString Sprungziel"},
      {"JumpIfTimeout", "Sprungziel"},
      {"Loop", "Wiederholungszahl"},
      {"MessageBox", "\"Meldung\""},
      {"MoveAbs", "X Y Z A / Achse Positionswert"},
      {"MoveAbsNoWait", "X Y Z A / Achse Positionswert"},
      {"MoveEx", "X Y Z A Relative Wait"},
      {"MoveRel", "X Y Z A / Achse Positionswert"},
      {"MoveRelNoWait", "X Y Z A / Achse Positionswert"},
      {"MoveRelShort", ""},
      {"Mul", "Name Wert"},
      {"Proc", "Prozedurname"},
      {"Rem", ""},
      {"RMeasure", ""},
      {"SendString", "String"},
      {"SetAccel", ""},
      {"SetDistance", "X Y Z A"},
      {"SetJoystickOff", ""},
      {"SetJoystickOn", ""},
      {"SetOutput", "Ausgang"},
      {"SetVel", ""},
      {"Sub", "Name Wert"},
      {"UpdateDisplay", ""},
      {"Var", "Name Wert"},
      {"WaitForAxisStop", "Achsen Timeout(ms)"},
      {"WaitForInput", "Eingang Timeout(ms)"},
  };
  return entries;
}

// Counts the loop depth over the lines before target by substring match. EndLoop is tested first
// because it also contains "Loop". Example: Loop 3 / MoveRel / EndLoop gives 1 at target 2 and 0
// at target 3.
int32_t LoopLevelBefore(const std::vector<std::string>& lines, int32_t target) {
  int32_t level = 0;
  const int32_t end = std::min<int32_t>(target, static_cast<int32_t>(lines.size()));
  for (int32_t i = 0; i < end; ++i) {
    const std::string& l = lines[static_cast<size_t>(i)];
    if (l.find("EndLoop") != std::string::npos) {
      --level;
    } else if (l.find("Loop") != std::string::npos) {
      ++level;
    }
  }
  return level;
}

int32_t InsertProgramLine(std::vector<std::string>& lines, int32_t caretLine, const std::string& text) {
  // A lone space is refused with -1 and nothing changes.
  if (text == " ") return -1;
  // An empty program gets one empty line so the caret clamp below has a valid range.
  if (lines.empty()) lines.emplace_back();
  caretLine = std::clamp<int32_t>(caretLine, 0, static_cast<int32_t>(lines.size()) - 1);
  // An empty caret line is overwritten; otherwise the new line goes below the caret.
  const bool replace = lines[static_cast<size_t>(caretLine)].empty();
  const int32_t target = replace ? caretLine : caretLine + 1;
  int32_t level = LoopLevelBefore(lines, target);
  if (text.find("EndLoop") != std::string::npos) --level;
  // A negative level from unbalanced loops produces no tabs.
  const std::string line = std::string(static_cast<size_t>(std::max(level, 0)), '\t') + text;
  if (replace) {
    lines[static_cast<size_t>(target)] = line;
  } else {
    lines.insert(lines.begin() + target, line);
  }
  return target;
}

// Inserts the empty line above the caret line. A caret at lines.size() is refused, so this cannot
// append to the end.
bool InsertEmptyLine(std::vector<std::string>& lines, int32_t caretLine) {
  if (caretLine < 0 || caretLine >= static_cast<int32_t>(lines.size())) return false;
  lines.insert(lines.begin() + caretLine, std::string());
  return true;
}

// An out-of-range caret changes nothing and returns false.
bool DeleteLine(std::vector<std::string>& lines, int32_t caretLine) {
  if (caretLine < 0 || caretLine >= static_cast<int32_t>(lines.size())) return false;
  lines.erase(lines.begin() + caretLine);
  return true;
}

// The axis count is clamped to 0..4, giving one space-separated value per axis; with 0 the line is
// just MoveAbs.
std::string TeachInLine(const TAxisVector& pos, int32_t axisCount) {
  std::string line = "MoveAbs";
  for (int32_t i = 0; i < std::clamp<int32_t>(axisCount, 0, 4); ++i) line += " " + FormatGeneral(pos[static_cast<size_t>(i)]);
  return line;
}

}  // namespace ortax
