// Running programs on the scripted API: loops, jumps, procedures, waits,
// boxes, pause, single step, stop, and the ways a run can fail.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "automation/ProgThread.h"
#include "automation/ProgTestSupport.h"

namespace ortax {
namespace {

using test::RunProgram;
using test::TScriptApi;
using test::TTestHost;

// One table row: the program's lines, the exact calls the scripted API must record as moves, in
// order, and how the run must end. The end defaults to Normal, so only failing rows give it.
struct TRunCase {
  const char* name;
  std::vector<std::string> program;
  std::vector<std::string> moves;
  TProgEnd end = TProgEnd::Normal;
};

class ProgRunTable : public ::testing::TestWithParam<TRunCase> {};

// Each row gets a fresh API and host, so no row sees another's moves or variables. The syntax and
// run errors collected in errors are printed only when the end reason differs.
TEST_P(ProgRunTable, MovesAsTheProgramSays) {
  const TRunCase& c = GetParam();
  TScriptApi api;
  TTestHost host;
  std::string errors;
  EXPECT_EQ(RunProgram(c.program, api, host, &errors), c.end) << errors;
  EXPECT_EQ(api.Moves(), c.moves);
}

// Expected recordings of a relative move by 1 on axis 1, 2 or 3, which are what the program names
// X, Y and Z turn into. The trailing 1 appears on every move call recorded in this table.
const char* kX1 = "MoveRelSingleAxis(1, 1, 1)";
const char* kY1 = "MoveRelSingleAxis(2, 1, 1)";
const char* kZ1 = "MoveRelSingleAxis(3, 1, 1)";

// In Nested, the outer loop runs twice, each pass giving three X moves then one Y, so eight moves.
// A zero or negative count skips the body. "Call p" reaches "Proc P", so procedure names match in
// any case. "Add n 1,5" takes a decimal comma: 0 + 3 × 1.5 gives 4.5. CallMoveBack returns to the
// position held before the call with one MoveAbs, but not when the procedure jumps out. A bad line
// in a procedure body fails only when reached, after the earlier move. A syntax error anywhere
// runs no line, and self-recursion ends Failed instead of hanging. The lambda names each instance
// after its row, so names must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Programs, ProgRunTable,
    ::testing::Values(
        TRunCase{"Loop", {"Loop 3", "  MoveRel X 1", "EndLoop", "MoveAbs X 0"},
                 {kX1, kX1, kX1, "MoveAbsSingleAxis(1, 0, 1)"}},
        TRunCase{"LoopZero", {"Loop 0", "  MoveRel X 1", "EndLoop", "MoveRel Y 1"}, {kY1}},
        TRunCase{"LoopNegative", {"Loop -4", "  MoveRel X 1", "EndLoop"}, {}},
        TRunCase{"Nested",
                 {"Loop 2", "  Loop 3", "    MoveRel X 1", "  EndLoop", "  MoveRel Y 1", "EndLoop"},
                 {kX1, kX1, kX1, kY1, kX1, kX1, kX1, kY1}},
        TRunCase{"JumpOutOfLoop",
                 {"Loop 5", "  MoveRel X 1", "  Jump Raus", "EndLoop", "MoveRel Y 1", "Raus:", "MoveRel Z 1"},
                 {kX1, kZ1}},
        TRunCase{"JumpOutOfNestedLoops",
                 {"Loop 5", "  Loop 5", "    MoveRel X 1", "    Jump Raus", "  EndLoop", "EndLoop", "Raus:",
                  "MoveRel Z 1"},
                 {kX1, kZ1}},
        TRunCase{"ProcedureAndExit",
                 {"Call P", "MoveRel Y 1", "Halt", "Proc P", "  MoveRel X 1", "  Exit", "  MoveRel Z 1",
                  "EndProc"},
                 {kX1}},
        TRunCase{"ProcedureReturns",
                 {"Call P", "Call p", "MoveRel Y 1", "Halt", "Proc P", "  MoveRel X 1", "EndProc"},
                 {kX1, kX1, kY1}},
        TRunCase{"CallMoveBack",
                 {"MoveAbs 5 5 5", "CallMoveBack P", "Halt", "Proc P", "  MoveRel X 1", "EndProc"},
                 {"MoveAbs(5 5 5 0, 1)", kX1, "MoveAbs(5 5 5 0, 1)"}},
        TRunCase{"CallMoveBackJumpingOut",
                 {"MoveAbs 5 5 5", "CallMoveBack P", "Halt", "Weg:", "MoveRel Y 1", "Halt", "Proc P",
                  "  MoveRel X 1", "  Jump Weg", "EndProc"},
                 {"MoveAbs(5 5 5 0, 1)", kX1, kY1}},
        TRunCase{"VariablesStartAgainAtTheRun",
                 {"Var n 0", "Loop 3", "  Add n 1,5", "EndLoop", "MoveAbs X n"},
                 {"MoveAbsSingleAxis(1, 4.5, 1)"}},
        TRunCase{"ProcedureBodyErrorFoundAtRun",
                 {"Call P", "MoveRel Y 1", "Halt", "Proc P", "  MoveRel X 1", "  MoveRel X weit", "EndProc"},
                 {kX1}, TProgEnd::Failed},
        TRunCase{"RecursionIsBounded", {"Call P", "Halt", "Proc P", "  Call P", "EndProc"}, {}, TProgEnd::Failed},
        TRunCase{"SyntaxErrorRunsNothing", {"MoveRel X 1", "Fahre"}, {}, TProgEnd::Failed}),
    [](const ::testing::TestParamInfo<TRunCase>& i) { return std::string(i.param.name); });

TEST(ProgThread, ACommandThatFailsEndsTheRunWithItsLine) {
  TScriptApi api;
  // Every call of this name returns this code instead of success.
  api.Results["MoveRelSingleAxis"] = 4015;
  TTestHost host;
  EXPECT_EQ(RunProgram({"Rem", "MoveRel X 1", "MoveRel Y 1"}, api, host), TProgEnd::Failed);
  EXPECT_EQ(api.Moves().size(), 1u);
  const auto errors = host.EventsOf("error ");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Zeile 2"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("(4015)"), std::string::npos) << errors[0];
  EXPECT_TRUE(host.EventsOf("status Programm").empty());
}

// Without input 3, the 50 wait times out and JumpIfTimeout goes to Aus, giving only the Y move.
// With input 3 set, the wait ends, the jump is not taken, and X moves before Halt.
TEST(ProgThread, WaitForInputAndJumpIfTimeout) {
  const std::vector<std::string> program = {"WaitForInput 3 50", "JumpIfTimeout Aus", "MoveRel X 1", "Halt",
                                            "Aus:", "MoveRel Y 1"};
  {
    TScriptApi api;
    TTestHost host;
    RunProgram(program, api, host);
    EXPECT_EQ(api.Moves(), (std::vector<std::string>{kY1}));  // input 3 never came
  }
  {
    TScriptApi api;
    // Bit 3 of the input mask is input 3, the one the program waits for.
    api.Inputs = 1 << 3;
    TTestHost host;
    RunProgram(program, api, host);
    EXPECT_EQ(api.Moves(), (std::vector<std::string>{kX1}));
  }
}

// Input 1 is clear, so there is no jump. Input 2 is set, so the run jumps to Zwei and skips the
// first X move. The reply " 10 \r" compares equal to 10 despite the blanks and carriage return, so
// it jumps to Gleich. The first choice, answered true, falls through to a Y move. The second,
// answered false, jumps to Nein. That leaves Y then Z.
TEST(ProgThread, JumpsOnInputsAnswersAndChoices) {
  TScriptApi api;
  api.Inputs = 1 << 2;
  // The query is sent with a trailing carriage return, so the key must hold it too.
  api.Answers["?pos\r"] = " 10 \r";
  TTestHost host;
  host.ChoiceAnswers = {true, false};
  RunProgram({"JumpIfInput 1 Eins", "JumpIfInput 2 Zwei", "Eins:", "MoveRel X 1", "Zwei:",
              "JumpIfEqual ?pos 10 Gleich", "MoveRel X 1", "Gleich:", "Choice \"Weiter?\" Nein",
              "MoveRel Y 1", "Choice \"Nochmal?\" Nein", "MoveRel Y 1", "Nein:", "MoveRel Z 1"},
             api, host);
  EXPECT_EQ(api.Moves(), (std::vector<std::string>{kY1, kZ1}));
  EXPECT_EQ(host.EventsOf("choice "), (std::vector<std::string>{"choice Weiter?", "choice Nochmal?"}));
}

// Both commands are sent with \r appended and 1000 as the last argument. The setting gets 0 as the
// second argument and the query gets 1. The message box text reaches the host with its markup
// intact.
TEST(ProgThread, SendStringReadsAnAnswerOnlyForQueries) {
  TScriptApi api;
  TTestHost host;
  RunProgram({"SendString !vel 10", "SendString ?vel", "MessageBox \"<b>Fertig</b>\""}, api, host);
  const auto calls = api.CallsOf("SendString");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "SendString(\"!vel 10\r\", 0, 1000)");
  EXPECT_EQ(calls[1], "SendString(\"?vel\r\", 1, 1000)");
  EXPECT_EQ(host.EventsOf("box "), (std::vector<std::string>{"box <b>Fertig</b>"}));
}

