/*
 * Implements the program language: line normalising and tokenising, mapping command words to codes
 * and back, localised message texts, and TProgParser, which turns one tokenised line into a
 * TProgCmdPars and checks a whole program. The parser keeps the raw lines and a normalised copy
 * built once in the constructor. Label, loop and procedure scans read the normalised copy, while
 * ParseLine reads tokens that come from the raw line. ParseLine depends on CurLine for Loop and
 * Proc, and Var, Add, Sub and Mul write the variable list while parsing. So CheckSyntax, which
 * walks every line through ParseLine, already defines variables, and it leaves CurLine at 0 when
 * it ends.
 */
#include "automation/ProgLanguage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "settings/Language.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

// Pairs a command code with its keyword for lookups in both directions.
struct TKeyword {
  int32_t Code;
  const char* Word;
};

// In the order in which a command word is compared.
constexpr TKeyword kKeywords[] = {
    {pcMoveAbs, "MoveAbs"},
    {pcMoveRel, "MoveRel"},
    {pcMoveAbsNoWait, "MoveAbsNoWait"},
    {pcMoveRelNoWait, "MoveRelNoWait"},
    {pcWaitForAxisStop, "WaitForAxisStop"},
    {pcWaitForInput, "WaitForInput"},
    {pcSetOutput, "SetOutput"},
    {pcClearOutput, "ClearOutput"},
    {pcJump, "Jump"},
    {pcJumpIfInput, "JumpIfInput"},
    {pcDelay, "Delay"},
    {pcLoop, "Loop"},
    {pcEndLoop, "EndLoop"},
    {pcSetVel, "SetVel"},
    {pcDigIO_InputPolarity, "DigIO_InputPolarity"},
    {pcDigIO_EmStopInput, "DigIO_EmStopInput"},
    {pcDigIO_Distance, "DigIO_Distance"},
    {pcDigIO_Off, "DigIO_Off"},
    {pcDigIO_Delay, "DigIO_Delay"},
    {pcJumpIfEqual, "JumpIfEqual"},
    {pcJumpIfTimeout, "JumpIfTimeout"},
    {pcRem, "Rem"},
    {pcSetDistance, "SetDistance"},
    {pcMoveRelShort, "MoveRelShort"},
    {pcVar, "Var"},
    {pcAdd, "Add"},
    {pcSub, "Sub"},
    {pcMul, "Mul"},
    {pcSetJoystickOn, "SetJoystickOn"},
    {pcSetJoystickOff, "SetJoystickOff"},
    {pcBreak, "Break"},
    {pcChoice, "Choice"},
    {pcMessageBox, "MessageBox"},
    {pcCall, "Call"},
    {pcProc, "Proc"},
    {pcEndProc, "EndProc"},
    {pcHalt, "Halt"},
    {pcExit, "Exit"},
    {pcCallMoveBack, "CallMoveBack"},
    {pcUpdateDisplay, "UpdateDisplay"},
    {pcSetAccel, "SetAccel"},
    {pcSendString, "SendString"},
    {pcCalibrate, "Calibrate"},
    {pcRMeasure, "RMeasure"},
    {pcMoveEx, "MoveEx"},
};

// Case-insensitive prefix test; the text may be longer than the prefix.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// A token that was meant as a number: a digit, a sign or a decimal
// separator first, or one of the words for infinity and not-a-number.
bool LooksNumeric(std::string_view token) {
  // Used to tell a mistyped number from an unknown variable name: "-,5x" counts as numeric,
  // "speed" does not.
  std::string_view t = TrimBlanks(token);
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
  if (t.empty()) return false;
  const char c = t.front();
  if ((c >= '0' && c <= '9') || c == '.' || c == ',') return true;
  const std::string lower = ToLowerAscii(t);
  return lower == "nan" || lower == "inf" || lower == "infinity";
}

// False for infinities and NaN, which arithmetic can produce on overflow.
bool HasValue(double v) { return std::isfinite(v); }

