// The key joystick: the number pad's axes, the step and continuous
// distances with the direction reversal, the target of a continuous move
// within the software limits, and the moves against the emulator (steps,
// continuous moves clamped to the limits, a release that arrives while the
// move is still being started, a lost link).
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>

#include "app/KeyJoystick.h"
#include "app/VkHandler.h"
#include "link/VKComm.h"
#include "link/VantikConfigFakeApi.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace ortax {
namespace {

TEST(KeyJoystickPlan, NumberPadDigitsDriveOneAxisEach) {
  struct Case {
    int digit;
    std::optional<TKeyJSTarget> target;
  };
  const Case cases[] = {
      {4, TKeyJSTarget{1, false}}, {6, TKeyJSTarget{1, true}}, {2, TKeyJSTarget{2, false}},
      {8, TKeyJSTarget{2, true}},  {3, TKeyJSTarget{3, false}}, {9, TKeyJSTarget{3, true}},
      {1, TKeyJSTarget{4, false}}, {7, TKeyJSTarget{4, true}},  {5, std::nullopt},
      {0, std::nullopt},           {10, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(NumPadKeyTarget(c.digit), c.target) << c.digit;
}

TEST(KeyJoystickPlan, NegativeWidthReversesStepsAndContinuousMoves) {
  const TAxisVector widths{-2.5, 0.0, 3.0, std::numeric_limits<double>::quiet_NaN()};
  struct Case {
    int axis;
    bool positive;
    double step;
    double continuous;
  };
  const Case cases[] = {
      {1, true, -2.5, -1000},  {1, false, 2.5, 1000},  // reversed
      {2, true, 0.0, 0.0},     {2, false, -0.0, -0.0},  // a width of 0 moves nothing
      {3, true, 3.0, 1000},    {3, false, -3.0, -1000},
      {4, true, 0.0, 0.0},                              // no number: nothing
      {0, true, 0.0, 0.0},     {5, true, 0.0, 0.0},     // no axis
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyStepDistance(widths, c.axis, c.positive), c.step) << c.axis << c.positive;
    EXPECT_EQ(ContinuousDistance(widths, c.axis, c.positive), c.continuous) << c.axis << c.positive;
  }
}

TEST(KeyJoystickPlan, ContinuousTargetIsTheLimitUnlessTheAxisIsBeyondIt) {
  struct Case {
    double distance;
    TSoftLimits limits;
    double target;
  };
  const Case cases[] = {
      {1000, {-5, 12, 3}, 12},   {-1000, {-5, 12, 3}, -5},  // to the limit ahead
      {1000, {-5, 12, 20}, 20},  {-1000, {-5, 12, -9}, -9},  // beyond it: stays
      {1000, {-5, 12, -9}, 12},  {-1000, {-5, 12, 20}, -5},  // beyond the other one: back inside
      {0, {-5, 12, 3}, 3},                                     // width 0: no motion
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContinuousTarget(c.distance, c.limits), c.target)
        << c.distance << " " << c.limits.Min << ".." << c.limits.Max << " at " << c.limits.Pos;
  }
}

TEST(KeyJoystickPlan, RepeatsAreToldFromRealPressesAndReleases) {
  using S = TKeyRepeatFilter::TSteps;
  const S press6{{true, 6}}, release6{{false, 6}};
  TKeyRepeatFilter f;
  EXPECT_EQ(f.Press(6, 100), press6);
  EXPECT_EQ(f.Press(6, 130), S{}) << "a press of a key that is down";
  EXPECT_EQ(f.Release(6, 160), S{}) << "decided later";
  EXPECT_EQ(f.Press(6, 160), S{}) << "release and press with one time stamp: a repeat";
  EXPECT_FALSE(f.ReleaseWaiting());
  EXPECT_EQ(f.ReleaseDue(), S{});
  EXPECT_TRUE(f.Down(6));
  EXPECT_EQ(f.Release(6, 200), S{});
  EXPECT_EQ(f.ReleaseDue(), release6) << "no repeat followed: let go";
  EXPECT_FALSE(f.Down(6));
  EXPECT_EQ(f.Release(6, 210), S{}) << "a key that is not down";
  EXPECT_FALSE(f.ReleaseWaiting());

  // A new press (another time stamp) decides the waiting release first;
  // so does another key's release.
  EXPECT_EQ(f.Press(6, 300), press6);
  f.Release(6, 320);
  EXPECT_EQ(f.Press(6, 330), (S{{false, 6}, {true, 6}}));
  EXPECT_EQ(f.Press(8, 340), (S{{true, 8}}));
  f.Release(6, 350);
  EXPECT_EQ(f.Release(8, 360), release6);
  EXPECT_EQ(f.ReleaseDue(), (S{{false, 8}}));

  f.Press(4, 400);
  f.Release(4, 410);
  f.Clear();
  EXPECT_EQ(f.ReleaseDue(), S{}) << "focus lost: nothing held, nothing to release";
  EXPECT_EQ(f.Press(4, 420), (S{{true, 4}}));
}

// A current-generation controller (or an older one) on the emulator, with
// the key joystick over it.
class KeyJoystickEmu : public ::testing::Test {
 protected:
  void Connect(const std::vector<std::string>& options, bool currentGeneration) {
    std::vector<std::string> all = {"--axes", "3", "--log", log};
    all.insert(all.end(), options.begin(), options.end());
    emu = std::make_unique<test::EmuProcess>(all);
    TConnectPars p;
    api.GetConnectPars(p);
    p.InterfaceType = kIfaceSerial;
    p.ComName = emu->path();
    p.BaudRate = 115200;
    p.Demo = 0;
    ASSERT_EQ(api.Connect(p), 0);
    ASSERT_EQ(api.SetCommandTimeout(1000, 20000, 5000), 0);
    wrapper.SetControl(&api);
    TKeyJoystick::THooks hooks;
    hooks.CurrentGeneration = [currentGeneration] { return currentGeneration; };
    hooks.StepWidths = [this] { return widths; };
    hooks.MoveBegins = [this] { ++begins; };
    hooks.MoveEnds = [this] { ++ends; };
    hooks.Refresh = [this] { ++refreshes; };
    hooks.Wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    hooks.Report = [this](const std::string& text) { reports.push_back(text); };
    kj = std::make_unique<TKeyJoystick>(api, wrapper, hooks);
  }
  void TearDown() override {
    kj.reset();
    api.SetProcessMessagesProc(nullptr);
    if (api.IsConnected()) api.Disconnect();
  }
  double X() {
    TAxisVector p{};
    EXPECT_EQ(api.GetPos(p), 0);
    return p[0];
  }
  size_t LogSize() const { return test::ReadFileBytes(log).size(); }
  std::vector<std::string> Received(size_t from) const { return test::EmuLogReceived(log, from); }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The emulator logs what it received a moment after the program sent it.
  bool Logged(size_t from, const std::string& line) {
    return test::WaitUntil([&] { return Has(Received(from), line); }, 5000);
  }