TEST(ProgThread, SingleStepPausesBeforeEachExecutableLine) {
  TScriptApi api;
  TTestHost host;
  std::string syntax;
  TProgThread t({"Rem", "Loop 2", "  MoveRel X 1", "EndLoop", "Start:", "MoveRel Y 1"}, TProgOptions{false}, api,
                host, syntax);
  host.Thread = &t;
  // Set before Start, so the very first executable line already pauses.
  t.SingleStep = true;
  t.Start();
  // Lines 2, 2, 5 (0-based): the Rem, Loop, EndLoop and label lines do not stop.
  for (size_t step = 1; step <= 3; ++step) {
    // step counts the break events expected so far, so each pass waits for a new pause.
    ASSERT_TRUE(host.WaitFor("break", step));
    // The line is highlighted, and nothing is sent before the operator goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // After step-1 continues, exactly step-1 moves exist. The 20 ms sleep gives a thread that
    // wrongly ran on time to send one.
    EXPECT_EQ(api.Moves().size(), step - 1);
    t.Continue();
  }
  t.Join();
  EXPECT_EQ(t.EndReason(), TProgEnd::Normal);
  EXPECT_EQ(host.EventsOf("line "), (std::vector<std::string>{"line 2", "line 2", "line 5"}));
  EXPECT_EQ(api.Moves(), (std::vector<std::string>{kX1, kX1, kY1}));
}