// +1 for a line that opens a loop, -1 for one that closes it (prefix
// tests on the normalised line, as the loop scans have always done).
int LoopMark(std::string_view normalized) {
  if (StartsWithNoCase(normalized, "EndLoop")) return -1;
  if (StartsWithNoCase(normalized, "Loop")) return 1;
  return 0;
}

}  // namespace

// Trims every byte below 33 from both ends, including CR and control bytes. A tab is appended only
// when the output is non-empty and does not already end in a tab, so each run of separators
// becomes one tab. For example, `MoveAbs   X  "a b"` becomes "MoveAbs", tab, "X", tab, `"a b"`. An
// unclosed quote keeps the rest of the line as written.
std::string NormalizeLine(std::string_view line) {
  size_t b = 0, e = line.size();
  while (b < e && static_cast<unsigned char>(line[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(line[e - 1]) < 33) --e;
  std::string out;
  out.reserve(e - b);
  bool quoted = false;
  for (size_t i = b; i < e; ++i) {
    const char c = line[i];
    if (c == '"') {
      quoted = !quoted;
      out += c;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (!out.empty() && out.back() != '\t') out += '\t';
    } else {
      out += c;
    }
  }
  return out;
}

// An empty normalised line gives no tokens. Tokens past the ninth are dropped without notice. A
// quoted token loses its first and last character whatever they are, and a lone quote gives an
// empty token. For example, "Delay 500" gives {"Delay", "500"}.
std::vector<std::string> SplitLine(std::string_view line) {
  const std::string n = NormalizeLine(line);
  std::vector<std::string> tokens;
  size_t pos = 0;
  while (pos <= n.size() && tokens.size() < static_cast<size_t>(kMaxProgTokens)) {
    size_t tab = n.find('\t', pos);
    if (tab == std::string::npos) tab = n.size();
    std::string token = n.substr(pos, tab - pos);
    if (token.empty()) break;
    if (token.front() == '"') token = token.size() >= 2 ? token.substr(1, token.size() - 2) : std::string();
    tokens.push_back(std::move(token));
    pos = tab + 1;
  }
  return tokens;
}

// The keyword table is searched first with an exact case-insensitive match. Only then is a label
// checked, and its first colon must be the last character: "Start:" gives 100, "a:b:" gives -1.
int32_t CommandCode(std::string_view word) {
  for (const TKeyword& k : kKeywords) {
    if (EqualsNoCase(word, k.Word)) return k.Code;
  }
  const size_t colon = word.find(':');
  if (colon != std::string_view::npos && colon + 1 == word.size()) return pcLabel;
  return pcUnknown;
}

// A linear search; codes that are not in the table, such as pcLabel, pcNone or pcUnknown, give an
// empty view.
std::string_view CommandKeyword(int32_t code) {
  for (const TKeyword& k : kKeywords) {
    if (k.Code == code) return k.Word;
  }
  return {};
}

// Only a single-character token can name an axis; "y" gives 2, and "XY" gives 0.
int32_t AxisNumber(std::string_view token) {
  if (token.size() != 1) return 0;
  const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(token[0])));
  for (int i = 0; i < 4; ++i) {
    if (kAxisLetters[i] == c) return i + 1;
  }
  return 0;
}

std::string ProgText(int number, const char* german) {
  std::string text;
  if (TLanguage::HasInstance()) text = TLanguage::Instance().GetMessage(number);
  if (text.empty() || text == "???") text = german;
  // Language files write a line break as "\r" or "\n".
  for (size_t p = 0; (p = text.find('\\', p)) != std::string::npos;) {
    if (p + 1 < text.size() && (text[p + 1] == 'r' || text[p + 1] == 'n')) {
      text.replace(p, 2, "\n");
    } else {
      ++p;
    }
  }
  return text;
}

