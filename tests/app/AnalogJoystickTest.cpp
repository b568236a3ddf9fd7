// The analogue joystick's settings in the parameter tree ("Enabled",
// "Richtungsumkehr", "Stromreduzierung" of each axis' TJoystick node) and
// the rule of the dialog's "Sperren" column; switching the joystick against
// a recording API.
#include <gtest/gtest.h>

#include "app/AnalogJoystick.h"
#include "app/VkHandler.h"
#include "config_tree/ComboEntry.h"
#include "config_tree/ControlTree.h"
#include "link/VantikConfigFakeApi.h"

namespace ortax {
namespace {

// The table pins down EnabledByLockTick: an unticked lock gives 0 whatever was stored, while a
// ticked one turns 0 into 1 and keeps a nonzero value, so 1 stays 1 and 2 stays 2.
TEST(AnalogJoystick, LockTickKeepsAnEnabledValue) {
  struct Case {
    int enabled;
    bool ticked;
    int result;
  };
  const Case cases[] = {{0, false, 0}, {1, false, 0}, {2, false, 0}, {0, true, 1}, {1, true, 1}, {2, true, 2}};
  for (const Case& c : cases) EXPECT_EQ(EnabledByLockTick(c.enabled, c.ticked), c.result) << c.enabled << c.ticked;
}

TEST(AnalogJoystick, TreeNodesReadAndWrittenPerAxis) {
  // X a linear stepper, Y a linear servo (no current reduction), Z not
  // configured.
  auto tree = CreateControlTree(TRootKind::PCIe, {TAxisSetup{true, 1}, TAxisSetup{true, 5}, TAxisSetup{}, TAxisSetup{}}, 2);
  // JoystickNode takes the axis index, 0 for X and 1 for Y; both are configured here, so both
  // nodes must exist.
  TTreeEntry* x = JoystickNode(*tree, 0);
  TTreeEntry* y = JoystickNode(*tree, 1);
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  // Raw values are set on Y before the read, so ReadJoystickSettings must report Enabled 2 and
  // Reverse true for it.
  FindChild(*y, "Enabled")->SetValueRaw("2");
  FindChild(*y, "Richtungsumkehr")->SetValueRaw("1");

  TJoystickSettings s = ReadJoystickSettings(*tree);
  EXPECT_TRUE(s[0].Present);
  EXPECT_TRUE(s[0].HasRedCur) << "stepper";
  EXPECT_FALSE(s[1].HasRedCur) << "servo";
  EXPECT_EQ(s[1].Enabled, 2);
  EXPECT_TRUE(s[1].Reverse);
  // Only Y has its direction reversal set, so the direction vector has a 1 at index 1 and zeros
  // elsewhere.
  EXPECT_EQ(JoystickDirections(s), (TAxisIntVector{0, 1, 0, 0}));

  // A ticked lock stores "1" for X, whereas Y's "2" survives the same tick unchanged.
  s[0].Enabled = EnabledByLockTick(s[0].Enabled, true);
  s[0].RedCur = true;
  s[1].Enabled = EnabledByLockTick(s[1].Enabled, true);
  s[1].RedCur = true;  // no such entry: ignored
  // WriteJoystickSettings returns the nodes it wrote, X then Y; the unconfigured Z and fourth axis
  // are absent.
  const std::vector<TTreeEntry*> written = WriteJoystickSettings(*tree, s);
  EXPECT_EQ(written, (std::vector<TTreeEntry*>{x, y}));
  EXPECT_EQ(FindChild(*x, "Enabled")->GetValueRaw(), "1");
  EXPECT_EQ(FindChild(*x, "Stromreduzierung")->GetValueRaw(), "1");
  EXPECT_TRUE(static_cast<TTreeEntryBlatt*>(FindChild(*x, "Enabled"))->Modified) << "sent with the changes";
  EXPECT_EQ(FindChild(*y, "Enabled")->GetValueRaw(), "2") << "a ticked \"2\" stays";

  // Unticking every axis yields 0 for all of them, including Y's former 2.
  for (auto& a : s) a.Enabled = EnabledByLockTick(a.Enabled, false);
  WriteJoystickSettings(*tree, s);
  const TJoystickSettings off = ReadJoystickSettings(*tree);
  EXPECT_EQ(off[0].Enabled, 0);
  EXPECT_EQ(off[1].Enabled, 0);
}

// The loop runs once for an older controller and once for a current one; only the older one gets
// SetJoystickDir, between SetAutoStatus and SetJoystickOn.
TEST(AnalogJoystick, SwitchingSendsDirectionsOnlyToOlderControllers) {
  for (const bool current : {false, true}) {
    test::TRecordingApi api;
    std::vector<bool> follow;
    int refreshes = 0;
    TAnalogJoystick::THooks hooks;
    hooks.CurrentGeneration = [current] { return current; };
    hooks.Directions = [] { return TAxisIntVector{1, 0, 1, 0}; };
    hooks.FollowPositions = [&](bool on) { follow.push_back(on); };
    hooks.Refresh = [&] { ++refreshes; };
    TAnalogJoystick joy(api, hooks);
    ASSERT_EQ(joy.SwitchOn(true), 0);
    EXPECT_TRUE(joy.JoystickOn());
    joy.SwitchOff();
    EXPECT_FALSE(joy.JoystickOn());
    std::vector<std::string> expected = {"SetAutoStatus(1)"};
    if (!current) expected.push_back("SetJoystickDir(1 0 1 0)");
    expected.push_back("SetJoystickOn(1, 0)");
    expected.push_back("SetJoystickOff()");
    EXPECT_EQ(api.Calls, expected) << current;
    // SwitchOn turns position following on and SwitchOff turns it off, while Refresh runs exactly
    // once over both.
    EXPECT_EQ(follow, (std::vector<bool>{true, false}));
    EXPECT_EQ(refreshes, 1);

    // Refused by the controller: it stays off and the display is left alone.
    api.Results["SetJoystickOn"] = 4031;
    // The refusal code 4031 comes back from SwitchOn unchanged, and FollowPositions is not called.
    follow.clear();
    EXPECT_EQ(joy.SwitchOn(false), 4031);
    EXPECT_FALSE(joy.JoystickOn());
    EXPECT_TRUE(follow.empty());
  }
}

TEST(AnalogJoystick, JoystickStateFromTheControllersAnswer) {
  test::TRecordingApi api;
  std::string answer;
  // Every query is answered with the current answer text and result 0, so only the text decides
  // JoystickIsOn.
  api.OnSendString = [&](const std::string&, bool, int32_t, std::string& reply) {
    reply = answer;
    return 0;
  };
  TVkHandler wrapper;
  wrapper.SetControl(&api);
  // "0", empty and "ERR 5" count as off, while "1", "2" and "M" count as on.
  for (const auto& [text, on] : std::vector<std::pair<std::string, bool>>{
           {"0", false}, {"1", true}, {"2", true}, {"M", true}, {"", false}, {"ERR 5", false}}) {
    answer = text;
    EXPECT_EQ(JoystickIsOn(wrapper), on) << text;
  }
}

}  // namespace
}  // namespace ortax