// A Continue given before Start must not be kept as a pending resume. The Pause taken during the
// wait for input 0 must still hold once input 0 arrives. Only the second Continue releases the
// move.
TEST(ProgThread, AContinueBeforeAPauseDoesNotSkipIt) {
  TScriptApi api;
  TTestHost host;
  std::string syntax;
  TProgThread t({"WaitForInput 0", "MoveRel X 1"}, TProgOptions{false}, api, host, syntax);
  t.Continue();  // a click that came too early
  t.Start();
  ASSERT_TRUE(host.WaitFor("line 0"));
  t.Pause();
  // Bit 0 satisfies the wait, so only the pause holds back the move.
  api.Inputs = 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(api.Moves().empty());
  EXPECT_FALSE(t.Finished());
  t.Continue();
  t.Join();
  EXPECT_EQ(api.Moves(), (std::vector<std::string>{kX1}));
}

// One run is stopped inside a long Delay, the other is paused before it starts. Both must end as
// Stopped without the following move, so a stop has to wake a delay and a pause alike.
TEST(ProgThread, StopEndsADelayAndAPausedRun) {
  for (bool paused : {false, true}) {
    TScriptApi api;
    TTestHost host;
    std::string syntax;
    TProgThread t({"Delay 600000", "MoveRel X 1"}, TProgOptions{false}, api, host, syntax);
    if (paused) t.Pause();
    t.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    t.Stopped = true;
    t.Stop();
    t.Join();
    EXPECT_EQ(t.EndReason(), TProgEnd::Stopped);
    EXPECT_TRUE(api.Moves().empty()) << "paused " << paused;
    // Stopping and joining an ended run again is harmless.
    t.Stop();
    t.Join();
  }
}

// Stop arrives while the procedure waits on input 0. The run ends there, and CallMoveBack's return
// move is not made, so only the X move is recorded.
TEST(ProgThread, AStoppedCallMoveBackDoesNotMoveBack) {
  TScriptApi api;
  TTestHost host;
  std::string syntax;
  TProgThread t({"CallMoveBack P", "Halt", "Proc P", "  MoveRel X 1", "  WaitForInput 0", "EndProc"},
                TProgOptions{false}, api, host, syntax);
  t.Start();
  ASSERT_TRUE(host.WaitFor("line 4"));
  t.Stop();
  t.Join();
  EXPECT_EQ(api.Moves(), (std::vector<std::string>{kX1}));
  EXPECT_EQ(t.EndReason(), TProgEnd::Stopped);
}

// A thread built and destroyed without Start must not hang. A program missing its EndLoop fills
// syntax at construction, and starting it ends at once as Failed, reported through OnTerminate,
// with no API call.
TEST(ProgThread, NeverStartedOrWithErrorsEndsQuietly) {
  TScriptApi api;
  TTestHost host;
  std::string syntax;
  {
    TProgThread t({"MoveRel X 1"}, TProgOptions{false}, api, host, syntax);
    EXPECT_TRUE(syntax.empty());
  }  // destroyed without a start
  // Running is the starting value, so the check proves OnTerminate really ran.
  TProgEnd seen = TProgEnd::Running;
  TProgThread t({"Loop 2"}, TProgOptions{false}, api, host, syntax);
  EXPECT_NE(syntax.find("EndLoop fehlt!!"), std::string::npos);
  // Set before Start, so the end cannot be reported before the callback exists.
  t.OnTerminate = [&](TProgEnd end) { seen = end; };
  t.Start();
  t.Join();
  EXPECT_EQ(seen, TProgEnd::Failed);
  EXPECT_TRUE(api.AllCalls().empty());
}

// With the options flag true, only the waiting MoveAbs gives one status and one position event.
// The NoWait move adds neither.
TEST(ProgThread, UpdateDisplayAfterWaitingMoves) {
  TScriptApi api;
  TTestHost host;
  std::string syntax;
  TProgThread t({"MoveAbs X 2", "MoveAbsNoWait X 3"}, TProgOptions{true}, api, host, syntax);
  t.Start();
  t.Join();
  EXPECT_EQ(host.EventsOf("status "), (std::vector<std::string>{"status @@@"}));
  EXPECT_EQ(host.EventsOf("position").size(), 1u);
}

}  // namespace
}  // namespace ortax