// Placeholders beyond the arguments vanish, surplus arguments are ignored, and any other "%"
// sequence is copied unchanged; "(%d) %s" with {"3", "x"} gives "(3) x".
std::string FormatProgText(std::string_view pattern, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'd' || pattern[i + 1] == 's')) {
      if (next != args.end()) out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// The result code itself is passed as the message number of the language file; peOk and unknown
// codes give an empty text.
std::string ProgErrorMessage(int32_t code, std::string_view firstToken) {
  switch (code) {
    case peUnknownCommand:
      return FormatProgText(ProgText(code, "Unbekannter Befehl: %s."), {std::string(firstToken)});
    case peException: return ProgText(code, "Unbekannte Exception!!");
    case peTooFewParams: return ProgText(code, "Nicht genügend Parameter!!");
    case peBadNumber: return ProgText(code, "Ungültige Integer-/Gleitkommazahl!!");
    case peNoEndLoop: return ProgText(code, "EndLoop fehlt!!");
    case peNoLabel: return ProgText(code, "Sprungziel nicht gefunden!!");
    case peJumpIntoLoop: return ProgText(code, "Ungültiger Sprungbefehl!!");
    case peEndLoopWithoutLoop: return ProgText(code, "EndLoop ohne Loop!!");
    case peUnknownVariable: return ProgText(code, "Unbekannte Variable!!");
    case peNoProc: return ProgText(code, "Prozedur nicht gefunden!!");
    case peNoEndProc: return ProgText(code, "EndProc fehlt!!");
    default: return {};
  }
}

// ---------------------------------------------------------------------------
// parser

TProgParser::TProgParser(std::vector<std::string> lines, int32_t axisCount)
    : Lines_(std::move(lines)), axisCount_(std::clamp<int32_t>(axisCount, 1, 4)) {
  // The normalised copy is built once here, and the shown code never changes Lines_ afterwards, so
  // both vectors keep the same indices.
  normalized_.reserve(Lines_.size());
  for (const std::string& l : Lines_) normalized_.push_back(NormalizeLine(l));
}

// Case-insensitive linear search; the first entry with that name wins.
bool TProgParser::GetVariable(std::string_view name, std::string& value) const {
  for (const auto& [n, v] : Variables) {
    if (EqualsNoCase(n, name)) {
      value = v;
      return true;
    }
  }
  return false;
}

// An existing name keeps its first spelling and gets the new value; a new name is appended.
void TProgParser::SetVariable(std::string_view name, const std::string& value) {
  for (auto& [n, v] : Variables) {
    if (EqualsNoCase(n, name)) {
      v = value;
      return;
    }
  }
  Variables.emplace_back(std::string(name), value);
}

// A literal is tried first, so a variable whose name parses as a number can never be read. A
// variable holding non-numeric text gives peBadNumber. Otherwise, "1x" gives peBadNumber and an
// undefined "speed" gives peUnknownVariable.
int32_t TProgParser::NumberParam(const std::vector<std::string>& tokens, size_t i, double& out) const {
  if (i >= tokens.size()) return peTooFewParams;
  const std::string& token = tokens[i];
  if (TryParseDouble(token, out)) return peOk;
  std::string value;
  if (GetVariable(token, value) && !value.empty()) {
    return TryParseDouble(value, out) ? peOk : peBadNumber;
  }
  return LooksNumeric(token) ? peBadNumber : peUnknownVariable;
}

int32_t TProgParser::IntegerParam(const std::vector<std::string>& tokens, size_t i, int32_t& out) const {
  double v = 0.0;
  const int32_t r = NumberParam(tokens, i, v);
  if (r != peOk) return r;
  // Truncates towards zero (-2.7 becomes -2), and the range is checked on the truncated value.
  const double t = std::trunc(v);
  if (t < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      t > static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return peBadNumber;
  }
  out = static_cast<int32_t>(t);
  return peOk;
}

// The whole normalised line must equal the name plus a colon, case-insensitively, so "start" finds
// the line "Start:" but not "Start: Rem"; the result is a 0-based index.
int32_t TProgParser::FindLabel(std::string_view name) const {
  const std::string wanted = std::string(TrimBlanks(name)) + ":";
  for (size_t i = 0; i < normalized_.size(); ++i) {
    if (EqualsNoCase(normalized_[i], wanted)) return static_cast<int32_t>(i);
  }
  return -1;
}

// On failure `line` is -1 as well as the result being peNoLabel.
int32_t TProgParser::Target(const std::string& label, int32_t& line) const {
  line = FindLabel(label);
  return line < 0 ? peNoLabel : peOk;
}

// An axis letter as the second token selects the single-axis form, whose value comes from the
// third token. Otherwise one number per configured axis is read, and unused axes stay 0. With two
// axes, "MoveAbs 10 20" gives Vec {10, 20, 0, 0} and Axis 0.
int32_t TProgParser::ParseAxisForm(const std::vector<std::string>& tokens, TProgCmdPars& pars) {
  const int32_t axis = tokens.size() >= 2 ? AxisNumber(tokens[1]) : 0;
  if (axis > 0) {
    pars.Axis = axis;
    return NumberParam(tokens, 2, pars.Value);
  }
  if (tokens.size() < static_cast<size_t>(axisCount_) + 1) return peTooFewParams;
  pars.Vec = {};
  for (int32_t i = 1; i <= axisCount_; ++i) {
    const int32_t r = NumberParam(tokens, static_cast<size_t>(i), pars.Vec[static_cast<size_t>(i - 1)]);
    if (r != peOk) return r;
  }
  return peOk;
}

int32_t TProgParser::ParseLine(const std::vector<std::string>& tokens, int32_t first, int32_t last,
                               TProgCmdPars& pars) {
  (void)first;
  // Cleared first so that no field of a previous line survives; empty tokens give peOk with Cmd 0.
  pars = TProgCmdPars{};
  if (tokens.empty()) return peOk;
  pars.Cmd = CommandCode(tokens[0]);
  const size_t n = tokens.size();
  // Unlike IntegerParam, this accepts only an integer literal and no variable.
  auto strictInt = [&](size_t i, int32_t& out) -> int32_t {
    if (i >= n) return peTooFewParams;
    return TryParseInt32(tokens[i], out) ? peOk : peBadNumber;
  };
  // Input numbers name one of the 32 inputs.
  auto inputNumber = [&](size_t i, int32_t& out) -> int32_t {
    const int32_t r = strictInt(i, out);
    if (r != peOk) return r;
    return out >= 0 && out < 32 ? peOk : peBadNumber;
  };
  int32_t r = peOk;
  switch (pars.Cmd) {
    case pcMoveAbs:
    case pcMoveRel:
    case pcMoveAbsNoWait:
    case pcMoveRelNoWait:
      if (n < 3) return peTooFewParams;
      // Flag is set for the two forms that wait, MoveAbs and MoveRel.
      pars.Flag = pars.Cmd == pcMoveAbs || pars.Cmd == pcMoveRel;
      return ParseAxisForm(tokens, pars);
    case pcWaitForAxisStop: {
      if (n < 2) return peTooFewParams;
      // Every axis-letter token sets its bit (X 1, Y 2, Z 4, A 8), and other tokens are ignored. A
      // last token that is a non-negative integer in a line of three or more tokens is the
      // time-out, so "WaitForAxisStop X Z 500" gives Axis 5 and IntPar2 500.
      for (size_t i = 1; i < n; ++i) {
        const int32_t a = AxisNumber(tokens[i]);
        if (a > 0) pars.Axis |= 1 << (a - 1);
      }
      pars.IntPar2 = kNoTimeout;
      int32_t t = -1;
      if (n >= 3 && TryParseInt32(tokens[n - 1], t) && t >= 0) pars.IntPar2 = t;
      return peOk;
    }
    case pcWaitForInput:
      if (n < 2) return peTooFewParams;
      if ((r = inputNumber(1, pars.IntPar)) != peOk) return r;
      pars.IntPar2 = kNoTimeout;
      // The optional time-out may be a variable, unlike the input number.
      if (n >= 3) return IntegerParam(tokens, 2, pars.IntPar2);
      return peOk;
    case pcSetOutput:
    case pcClearOutput:
      if (n < 2) return peTooFewParams;
      return strictInt(1, pars.IntPar);
    case pcJump:
    case pcJumpIfTimeout:
      if (n < 2) return peTooFewParams;
      // The target is the 0-based index of the label line.
      return Target(tokens[1], pars.IntPar);
    case pcJumpIfInput:
      if (n < 3) return peTooFewParams;
      // The input goes into IntPar2 so that IntPar holds the jump target, as in the other jumps.
      if ((r = inputNumber(1, pars.IntPar2)) != peOk) return r;
      return Target(tokens[2], pars.IntPar);
    case pcJumpIfEqual:
      if (n < 4) return peTooFewParams;
      // A CR is appended to the first text only.
      pars.Text = tokens[1] + "\r";
      pars.Text2 = tokens[2];
      return Target(tokens[3], pars.IntPar);
    case pcChoice:
      if (n < 3) return peTooFewParams;
      pars.Text = tokens[1];
      return Target(tokens[2], pars.IntPar);
    case pcDelay:
      if (n < 2) return peTooFewParams;
      return IntegerParam(tokens, 1, pars.IntPar);
    case pcLoop: {
      if (n < 2) return peTooFewParams;
      if ((r = IntegerParam(tokens, 1, pars.IntPar)) != peOk) return r;
      pars.IntPar2 = CurLine + 1;
      int depth = 1;
      const int32_t end = std::min(last, LastLine());
      for (int32_t i = CurLine + 1; i <= end; ++i) {
        depth += LoopMark(normalized_[static_cast<size_t>(i)]);
        if (depth == 0) {
          pars.EndLine = i - 1;
          return peOk;
        }
      }
      return peNoEndLoop;
    }
    case pcSetVel:
    case pcSetAccel:
      if (n < 2) return peTooFewParams;
      // A single value is used for all four axes; more tokens use the single-axis or vector form.
      if (n == 2) {
        double v = 0.0;
        if ((r = NumberParam(tokens, 1, v)) != peOk) return r;
        pars.Vec = {v, v, v, v};
        return peOk;
      }
      return ParseAxisForm(tokens, pars);
    case pcDigIO_InputPolarity: {
      if (n < 3) return peTooFewParams;
      if ((r = strictInt(1, pars.IntPar)) != peOk) return r;
      int32_t p = 0;
      if ((r = strictInt(2, p)) != peOk) return r;
      // Only a polarity of exactly 1 sets Flag; any other integer clears it.
      pars.Flag = p == 1;
      return peOk;
    }
    case pcDigIO_EmStopInput:
    case pcDigIO_Off:
      if (n < 2) return peTooFewParams;
      return strictInt(1, pars.IntPar);
    case pcDigIO_Distance:
    case pcDigIO_Delay: {
      if (n < 5) return peTooFewParams;
      if ((r = strictInt(1, pars.IntPar)) != peOk) return r;
      int32_t active = 0;
      if ((r = strictInt(2, active)) != peOk) return r;
      pars.Flag = active == 1;
      if ((r = NumberParam(tokens, 3, pars.Value)) != peOk) return r;
      // A last token that is not an axis letter gives Axis 0 rather than an error.
      pars.Axis = AxisNumber(tokens[4]);
      return peOk;
    }
    case pcSetDistance:
      // Always the vector form: one number per configured axis, with no single-axis choice.
      if (n < static_cast<size_t>(axisCount_) + 1) return peTooFewParams;
      for (int32_t i = 1; i <= axisCount_; ++i) {
        if ((r = NumberParam(tokens, static_cast<size_t>(i), pars.Vec[static_cast<size_t>(i - 1)])) != peOk)
          return r;
      }
      return peOk;
    case pcVar: {
      if (n < 3) return peTooFewParams;
      double v = 0.0;
      if ((r = NumberParam(tokens, 2, v)) != peOk) return r;
      // The value is stored as text formatted by FormatGeneral; this already happens during a
      // syntax check.
      SetVariable(tokens[1], FormatGeneral(v));
      return peOk;
    }
    case pcAdd:
    case pcSub:
    case pcMul: {
      if (n < 3) return peTooFewParams;
      std::string text;
      double a = 0.0, b = 0.0;
      // The variable must already exist and hold a number; a missing one gives peBadNumber, not
      // peUnknownVariable.
      if (!GetVariable(tokens[1], text) || text.empty() || !TryParseDouble(text, a)) return peBadNumber;
      if ((r = NumberParam(tokens, 2, b)) != peOk) return r;
      const double v = pars.Cmd == pcAdd ? a + b : pars.Cmd == pcSub ? a - b : a * b;
      // An overflowing result leaves the variable unchanged.
      if (!HasValue(v)) return peBadNumber;  // beyond the range of numbers
      SetVariable(tokens[1], FormatGeneral(v));
      return peOk;
    }
    case pcMessageBox:
      // A missing parameter gives peException here, not peTooFewParams.
      if (n < 2) return peException;
      pars.Text = tokens[1];
      return peOk;
    case pcCall:
    case pcCallMoveBack: {
      if (n < 2) return peException;
      pars.IntPar2 = -1;
      for (size_t i = 0; i < normalized_.size(); ++i) {
        const std::string& l = normalized_[i];
        if (!StartsWithNoCase(l, "Proc")) continue;
        const size_t tab = l.find('\t');
        if (tab == std::string::npos) continue;
        const size_t end = l.find('\t', tab + 1);
        const std::string_view name = std::string_view(l).substr(tab + 1, end == std::string::npos ? end : end - tab - 1);
        if (EqualsNoCase(name, tokens[1])) {
          pars.IntPar2 = static_cast<int32_t>(i) + 1;
          break;
        }
      }
      if (pars.IntPar2 < 0) return peNoProc;
      for (size_t i = static_cast<size_t>(pars.IntPar2); i < normalized_.size(); ++i) {
        if (StartsWithNoCase(normalized_[i], "EndProc")) {
          pars.EndLine = static_cast<int32_t>(i) - 1;
          return peOk;
        }
      }
      return peNoEndProc;
    }
    case pcProc: {
      // The walk passes over every procedure definition: on to the last
      // EndProc of the program.
      int32_t endProc = -1;
      // CurLine is left on that EndProc. CheckSyntax then steps to the line after it, so the lines
      // in between are not parsed by the check.
      for (int32_t i = std::max(CurLine, 0); i <= LastLine(); ++i) {
        if (StartsWithNoCase(normalized_[static_cast<size_t>(i)], "EndProc")) endProc = i;
      }
      if (endProc < 0) return peNoEndProc;
      CurLine = endProc;
      return peOk;
    }
    case pcSendString: {
      std::string text;
      // The parameters are joined with single blanks, quotes having already been removed by
      // SplitLine; without parameters the text is just "\r".
      for (size_t i = 1; i < n; ++i) text += (i > 1 ? " " : "") + tokens[i];
      pars.Text = std::string(TrimBlanks(text)) + "\r";
      return peOk;
    }
    case pcMoveEx: {
      if (n < 3) return peTooFewParams;
      // The last two tokens are flags, and the tokens between the command and them are values.
      // "MoveEx 10 20 true false" gives IntPar2 2, Vec {10, 20, 0, 0}, Axis 1 and Flag false.
      const size_t values = n - 3;
      if (values > 4) return peException;  // at most one value per axis
      for (size_t i = 1; i <= values; ++i) {
        if ((r = NumberParam(tokens, i, pars.Vec[i - 1])) != peOk) return r;
      }
      pars.IntPar2 = static_cast<int32_t>(values);
      pars.Axis = ToLowerAscii(tokens[n - 2]) == "true" ? 1 : 0;
      pars.Flag = ToLowerAscii(tokens[n - 1]) == "true";
      return peOk;
    }
    case pcEndLoop:
    case pcRem:
    case pcMoveRelShort:
    case pcSetJoystickOn:
    case pcSetJoystickOff:
    case pcBreak:
    case pcEndProc:
    case pcHalt:
    case pcExit:
    case pcUpdateDisplay:
    case pcCalibrate:
    case pcRMeasure:
    case pcLabel:
      // These commands and labels take no parameters; extra tokens are accepted without a check.
      return peOk;
    default:
      return peUnknownCommand;
  }
}

bool TProgParser::IsValidJump(int32_t from, int32_t to) const {
  const int32_t count = static_cast<int32_t>(normalized_.size());
  if (from < 0 || to < 0 || from >= count || to >= count) return false;
  // Finds the innermost loop around `line`. Scanning back, subtracting each mark until the depth
  // reaches 0, gives the Loop line; scanning forward the same way gives the EndLoop line. Lines at
  // top level get 0 and count.
  auto blockOf = [&](int32_t line, int32_t& start, int32_t& end) {
    start = 0;
    int depth = 1;
    for (int32_t i = line - 1; i >= 1; --i) {
      depth -= LoopMark(normalized_[static_cast<size_t>(i)]);
      if (depth == 0) {
        start = i;
        break;
      }
    }
    end = count;
    depth = 1;
    for (int32_t i = line + 1; i < count; ++i) {
      depth += LoopMark(normalized_[static_cast<size_t>(i)]);
      if (depth == 0) {
        end = i;
        break;
      }
    }
  };
  int32_t fromStart = 0, fromEnd = 0, toStart = 0, toEnd = 0;
  blockOf(from, fromStart, fromEnd);
  blockOf(to, toStart, toEnd);
  if (fromStart < toStart || toEnd < fromEnd) return false;
  if (from <= to) {
    int sum = 0;
    for (int32_t i = to - 1; i > from; --i) sum += LoopMark(normalized_[static_cast<size_t>(i)]);
    if (sum > 0) return false;
  }
  return true;
}

std::string TProgParser::CheckSyntax() {
  errors_.clear();
  std::string text;
  auto report = [&](int32_t line, int32_t code, const std::string& firstToken) {
    // The stored line number is 1-based; the message text already holds the first token for
    // unknown commands.
    TSyntaxError e{line + 1, code, ProgErrorMessage(code, firstToken)};
    if (!text.empty()) text += "\n";
    text += FormatProgText(ProgText(ptSyntaxLine, "[Syntax-Fehler] (%d) %s"), {std::to_string(e.Line), e.Message});
    errors_.push_back(std::move(e));
  };
  // ParseLine reads CurLine for Loop and may move it forward for Proc, so each line is parsed with
  // CurLine pointing at it.
  CurLine = 0;
  int depth = 0;
  while (CurLine <= LastLine()) {
    const std::vector<std::string> tokens = SplitLine(Lines_[static_cast<size_t>(CurLine)]);
    if (!tokens.empty()) {
      const int32_t line = CurLine;
      TProgCmdPars pars;
      const int32_t r = ParseLine(tokens, 0, LastLine(), pars);
      // The depth counts only lines whose command is exactly Loop or EndLoop; going below 0 marks
      // an EndLoop without a Loop.
      if (pars.Cmd == pcEndLoop) {
        --depth;
      } else if (pars.Cmd == pcLoop) {
        ++depth;
      }
      if (depth < 0) report(line, peEndLoopWithoutLoop, tokens[0]);
      // Only Jump, JumpIfInput and JumpIfTimeout are checked against loop blocks, and only when
      // their label was found, so IsValidJump never sees -1; one line may report several errors.
      if ((pars.Cmd == pcJump || pars.Cmd == pcJumpIfInput || pars.Cmd == pcJumpIfTimeout) && r == peOk &&
          !IsValidJump(line, pars.IntPar)) {
        report(line, peJumpIntoLoop, tokens[0]);
      }
      if (r != peOk) report(line, r, tokens[0]);
    }
    ++CurLine;
  }
  CurLine = 0;
  return text;
}

}  // namespace ortax
