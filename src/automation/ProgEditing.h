// Editing aids of the "Programm" page, without a window: the command list,
// line insertion with indentation, the line buttons and the teach-in line.
// Lines are the editor's lines; a caret is a line index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/VantikTypes.h"

namespace ortax {

// One entry of the command list ProgCmdLb: the command word and a
// description of its parameters.
struct TProgCmdEntry {
  std::string Command;
  std::string Parameters;
};
// The default entries, in the order the list shows them.
const std::vector<TProgCmdEntry>& DefaultProgCmdEntries();

// The number of open loops before line `target`: lines that contain "Loop"
// but not "EndLoop" count +1, lines with "EndLoop" -1.
int32_t LoopLevelBefore(const std::vector<std::string>& lines, int32_t target);

// Inserts `text` at the caret line: into a new line after it when it is
// not empty, else in its place; prefixed by one tab per open loop (one
// fewer when the text itself closes a loop). A text that is a single blank
// inserts nothing. Returns the index of the inserted line, -1 when nothing
// was inserted. An empty editor has one empty line at index 0.
int32_t InsertProgramLine(std::vector<std::string>& lines, int32_t caretLine, const std::string& text);

// "Zeile einfügen": an empty line before the caret line; "Zeile löschen":
// deletes the caret line. False (nothing done) when the caret is outside
// the text.
bool InsertEmptyLine(std::vector<std::string>& lines, int32_t caretLine);
bool DeleteLine(std::vector<std::string>& lines, int32_t caretLine);

// The teach-in line: "MoveAbs" and the position of each axis up to
// `axisCount`, each after one blank.
std::string TeachInLine(const TAxisVector& pos, int32_t axisCount);

}  // namespace ortax
