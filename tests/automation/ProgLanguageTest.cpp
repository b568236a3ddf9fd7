// The program language as the parser sees it: lines to tokens, tokens to
// records or result codes, the syntax check of a whole program, jumps and
// loops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/ProgLanguage.h"

namespace ortax {
namespace {

// Leading and trailing blanks and the CR go, and each run of blanks and tabs becomes one tab.
TEST(ProgLanguage, NormalizeAndSplit) {
  EXPECT_EQ(NormalizeLine("  \tMoveAbs   X \t 10  \r"), "MoveAbs\tX\t10");
  // Inside quotes blanks and tabs stay; the quotes go from the token.
  EXPECT_EQ(SplitLine("MessageBox  \"Hallo  Welt\"  Ende"),
            (std::vector<std::string>{"MessageBox", "Hallo  Welt", "Ende"}));
  // A line of blanks only has no tokens.
  EXPECT_TRUE(SplitLine(" \t ").empty());
  // The command word and eight parameters; the rest is not seen.
  EXPECT_EQ(SplitLine("Rem 1 2 3 4 5 6 7 8 9 10").size(), 9u);
  // A quoted token loses its first and last character, quote or not.
  EXPECT_EQ(SplitLine("MessageBox \" x"), (std::vector<std::string>{"MessageBox", " "}));
  // A lone quote leaves an empty token.
  EXPECT_EQ(SplitLine("SendString \""), (std::vector<std::string>{"SendString", ""}));
}

// Command words match in any case. A word with one colon at its end is a label, and any other
// colon makes it unknown. Axis letters map X to 1 and A to 4; a longer word is axis 0.
TEST(ProgLanguage, CommandWordsAndLabels) {
  EXPECT_EQ(CommandCode("moveabs"), pcMoveAbs);
  EXPECT_EQ(CommandCode("MOVEEX"), pcMoveEx);
  EXPECT_EQ(CommandCode("Start:"), pcLabel);
  EXPECT_EQ(CommandCode("a:b"), pcUnknown);
  EXPECT_EQ(CommandCode("a:b:"), pcUnknown);
  EXPECT_EQ(CommandCode("Fahre"), pcUnknown);
  EXPECT_EQ(AxisNumber("x"), 1);
  EXPECT_EQ(AxisNumber("A"), 4);
  EXPECT_EQ(AxisNumber("XY"), 0);
}

// Expected record of one parsed line. Error cases give only line, axes and result; the rest stays
// zero-initialised and is never compared.
struct TLineCase {
  const char* line;
  int32_t axes;
  int32_t result;
  int32_t cmd;
  TAxisVector vec;
  int32_t axis;
  int32_t intPar;
  double value;
  bool flag;
  const char* text;
  int32_t intPar2;
};

// The program every case is parsed in: labels and a procedure to find.
const std::vector<std::string> kContext = {
    "Rem the line under test is parsed as line 0",  // 0
    "Start:",                                       // 1
    "Loop 2",                                       // 2
    "  MoveRel X 1",                                // 3
    "EndLoop",                                      // 4
    "Halt",                                         // 5
    "Proc Fahre",                                   // 6
    "  MoveAbs 0 0 0",                              // 7
    "EndProc",                                      // 8
    "Proc Leer",                                    // 9
};

class ProgLineTable : public ::testing::TestWithParam<TLineCase> {};

TEST_P(ProgLineTable, ParsesIntoRecordOrCode) {
  const TLineCase& c = GetParam();
  TProgParser p(kContext, c.axes);
  p.SetVariable("speed", "20");
  p.SetVariable("empty", "");
  TProgCmdPars r;
  const int32_t result = p.ParseLine(SplitLine(c.line), 0, p.LastLine(), r);
  ASSERT_EQ(result, c.result) << c.line;
  // The record is only compared when the line parsed without error.
  if (result != peOk) return;
  EXPECT_EQ(r.Cmd, c.cmd) << c.line;
  EXPECT_EQ(r.Vec, c.vec) << c.line;
  EXPECT_EQ(r.Axis, c.axis) << c.line;
  EXPECT_EQ(r.IntPar, c.intPar) << c.line;
  EXPECT_DOUBLE_EQ(r.Value, c.value) << c.line;
  EXPECT_EQ(r.Flag, c.flag) << c.line;
  EXPECT_EQ(r.Text, c.text) << c.line;
  EXPECT_EQ(r.IntPar2, c.intPar2) << c.line;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, ProgLineTable, ::testing::Values(
    // line                                axes result            cmd              vec             axis intPar value flag  text         intPar2
    TLineCase{"moveabs x 10",              3, peOk,              pcMoveAbs,        {},             1,   0,     10,   true,  "",          0},
    TLineCase{"MoveAbs 1,5 2.5 0 0",       4, peOk,              pcMoveAbs,        {1.5, 2.5, 0, 0}, 0, 0,     0,    true,  "",          0},
    TLineCase{"MoveAbs 1 2",               2, peOk,              pcMoveAbs,        {1, 2, 0, 0},   0,   0,     0,    true,  "",          0},
    TLineCase{"MoveAbs 1",                 2, peTooFewParams},
    TLineCase{"MoveAbs 1 2",               3, peTooFewParams},
    TLineCase{"MoveRelNoWait Y -3",        3, peOk,              pcMoveRelNoWait,  {},             2,   0,     -3,   false, "",          0},
    TLineCase{"MoveAbs X nan",             3, peBadNumber},
    TLineCase{"MoveAbs X 1e999",           3, peBadNumber},
    TLineCase{"MoveAbs X -inf",            3, peBadNumber},
    TLineCase{"MoveAbs X weit",            3, peUnknownVariable},
    TLineCase{"SetVel speed",              3, peOk,              pcSetVel,         {20, 20, 20, 20}, 0, 0,     0,    false, "",          0},
    TLineCase{"SetVel fast",               3, peUnknownVariable},
    TLineCase{"SetAccel Z 100",            3, peOk,              pcSetAccel,       {},             3,   0,     100,  false, "",          0},
    TLineCase{"WaitForAxisStop X Z 500",   3, peOk,              pcWaitForAxisStop, {},            5,   0,     0,    false, "",          500},
    TLineCase{"WaitForAxisStop X Y",       3, peOk,              pcWaitForAxisStop, {},            3,   0,     0,    false, "",          kNoTimeout},
    TLineCase{"WaitForAxisStop X -1",      3, peOk,              pcWaitForAxisStop, {},            1,   0,     0,    false, "",          kNoTimeout},
    TLineCase{"WaitForInput 3 500",        3, peOk,              pcWaitForInput,   {},             0,   3,     0,    false, "",          500},
    TLineCase{"WaitForInput 3",            3, peOk,              pcWaitForInput,   {},             0,   3,     0,    false, "",          kNoTimeout},
    TLineCase{"WaitForInput 3.5",          3, peBadNumber},
    TLineCase{"WaitForInput 40",           3, peBadNumber},
    TLineCase{"WaitForInput 3 99999999999", 3, peBadNumber},
    TLineCase{"SetOutput 2",               3, peOk,              pcSetOutput,      {},             0,   2,     0,    false, "",          0},
    TLineCase{"ClearOutput",               3, peTooFewParams},
    TLineCase{"Jump start",                3, peOk,              pcJump,           {},             0,   1,     0,    false, "",          0},
    TLineCase{"Jump Nirgends",             3, peNoLabel},
    TLineCase{"JumpIfInput 4 Start",       3, peOk,              pcJumpIfInput,    {},             0,   1,     0,    false, "",          4},
    TLineCase{"JumpIfEqual ?pos 0 Start",  3, peOk,              pcJumpIfEqual,    {},             0,   1,     0,    false, "?pos\r",    0},
    TLineCase{"Choice \"Weiter?\" Start",  3, peOk,              pcChoice,         {},             0,   1,     0,    false, "Weiter?",   0},
    TLineCase{"Delay 2.9",                 3, peOk,              pcDelay,          {},             0,   2,     0,    false, "",          0},
    TLineCase{"Loop 5",                    3, peNoEndLoop},
    TLineCase{"DigIO_InputPolarity 3 1",   3, peOk,              pcDigIO_InputPolarity, {},        0,   3,     0,    true,  "",          0},
    TLineCase{"DigIO_Distance 1 1 2.5 y",  3, peOk,              pcDigIO_Distance, {},             2,   1,     2.5,  true,  "",          0},
    TLineCase{"DigIO_Distance 1 x 2.5 Y",  3, peBadNumber},
    TLineCase{"SetDistance 1 2 3",         3, peOk,              pcSetDistance,    {1, 2, 3, 0},   0,   0,     0,    false, "",          0},
    TLineCase{"Add n 1",                   3, peBadNumber},
    TLineCase{"Add empty 1",               3, peBadNumber},
    TLineCase{"MessageBox",                3, peException},
    TLineCase{"MessageBox \"Teil <b>fertig</b>\"", 3, peOk,      pcMessageBox,     {},             0,   0,     0,    false, "Teil <b>fertig</b>", 0},
    TLineCase{"Call",                      3, peException},
    TLineCase{"Call fahre",                3, peOk,              pcCall,           {},             0,   0,     0,    false, "",          7},
    TLineCase{"CallMoveBack Gibtsnicht",   3, peNoProc},
    TLineCase{"Call Leer",                 3, peNoEndProc},
    TLineCase{"SendString ?pos",           3, peOk,              pcSendString,     {},             0,   0,     0,    false, "?pos\r",    0},
    TLineCase{"SendString !vel 10 20",     3, peOk,              pcSendString,     {},             0,   0,     0,    false, "!vel 10 20\r", 0},
    TLineCase{"MoveEx 1 2 true false",     3, peOk,              pcMoveEx,         {1, 2, 0, 0},   1,   0,     0,    false, "",          2},
    TLineCase{"MoveEx 1 2 3 4 5 true true", 3, peException},
    TLineCase{"Fahre 10",                  3, peUnknownCommand},
    TLineCase{"Rem alles mögliche 1 2",    3, peOk,              pcRem,            {},             0,   0,     0,    false, "",          0}));
// clang-format on

TEST(ProgLanguage, VariablesTakeEitherSeparatorAndKeepTheirValue) {
  // Var accepts a decimal comma, and variable names match in any case (Add N changes n). Mul n n
  // squares 3.5 to 12.25, which is kept as text.
  TProgParser p({}, 3);
  TProgCmdPars r;
  ASSERT_EQ(p.ParseLine(SplitLine("Var n 1,5"), 0, 0, r), peOk);
  ASSERT_EQ(p.ParseLine(SplitLine("Add N 2"), 0, 0, r), peOk);
  ASSERT_EQ(p.ParseLine(SplitLine("Mul n n"), 0, 0, r), peOk);
  std::string v;
  ASSERT_TRUE(p.GetVariable("n", v));
  EXPECT_EQ(v, "12.25");
  // A product beyond the range of numbers is refused and the value kept.
  ASSERT_EQ(p.ParseLine(SplitLine("Var big 1e300"), 0, 0, r), peOk);
  // 1e300 · 1e300 is beyond double range, so the result is peBadNumber.
  EXPECT_EQ(p.ParseLine(SplitLine("Mul big 1e300"), 0, 0, r), peBadNumber);
  ASSERT_TRUE(p.GetVariable("big", v));
  EXPECT_EQ(v, "1e+300");
  // A delay beyond 32 bits is refused, not wrapped.
  EXPECT_EQ(p.ParseLine(SplitLine("Delay big"), 0, 0, r), peBadNumber);
}

TEST(ProgLanguage, CheckListsEveryErrorWithItsLine) {
  TProgParser p(
      {
          "MoveAbs X 1",            // 1
          "Jump Innen",             // 2: into a loop
          "Loop 2",                 // 3
          "Innen:",                 // 4
          "  Jump Danach",          // 5: out of the loop, fine
          "EndLoop",                // 6
          "Danach:",                // 7
          "Ziel :",                 // 8: no label (blank before the colon)
          "Jump Ziel",              // 9
          "MessageBox",             // 10
          "Call Fehlt",             // 11
          "Fahre",                  // 12
          "EndLoop",                // 13: no loop
          "Loop 3",                 // 14: no EndLoop
      },
      3);
  // The returned text holds one "[Syntax-Fehler] (line) message" entry per error.
  const std::string text = p.CheckSyntax();
  std::vector<std::pair<int32_t, int32_t>> got;
  for (const auto& e : p.SyntaxErrors()) got.emplace_back(e.Line, e.Code);
  const std::vector<std::pair<int32_t, int32_t>> want = {
      {2, peJumpIntoLoop}, {8, peUnknownCommand},  {9, peNoLabel},           {10, peException},
      {11, peNoProc},      {12, peUnknownCommand}, {13, peEndLoopWithoutLoop}, {14, peNoEndLoop}};
  EXPECT_EQ(got, want);
  EXPECT_NE(text.find("[Syntax-Fehler] (2) Ungültiger Sprungbefehl!!"), std::string::npos) << text;
  EXPECT_NE(text.find("[Syntax-Fehler] (12) Unbekannter Befehl: Fahre."), std::string::npos) << text;
}

TEST(ProgLanguage, ProcedureDefinitionsAreSkippedAndAProcWithoutEndIsAnError) {
  // The walk jumps from the first Proc to the last EndProc: the broken
  // line inside is not checked, the line after is.
  TProgParser ok({"Call A", "Halt", "Proc A", "  Fahre", "EndProc", "Proc B", "EndProc", "Fahre"}, 3);
  ok.CheckSyntax();
  ASSERT_EQ(ok.SyntaxErrors().size(), 1u);
  EXPECT_EQ(ok.SyntaxErrors()[0].Line, 8);

  // A Proc without EndProc produces two peNoEndProc errors.
  TProgParser open({"Call A", "Halt", "Proc A", "  MoveRel X 1"}, 3);
  open.CheckSyntax();
  std::vector<int32_t> codes;
  for (const auto& e : open.SyntaxErrors()) codes.push_back(e.Code);
  EXPECT_EQ(codes, (std::vector<int32_t>{peNoEndProc, peNoEndProc}));
}

// IsValidJump takes the jumping line and the target line, both indexes from 0. A jump may stay in
// its own loop or leave loops, but may not enter a loop it is not in. A negative target is
// invalid.
TEST(ProgLanguage, JumpValidity) {
  TProgParser p(
      {
          "Anfang:",     // 0
          "Loop 2",      // 1
          "  Innen:",    // 2
          "  Loop 2",    // 3
          "    Tief:",   // 4
          "  EndLoop",   // 5
          "  Jump X",    // 6
          "EndLoop",     // 7
          "Ende:",       // 8
      },
      3);
  EXPECT_TRUE(p.IsValidJump(6, 2));   // backwards in its own loop
  EXPECT_TRUE(p.IsValidJump(6, 8));   // out of the loop
  EXPECT_TRUE(p.IsValidJump(6, 0));   // out and back to the start
  EXPECT_FALSE(p.IsValidJump(6, 4));  // into the inner loop
  EXPECT_FALSE(p.IsValidJump(8, 2));  // from outside into the loop
  EXPECT_FALSE(p.IsValidJump(0, 4));
  EXPECT_FALSE(p.IsValidJump(6, -1));
}

}  // namespace
}  // namespace ortax
