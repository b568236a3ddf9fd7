// The program language of the "Programm" page: how a line is normalised and
// cut into tokens, the command words and their codes, the record one line
// parses into, the result codes of the parser and their texts.
//
// A program is a list of text lines. A line holds a command word and up to
// eight parameters separated by blanks or tabs; a parameter in double
// quotes may contain blanks. Numbers may be written with "." or ",", and
// every numeric parameter may name a variable instead.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "models/VantikTypes.h"

namespace ortax {

// Command codes. 35 is not used; 100 is a label line, -1 an unknown word.
enum TProgCmd : int32_t {
  pcUnknown = -1,
  pcNone = 0,
  pcMoveAbs = 1,
  pcMoveRel = 2,
  pcMoveAbsNoWait = 3,
  pcMoveRelNoWait = 4,
  pcWaitForAxisStop = 5,
  pcWaitForInput = 6,
  pcSetOutput = 7,
  pcClearOutput = 8,
  pcJump = 9,
  pcJumpIfInput = 10,
  pcDelay = 11,
  pcLoop = 12,
  pcEndLoop = 13,
  pcSetVel = 14,
  pcDigIO_InputPolarity = 15,
  pcDigIO_EmStopInput = 16,
  pcDigIO_Distance = 17,
  pcDigIO_Off = 18,
  pcDigIO_Delay = 19,
  pcJumpIfEqual = 20,
  pcJumpIfTimeout = 21,
  pcRem = 22,
  pcSetDistance = 23,
  pcMoveRelShort = 24,
  pcVar = 25,
  pcAdd = 26,
  pcSub = 27,
  pcMul = 28,
  pcSetJoystickOn = 29,
  pcSetJoystickOff = 30,
  pcBreak = 31,
  pcChoice = 32,
  pcMessageBox = 33,
  pcCall = 34,
  pcProc = 36,
  pcEndProc = 37,
  pcHalt = 38,
  pcExit = 39,
  pcCallMoveBack = 40,
  pcUpdateDisplay = 41,
  pcSetAccel = 42,
  pcSendString = 43,
  pcCalibrate = 44,
  pcRMeasure = 45,
  pcMoveEx = 46,
  pcLabel = 100,
};

// Result codes of the parser and the check.
enum TProgError : int32_t {
  peOk = 0,
  peUnknownCommand = -5000,
  peException = -5001,
  peTooFewParams = -5002,
  peBadNumber = -5003,
  peNoEndLoop = -5004,
  peNoLabel = -5005,
  peJumpIntoLoop = -5006,
  peEndLoopWithoutLoop = -5007,
  peUnknownVariable = -5008,
  peNoProc = -5009,
  peNoEndProc = -5010,
};

// One parsed line. Cleared before each parse.
struct TProgCmdPars {
  int32_t Cmd = 0;
  TAxisVector Vec{};   // X, Y, Z, A
  int32_t Axis = 0;    // 1..4 single-axis form, 0 vector form; WaitForAxisStop: bit mask; MoveEx: relative flag
  int32_t IntPar = 0;  // input/output number, jump target line, loop count, delay ms
  double Value = 0.0;
  bool Flag = false;   // wait flag, polarity / active flag, MoveEx wait
  std::string Text;
  std::string Text2;
  int32_t IntPar2 = 0;  // time-out ms; first body line; JumpIfInput input; MoveEx axis count
  int32_t EndLine = 0;  // last body line
};

inline constexpr int kMaxProgTokens = 9;  // the command word and eight parameters
inline constexpr int32_t kNoTimeout = 2000000;
inline constexpr const char* kAxisLetters = "XYZA";

// Leading and trailing characters below 33 go; outside double quotes every
// run of blanks and tabs becomes one tab.
std::string NormalizeLine(std::string_view line);
// The normalised line cut at its tabs into at most nine tokens; a token
// that starts with a double quote loses its first and last character.
std::vector<std::string> SplitLine(std::string_view line);

// The code of a command word (case-insensitive), 100 for a label
// ("Name:", the colon only at the end), -1 for anything else.
int32_t CommandCode(std::string_view word);
// The keyword of a code, empty when there is none.
std::string_view CommandKeyword(int32_t code);
// 1..4 for "X", "Y", "Z", "A" (either case), else 0.
int32_t AxisNumber(std::string_view token);

// The message of a result code in the current language ("Unbekannter
// Befehl: %s." takes the first token of the line).
std::string ProgErrorMessage(int32_t code, std::string_view firstToken = {});
// A numbered text of the program page in the current language, or the
// German one given.
std::string ProgText(int number, const char* german);
// `pattern` with each "%d" or "%s" replaced by the next argument, in order
// (never used as a printf format: the pattern may come from a file).
std::string FormatProgText(std::string_view pattern, std::initializer_list<std::string> args);

// Numbered texts of the language files used by the program page and the
// interpreter (section "Messages").
enum TProgTextId : int {
  ptStopped = 270,        // the run was stopped by the operator
  ptEnded = 271,          // the run ended
  ptBreakPause = 272,     // caption of the break button while the run is paused ("continue")
  ptBreakContinue = 273,  // caption of the break button while the run goes on ("pause")
  ptSyntaxCaption = 274,
  ptSyntaxBody = 275,
  ptSyntaxHint = 276,
  ptFailed = 277,         // the run ended on an error
  ptTeachInStart = 402,
  ptTeachInEnd = 403,
  ptStart = 504,          // caption of the start button
  ptRunError = 5011,      // "Fehler bei Ausführung des Programms in Zeile %d: \r%s (%d)"
  ptBreakBox = 5012,      // "Programm unterbrochen. Zum Fortsetzen auf Ok klicken!"
  ptHalt = 5013,          // "Programm gestoppt !! (Halt)"
  ptExit = 5014,          // "Programm beendet. (Exit)"
  ptSyntaxLine = 5015,    // "[Syntax-Fehler] (%d) %s"
  ptCommandFailed = 5016, // "Der Befehl %s ist fehlgeschlagen."
  ptTooDeep = 5017,       // nesting of loops and procedure calls too deep
  ptUnknownRunCmd = 5018, // "Unbekannter Befehl: %d"
  ptCheckDone = 5019,     // "Syntaxprüfung abgeschlossen."
  ptProgCaption = 5020,   // "Ortax Programm"
};

// The parser's state: the program lines, the current line and the
// variables. The interpreter derives from it, so a check and the run that
// follows share the variables.
class TProgParser {
 public:
  explicit TProgParser(std::vector<std::string> lines, int32_t axisCount = 4);
  virtual ~TProgParser() = default;

