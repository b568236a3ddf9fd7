// Connecting through the API object to every controller family: the
// demonstration mode without any port, and the emulator playing the
// identities of the model table (keyword and "U" protocol).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/VKComm.h"
#include "models/ModelFactory.h"
#include "models/st_Demo.h"
#include "models/st_FerroIpr.h"
#include "models/st_VantikEE.h"
#include "models/st_VantikPP.h"
#include "models/st_ndr.h"
#include "support/EmuProcess.h"

using namespace ortax;
using ortax::test::EmuProcess;

namespace {

// Takes the protocol lines gathered so far and joins them with newlines; the result is streamed
// into failing assertions as context.
std::string Drain(TVantikControl& api) {
  std::string joined;
  for (auto& l : api.Log().TakeProtLines()) joined += l + "\n";
  return joined;
}

// Starts from the object's current connect parameters so the fields not set here keep their
// values. Demo is 0 here, unlike the -1 of the demo test, so the given device is used.
int32_t ConnectTo(TVantikControl& api, const std::string& device) {
  TConnectPars p;
  api.GetConnectPars(p);
  p.InterfaceType = kIfaceSerial;
  p.ComName = device;
  p.BaudRate = 115200;
  p.Demo = 0;
  return api.Connect(p);
}

}  // namespace

// With Demo -1 the connect succeeds although the serial device does not exist.
TEST(VKCommFamiliesDemo, DemoConnectsWithoutAPortAndSimulatesMoves) {
  TVantikControl api;
  std::vector<std::string> notes;
  api.SetNotifyCallback([&](int32_t msg, const std::string& text) {
    if (msg == kNotifyMessage) notes.push_back(text);
  });
  TConnectPars p;
  api.GetConnectPars(p);
  p.Demo = -1;
  p.InterfaceType = kIfaceSerial;
  p.ComName = "/dev/does-not-exist";
  ASSERT_EQ(api.Connect(p), 0) << Drain(api);
  EXPECT_TRUE(api.IsConnected());
  // Connect writes the found values back into p: controller type 2, command set -1 and 4 axes.
  EXPECT_EQ(p.ControllerType, 2);
  EXPECT_EQ(p.NewCommandSet, -1);
  EXPECT_EQ(p.AxisCount, 4);
  EXPECT_EQ(api.GetAxisCount(), 4);

  // Starting from zero, two relative moves add up per axis: 1+1=2, 2+2=4, 3+3=6, 4+4=8.
  ASSERT_EQ(api.MoveRel({1, 2, 3, 4}, true), 0);
  ASSERT_EQ(api.MoveRel({1, 2, 3, 4}, true), 0);
  TAxisVector pos{};
  ASSERT_EQ(api.GetPos(pos), 0);
  EXPECT_EQ(pos, (TAxisVector{2, 4, 6, 8}));
  // An absolute move replaces the accumulated position instead of adding to it.
  ASSERT_EQ(api.MoveAbs({10, 20, 30, 40}, true), 0);
  ASSERT_EQ(api.GetPos(pos), 0);
  EXPECT_EQ(pos, (TAxisVector{10, 20, 30, 40}));

  // The protocol line carries the asterisks. The notification text, checked after TimerTick, has
  // none.
  EXPECT_NE(Drain(api).find("*** Demo-Modus aktiviert !! ***"), std::string::npos);
  api.TimerTick();
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front(), "Demo-Modus aktiviert !!");
  EXPECT_EQ(api.Disconnect(), 0);
  EXPECT_FALSE(api.IsConnected());
}

// Each family name of the model table must yield a model with the listed ControlKind. A name that
// is not in the table yields nullptr.
TEST(VKCommFamiliesOffline, EveryClassOfTheModelTableIsCreated) {
  const struct {
    const char* family;
    int kind;
  } cases[] = {{"Tst_VantikIPR", 6}, {"TSt_VantikEE", 6}, {"TSt_VantikPP", 6},
               {"Tst_FerroIpr", 4},  {"Tst_Demo", 2},     {"Tst_ndr", 1},
               {"Tst_VANTIK", 2},    {"Tst_FERRO", 4},    {"Tst_VANTIKPC", 3},
               {"Tst_VantikServo", 5}};
  for (const auto& c : cases) {
    auto m = CreateControllerModel(c.family, nullptr);
    ASSERT_NE(m, nullptr) << c.family;
    EXPECT_EQ(m->ControlKind, c.kind) << c.family;
  }
  EXPECT_EQ(CreateControllerModel("Tst_Unknown", nullptr), nullptr);
}

// One row of the model table played by the emulator.
struct FamilyRow {
  // Extra emulator options: identity and axis count.
  std::vector<std::string> options;
  // The controller type, axis count and command set that Connect is expected to report for that
  // identity.
  int32_t controllerType;
  int32_t axes;
  int32_t newCommandSet;
};

class VKCommFamiliesPty : public ::testing::TestWithParam<FamilyRow> {};

TEST_P(VKCommFamiliesPty, ConnectsAndReadsPositions) {
  const FamilyRow& row = GetParam();
  std::vector<std::string> options = row.options;
  // The same speed and cal-time options are appended to every row.
  options.insert(options.end(), {"--speed", "0", "--cal-time", "0"});
  EmuProcess emu(options);
  TVantikControl api;
  ASSERT_EQ(ConnectTo(api, emu.path()), 0) << Drain(api);
  TConnectPars p;
  api.GetConnectPars(p);
  // The reported version string is printed on failure, showing which identity answered.
  EXPECT_EQ(p.ControllerType, row.controllerType) << p.Version;
  EXPECT_EQ(p.AxisCount, row.axes) << p.Version;
  EXPECT_EQ(p.NewCommandSet, row.newCommandSet) << p.Version;

  // Fractional and negative targets. Only the first two axes are checked, since every row has at
  // least two axes.
  TAxisVector target{1.5, -2, 0, 0};
  ASSERT_EQ(api.MoveAbs(target, true), 0) << Drain(api);
  TAxisVector pos{};
  ASSERT_EQ(api.GetPos(pos), 0) << Drain(api);
  EXPECT_DOUBLE_EQ(pos[0], 1.5) << Drain(api);
  EXPECT_DOUBLE_EQ(pos[1], -2);
  EXPECT_EQ(api.Disconnect(), 0);
}

// The short identities (PP, PE, FR, VD) report command set -1; the keyword identities report 0 and
// use the "U" protocol.
INSTANTIATE_TEST_SUITE_P(
    Rows, VKCommFamiliesPty,
    ::testing::Values(FamilyRow{{"--identity", "PP", "--axes", "3"}, 8, 3, -1},
                      FamilyRow{{"--identity", "PE", "--axes", "2"}, 9, 2, -1},
                      FamilyRow{{"--identity", "FR", "--axes", "2"}, 4, 2, -1},
                      FamilyRow{{"--identity", "VD", "--axes", "3"}, 5, 3, -1},
                      FamilyRow{{"--identity", "VANTIK", "--axes", "3"}, 2, 3, 0},
                      FamilyRow{{"--identity", "FERRO", "--axes", "2"}, 4, 2, 0},
                      FamilyRow{{"--identity", "VantikServo", "--axes", "3"}, 5, 3, 0},
                      FamilyRow{{"--identity", "VANTIKPC", "--axes", "2"}, 3, 2, 0},
                      FamilyRow{{"--identity", "ndr", "--axes", "3"}, 1, 3, 0}));