  test::TempDir dir;
  const std::string log = dir.file("emu.log");
  std::unique_ptr<test::EmuProcess> emu;
  TVantikControl api;
  TVkHandler wrapper;
  std::unique_ptr<TKeyJoystick> kj;
  TAxisVector widths{1, 1, 1, 1};
  int begins = 0, ends = 0, refreshes = 0;
  std::vector<std::string> reports;
};

TEST_F(KeyJoystickEmu, StepsFollowTheWidthAndItsReversal) {
  Connect({"--speed", "0", "--identity", "PE"}, true);
  widths = {-2.5, 4, 1, 1};
  kj->KeyStep(1, true);
  EXPECT_DOUBLE_EQ(X(), -2.5) << "a negative width reverses the step";
  kj->KeyStep(1, false);
  kj->KeyStep(1, false);
  EXPECT_DOUBLE_EQ(X(), 2.5);
  EXPECT_EQ(begins, 3);
  EXPECT_EQ(ends, 3);
  EXPECT_EQ(refreshes, 3);
  EXPECT_FALSE(kj->KeyMoveActive());
  // A step is not a continuous move: no release or stop ends it.
  kj->StopContinuousMove();
  kj->Release(1);
  EXPECT_EQ(ends, 3);
}

TEST_F(KeyJoystickEmu, ContinuousMoveGoesToTheSoftLimitAndStopsOnlyOnItsOwnRelease) {
  Connect({"--speed", "4", "--identity", "PE"}, true);
  ASSERT_EQ(wrapper.Send("!limctr x 1"), 0);
  ASSERT_EQ(wrapper.Send("!lim x -5 12"), 0);
  size_t from = LogSize();
  ASSERT_TRUE(kj->StartContinuousMove(1, true, 7));
  EXPECT_TRUE(kj->KeyMoveContinuous());
  EXPECT_TRUE(Logged(from, "!moa x 12")) << "the target is the limit, not 1000 units away";
  const auto started = Received(from);
  EXPECT_TRUE(Has(started, "?limctr x"));
  EXPECT_TRUE(Has(started, "?lim x"));
  EXPECT_TRUE(Has(started, "?pos x"));
  // Another step, start or release does nothing while it runs.
  kj->KeyStep(2, true);
  EXPECT_FALSE(kj->StartContinuousMove(2, true, 8));
  kj->Release(8);
  EXPECT_TRUE(kj->KeyMoveContinuous());
  ASSERT_TRUE(test::WaitUntil([&] { return X() > 0.5; }, 10000));

  from = LogSize();
  kj->Release(7);
  EXPECT_FALSE(kj->KeyMoveActive());
  EXPECT_TRUE(Logged(from, "a")) << "the release stops the axes";
  const double stopped = X();
  EXPECT_LT(stopped, 12.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_DOUBLE_EQ(X(), stopped) << "the axis stands";
  EXPECT_EQ(begins, ends);

  // Already beyond the maximum: commanded to where it is.
  ASSERT_EQ(wrapper.Send("!pos x 20"), 0);
  from = LogSize();
  ASSERT_TRUE(kj->StartContinuousMove(1, true, 7));
  EXPECT_TRUE(Logged(from, "!moa x 20"));
  kj->Release(7);
  EXPECT_DOUBLE_EQ(X(), 20.0);

  // The negative direction with a reversed width runs to the maximum too.
  ASSERT_EQ(wrapper.Send("!pos x 0"), 0);
  widths[0] = -1;
  from = LogSize();
  ASSERT_TRUE(kj->StartContinuousMove(1, false, 7));
  EXPECT_TRUE(Logged(from, "!moa x 12"));
  kj->StopContinuousMove();
  EXPECT_FALSE(kj->KeyMoveActive());
}

TEST_F(KeyJoystickEmu, OlderControllerMovesRelativeWithoutAskingForLimits) {
  Connect({"--speed", "4"}, false);
  const size_t from = LogSize();
  ASSERT_TRUE(kj->StartContinuousMove(2, false, 3));
  EXPECT_TRUE(Logged(from, "!mor y -1000"));
  EXPECT_FALSE(Has(Received(from), "?limctr y"));
  kj->Release(3);
  EXPECT_TRUE(Logged(from, "a"));
}

TEST_F(KeyJoystickEmu, AReleaseWhileTheMoveIsBeingStartedStopsItOnceCommanded) {
  // Late answers: the start waits long enough for window events to run.
  Connect({"--speed", "4", "--identity", "PE", "--delay", "40"}, true);
  ASSERT_EQ(wrapper.Send("!limctr x 1"), 0);
  ASSERT_EQ(wrapper.Send("!lim x -5 12"), 0);
  // The operator lets go while the start still waits for the controller's
  // answers (the window's events run inside those waits).
  bool released = false;
  api.SetProcessMessagesProc([&] {
    if (!released && kj->KeyMoveContinuous()) {
      released = true;
      kj->Release(7);
    }
  });
  const size_t from = LogSize();
  kj->StartContinuousMove(1, true, 7);
  api.SetProcessMessagesProc(nullptr);
  ASSERT_TRUE(released);
  EXPECT_FALSE(kj->KeyMoveActive());
  ASSERT_TRUE(Logged(from, "a"));
  const auto lines = Received(from);
  const auto move = std::find(lines.begin(), lines.end(), "!moa x 12");
  ASSERT_NE(move, lines.end());
  EXPECT_NE(std::find(move, lines.end(), "a"), lines.end()) << "the stop follows the move";
  const double stopped = X();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_DOUBLE_EQ(X(), stopped);
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
}

// Unreadable software limits refuse the move (nothing is commanded); a lost
// link ends a continuous move and says so, once.
TEST(KeyJoystickScripted, UnreadableLimitsRefuseTheMoveAndALostLinkEndsIt) {
  test::TRecordingApi api;
  std::map<std::string, std::string> answers = {
      {"?limctr x\r\n", "1"}, {"?lim x\r", "ERR 5"}, {"?limctr y\r\n", "0"}};
  api.OnSendString = [&](const std::string& cmd, bool, int32_t, std::string& reply) {
    reply = answers.count(cmd) ? answers[cmd] : std::string();
    return 0;
  };
  TVkHandler wrapper;
  wrapper.SetControl(&api);
  std::vector<std::string> reports;
  int begins = 0, ends = 0;
  TKeyJoystick::THooks hooks;
  hooks.CurrentGeneration = [] { return true; };
  hooks.MoveBegins = [&] { ++begins; };
  hooks.MoveEnds = [&] { ++ends; };
  hooks.Report = [&](const std::string& text) { reports.push_back(text); };
  TKeyJoystick kj(api, wrapper, hooks);

  EXPECT_FALSE(kj.StartContinuousMove(1, true, 7));
  EXPECT_FALSE(kj.KeyMoveActive());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], kj.LimitsUnreadableText);
  EXPECT_TRUE(api.CallsOf("MoveAbsSingleAxis").empty());
  EXPECT_TRUE(api.CallsOf("MoveRelSingleAxis").empty());

  ASSERT_TRUE(kj.StartContinuousMove(2, true, 7));
  EXPECT_EQ(api.CallsOf("MoveRelSingleAxis"), std::vector<std::string>{"MoveRelSingleAxis(2, 1000, 0)"});
  api.Connected = false;
  EXPECT_TRUE(kj.LinkLost());
  EXPECT_FALSE(kj.KeyMoveActive());
  EXPECT_EQ(reports.back(), kj.LinkLostText);
  EXPECT_FALSE(kj.LinkLost()) << "said once";
  kj.Release(7);
  EXPECT_TRUE(api.CallsOf("StopAxes").empty()) << "nothing reaches a controller that is gone";
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 2);
}

}  // namespace
}  // namespace ortax