  const std::vector<std::string>& Lines() const { return Lines_; }
  int32_t LastLine() const { return static_cast<int32_t>(Lines_.size()) - 1; }
  int32_t AxisCount() const { return axisCount_; }

  // Fills `pars` from `tokens` (the line at CurLine); `first` and `last`
  // bound the range being run or checked. Var/Add/Sub/Mul change the
  // variables; Proc moves CurLine past the procedure definitions.
  int32_t ParseLine(const std::vector<std::string>& tokens, int32_t first, int32_t last, TProgCmdPars& pars);
  // Token i as a number (literal or variable); 0 or a result code.
  int32_t NumberParam(const std::vector<std::string>& tokens, size_t i, double& out) const;
  // The same, truncated towards zero; values beyond 32 bits give -5003.
  int32_t IntegerParam(const std::vector<std::string>& tokens, size_t i, int32_t& out) const;
  // Every error of the whole program, one "[Syntax-Fehler] (line) text" a
  // line, joined by line breaks; empty when the program is clean.
  std::string CheckSyntax();
  // The errors of the last check: 1-based line and code.
  struct TSyntaxError {
    int32_t Line = 0;
    int32_t Code = 0;
    std::string Message;
  };
  const std::vector<TSyntaxError>& SyntaxErrors() const { return errors_; }
  // A jump from line `from` to line `to` stays in its loop or leaves it
  // outwards; it never enters a loop from outside.
  bool IsValidJump(int32_t from, int32_t to) const;
  // The line of label `name` (a line "name:"), -1 when there is none.
  int32_t FindLabel(std::string_view name) const;

  // Name=Value, values as number texts.
  bool GetVariable(std::string_view name, std::string& value) const;
  void SetVariable(std::string_view name, const std::string& value);

  int32_t CurLine = 0;

 protected:
  std::vector<std::string> Lines_;
  std::vector<std::string> normalized_;  // trimmed normalised lines, for label and block scans
  std::vector<std::pair<std::string, std::string>> Variables;

 private:
  int32_t ParseAxisForm(const std::vector<std::string>& tokens, TProgCmdPars& pars);
  int32_t Target(const std::string& label, int32_t& line) const;
  int32_t axisCount_;
  std::vector<TSyntaxError> errors_;
};

}  // namespace ortax
