// ApplyControlPars, the configuration after a calibration, and
// SendInitCommands, checked call by call against a recording API.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/VantikConfig.h"
#include "link/VantikConfigFakeApi.h"

namespace ortax {
namespace {

using Lines = std::vector<std::string>;
using test::TRecordingApi;

// Serial interface, DetInfo 1 and all DetFlags -1 enable every optional group. The encoder mask
// answer 1 limits the controller modes. X has limits, an encoder and controller mode 3; Y has an
// encoder but is inactive; A uses TVR mode 2 with factor 2.5.
class ApplyControlParsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    api.ConnectPars.InterfaceType = kIfaceSerial;
    api.ConnectPars.DetInfo = 1;
    api.ConnectPars.DetFlags = {-1, -1, -1, -1, -1, -1};
    api.EncoderMaskAnswer = 1;
    pars = DefaultControlPars();
    TAxisPars& x = pars.Axis[0];
    x.Vel = 0.25;
    x.Encoder = 1;
    x.SoftLimit = 2;
    x.LimitMin = -5;
    x.LimitMax = 100;
    x.LimitSw0Active = 1;
    x.LimitSwEndActive = 1;
    x.LimitSwRefPolarity = 1;
    x.ControllerMode = 3;
    x.Dimension = 1;
    TAxisPars& y = pars.Axis[1];
    y.Vel = 1.25;
    y.Encoder = 1;
    y.ControllerMode = 2;
    y.SoftLimit = 0;
    y.Active = 0;
    pars.Axis[2].Vel = 12.34;
    TAxisPars& a = pars.Axis[3];
    a.Vel = 0.125;
    a.TVRMode = 2;
    a.FactorTVR = 2.5;
    pars.Trigger = 1;
    pars.CorrTbl = 1;
    SetCorrTblFN(pars, "corr.txt");
  }

  TRecordingApi api;
  TControlPars pars;
};

TEST_F(ApplyControlParsTest, FullConfigurationInTheFixedOrder) {
  // Axes 1, 3 and 4 are active, as Y is not, giving 1+4+8 = 13. On a serial link each speed is
  // sent as value and factor: 0.25 as 2.5 × 0.1, 12.34 as 12.3 × 1, and 0.125 as 12.5 × 0.01.
  // SetController keeps X's mode 3 and sends 0 for Y, since mask 1 covers X only. The true flag
  // adds EnableLogFile(1) as the first call.
  EXPECT_EQ(ApplyControlPars(api, kApplyAll, pars, true), 0);
  const Lines expected = {
      "EnableLogFile(1)",
      "SetAutoStatus(1)",
      "SetActiveAxes(13)",
      "SetVel(2.5 12.5 12.3 12.5)",
      "SetVelFac(0.1 0.1 1 0.01)",
      "SetAccel(1 1 1 1)",
      "SetDimensions(1 2 2 2)",
      "SetFactorMode(0, 4 4 4 4)",
      "SetPitch(4 4 4 4)",
      "SetGear(1 1 1 1)",
      "SetAxisDirection(0 0 0 0)",
      "SetCorrTblOn(\"corr.txt\")",
      "SetXYAxisComp(0)",
      "SetMotorCurrent(0 0 0 0)",
      "SetReduction(0.5 0.5 0.5 0.5)",
      "SetLimit(1, -5, 100)",
      "SetLimitControl(1, 1)",
      "SetLimitControl(2, 0)",
      "SetLimitControl(3, 1)",
      "SetLimitControl(4, 1)",
      "SetAutoLimitAfterCalibRM(1)",
      "SetSwitchActive(5 0 0 0)",
      "SetSwitchPolarity(5 7 7 7)",
      "SetFactorTVR(1 1 1 2.5)",
      "SetTVRMode(0 0 0 2)",
      "SetActiveAxes(13)",
      "SetEncoderActive(3)",
      "SetEncoderPeriod(0 0 0 0)",
      "SetEncoderRefSignal(0 0 0 0)",
      "SetTargetWindow(1 1 1 1)",
      "SetControllerCall(2)",
      "SetControllerSteps(1 1 1 1)",
      "SetControllerFactor(1 1 1 1)",
      "SetControllerTWDelay(2)",
      "SetControllerTimeout(0)",
      "GetEncoderMask()",
      "SetController(3 0 0 0)",
      "SetTriggerPar(1, 0, 5, 1)",
      "SetTrigger(1)",
      "SetSnapshot(0)",
      "SetJoystickDir(1 1 1 1)",
  };
  EXPECT_EQ(api.Calls, expected);
}

TEST_F(ApplyControlParsTest, CardInterfaceSendsVelocitiesUnquantised) {
  api.ConnectPars.InterfaceType = kIfacePPCard;
  // On the card interface the speeds go out unchanged and no SetVelFac follows. The false flag
  // means no EnableLogFile call.
  ApplyControlPars(api, kApplyAll, pars, false);
  EXPECT_EQ(api.CallsOf("SetVel"), (Lines{"SetVel(0.25 1.25 12.34 0.125)"}));
  EXPECT_TRUE(api.CallsOf("EnableLogFile").empty());
}

TEST_F(ApplyControlParsTest, OnlyTheControllersAxesAreFilled) {
  // With two axes on the controller, entries past them are 0 (SetVelFac uses 1). Axis 3's limit is
  // not sent, and neither is A's TVR factor, whose mode goes out as 0.
  api.AxisCount = 2;
  pars.Axis[2].SoftLimit = 2;
  pars.Axis[3].Active = 0;
  ApplyControlPars(api, kApplyAll, pars, false);
  EXPECT_EQ(api.CallsOf("SetActiveAxes"), (Lines{"SetActiveAxes(1)", "SetActiveAxes(1)"}));
  EXPECT_EQ(api.CallsOf("SetVel"), (Lines{"SetVel(2.5 12.5 0 0)", "SetVelFac(0.1 0.1 1 1)"}));
  EXPECT_EQ(api.CallsOf("SetLimit"), (Lines{"SetLimit(1, -5, 100)", "SetLimitControl(1, 1)", "SetLimitControl(2, 0)"}));
  EXPECT_EQ(api.CallsOf("SetAutoLimit"), (Lines{"SetAutoLimitAfterCalibRM(1)"}));
  // Axis A's TVR mode lies beyond the controller's axes.
  EXPECT_TRUE(api.CallsOf("SetFactorTVR").empty());
  EXPECT_EQ(api.CallsOf("SetTVRMode"), (Lines{"SetTVRMode(0 0 0 0)"}));
  EXPECT_EQ(api.CallsOf("SetJoystickDir"), (Lines{"SetJoystickDir(1 1 0 0)"}));
}

TEST_F(ApplyControlParsTest, WithoutEncodersOnlyTheEncoderSwitchIsSent) {
  pars.Axis[0].Encoder = 0;
  pars.Axis[1].Encoder = 0;
  // Without encoders only SetEncoderActive(0) is sent. The controller group from SetTargetWindow
  // to SetController and the mask query are skipped.
  ApplyControlPars(api, kApplyAll, pars, false);
  EXPECT_EQ(api.CallsOf("SetEncoder"), (Lines{"SetEncoderActive(0)"}));
  EXPECT_TRUE(api.CallsOf("SetController").empty());
  EXPECT_TRUE(api.CallsOf("SetTargetWindow").empty());
  EXPECT_TRUE(api.CallsOf("GetEncoderMask").empty());
}

TEST_F(ApplyControlParsTest, DetailsDecideTheOptionalGroups) {
  api.ConnectPars.DetInfo = 0;
  api.ConnectPars.DetFlags = {-1, -1, -1, 0, -1, 0};
  // DetInfo 0 drops the encoder and controller groups. The two runs differ in DetFlags[3], which
  // switches the snapshot calls on and off. DetFlags[5] is 0 in both runs, and the trigger calls
  // never appear.
  ApplyControlPars(api, kApplyAll, pars, false);
  EXPECT_TRUE(api.CallsOf("SetEncoder").empty());
  EXPECT_TRUE(api.CallsOf("SetController").empty());
  EXPECT_TRUE(api.CallsOf("SetTrigger").empty());
  EXPECT_TRUE(api.CallsOf("SetSnapshot").empty());

  api.Calls.clear();
  api.ConnectPars.DetFlags = {0, 0, 0, -1, 0, 0};
  pars.Snapshot = 1;
  pars.SnapshotAuto = 1;
  ApplyControlPars(api, kApplyAll, pars, false);
  EXPECT_EQ(api.CallsOf("SetSnapshot"), (Lines{"SetSnapshotPar(0, 1)", "SetSnapshot(1)"}));
  EXPECT_TRUE(api.CallsOf("SetTrigger").empty());
}

TEST_F(ApplyControlParsTest, SingleGroupModes) {
  struct Case {
    int32_t mode;
    int32_t detInfo;
    int32_t flag;  // every DetFlags element
    Lines calls;
  };
  const Lines controller = {"SetTargetWindow(1 1 1 1)",    "SetControllerCall(2)",  "SetControllerSteps(1 1 1 1)",
                            "SetControllerFactor(1 1 1 1)", "SetControllerTWDelay(2)", "SetControllerTimeout(0)",
                            "GetEncoderMask()",             "SetController(3 0 0 0)"};
  const std::vector<Case> cases = {
      {kApplyPositionController, 1, 0, controller},
      {kApplyPositionController, 0, -1, {}},
      {kApplySnapshot, 0, -1, {"SetSnapshot(0)"}},
      {kApplySnapshot, 1, 0, {}},
      {kApplyTrigger, 0, -1, {"SetTriggerPar(1, 0, 5, 1)", "SetTrigger(1)"}},
      {kApplyTrigger, 1, 0, {}},
      {3, 1, -1, {}},
      {5, 1, -1, {}},
      {-1, 1, -1, {}},
  };
  // Each single-group mode sends only its group, and only when the details allow it. Modes 3, 5
  // and -1 send nothing here.
  for (const Case& c : cases) {
    api.Calls.clear();
    api.ConnectPars.DetInfo = c.detInfo;
    api.ConnectPars.DetFlags.fill(c.flag);
    EXPECT_EQ(ApplyControlPars(api, c.mode, pars, true), 0);
    EXPECT_EQ(api.Calls, c.calls) << "mode " << c.mode << " DetInfo " << c.detInfo;
  }
}

TEST_F(ApplyControlParsTest, FailingOperationsDoNotStopTheSequence) {
  api.Results["SetVel"] = 4008;
  api.Results["SetPitch"] = 7;
  api.Results["GetEncoderMask"] = 4007;  // the controller's mask stays 0
  // Failing calls do not stop the sequence, and the result is still 0. All 41 calls of the full
  // list except EnableLogFile are made, giving 40. With the mask left at 0, every axis's mode goes
  // out as 0.
  EXPECT_EQ(ApplyControlPars(api, kApplyAll, pars, false), 0);
  EXPECT_EQ(api.Calls.size(), 40u);
  EXPECT_EQ(api.CallsOf("SetController("), (Lines{"SetController(0 0 0 0)"}));
  EXPECT_EQ(api.Calls.back(), "SetJoystickDir(1 1 1 1)");
}

TEST_F(ApplyControlParsTest, RecordWithWrongSizeSendsNothing) {
  pars.Axis[1].Size = 0;
  // A wrong Size in one axis record fails the whole call before anything is sent.
  EXPECT_EQ(ApplyControlPars(api, kApplyAll, pars, true), kErrRecordSize);
  EXPECT_TRUE(api.Calls.empty());
}

TEST_F(ApplyControlParsTest, AfterCalibrationEncoderAndControllerGroupsAgain) {
  // The 11 calls run from SetEncoderActive to SetController, as in the full list. With DetInfo 0,
  // or without encoders, nothing is sent, not even SetEncoderActive(0).
  ResendAfterCalibration(api, pars);
  EXPECT_EQ(api.Calls.front(), "SetEncoderActive(3)");
  EXPECT_EQ(api.Calls.back(), "SetController(3 0 0 0)");
  EXPECT_EQ(api.Calls.size(), 11u);

  api.Calls.clear();
  api.ConnectPars.DetInfo = 0;
  ResendAfterCalibration(api, pars);
  EXPECT_TRUE(api.Calls.empty());

  api.ConnectPars.DetInfo = 2;
  pars.Axis[0].Encoder = 0;
  pars.Axis[1].Encoder = 0;
  ResendAfterCalibration(api, pars);
  EXPECT_TRUE(api.Calls.empty());
}

class SendInitCommandsTest : public ::testing::Test {
 protected:
  // Refused lines are reported through the callback into log.
  int32_t Run(const Lines& lines) { return SendInitCommands(api, lines, [&](const std::string& l) { log.push_back(l); }); }
  TRecordingApi api;
  Lines log;
};

TEST_F(SendInitCommandsTest, WithoutLinesTheConfigurationIsSent) {
  api.Results["ApplyControlPars"] = 0;
  // With no lines, ApplyControlPars is called instead and its result is returned.
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(api.Calls, (Lines{"ApplyControlPars(0)"}));
}

TEST_F(SendInitCommandsTest, LinesAreSentTrimmedWithCarriageReturnInFileOrder) {
  // Each line is trimmed, gets a CR and is sent in order with 0 and 1000. "!configmaxaxis n"
  // becomes ConfigMaxAxes(n) and is not sent as text.
  EXPECT_EQ(Run({"!autostatus 3", "  !vel 5 5 5 5  ", "!configmaxaxis 3", "!accel 1 1 1 1"}), 0);
  EXPECT_EQ(api.Calls, (Lines{"SendString(\"!autostatus 3\r\", 0, 1000)", "SendString(\"!vel 5 5 5 5\r\", 0, 1000)",
                               "ConfigMaxAxes(3)", "SendString(\"!accel 1 1 1 1\r\", 0, 1000)"}));
  EXPECT_TRUE(log.empty());
}

TEST_F(SendInitCommandsTest, AxisCountLines) {
  // A line without a number is skipped; a failing ConfigMaxAxes ends the loop.
  api.Results["ConfigMaxAxes"] = 4012;
  // "x" has no number and the line is skipped. "  2 " is read as 2. ConfigMaxAxes fails with 4012,
  // which ends the loop, so "!b 2" is never sent.
  EXPECT_EQ(Run({"!configmaxaxis x", "!a 1", "!configmaxaxis  2 ", "!b 2"}), 4012);
  EXPECT_EQ(api.Calls, (Lines{"SendString(\"!a 1\r\", 0, 1000)", "ConfigMaxAxes(2)"}));
}

TEST_F(SendInitCommandsTest, FailedSendDoesNotStopAndTheLastResultCounts) {
  api.OnSendString = [](const std::string& cmd, bool, int32_t, std::string&) { return cmd == "!b\r" ? 4008 : 0; };
  // A failed send does not end the loop, and only the last line's result counts: 0 with "!b" in
  // the middle, 4008 with it last.
  EXPECT_EQ(Run({"!a", "!b", "!c"}), 0);
  EXPECT_EQ(api.Calls.size(), 3u);
  EXPECT_EQ(Run({"!a", "!c", "!b"}), 4008);
}

TEST_F(SendInitCommandsTest, SmuggledAndOverlongLinesAreRefusedAndLogged) {
  const std::string longLine = "!" + std::string(126, 'x');
  // Lines containing CR or LF are refused and logged with CR written as "\r". The 127-byte line,
  // "!" plus 126 x, is refused with the limit 125 named. Only "!a 1" goes out, and the result is
  // kInitLineRefused.
  EXPECT_EQ(Run({"!vel 1 1 1 1\r!reset", "!a 1", longLine, "!b\n!reset"}), kInitLineRefused);
  EXPECT_EQ(api.Calls, (Lines{"SendString(\"!a 1\r\", 0, 1000)"}));
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].find("!vel 1 1 1 1\\r!reset"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("line break"), std::string::npos);
  EXPECT_NE(log[1].find("127 bytes"), std::string::npos) << log[1];
  EXPECT_NE(log[1].find("125"), std::string::npos);
  // A refused line does not end the loop; the line after it is sent.
  api.Calls.clear();
  // The refused line does not stop the loop, and the last line's success makes the result 0.
  EXPECT_EQ(Run({longLine, "!a 1"}), 0);
  EXPECT_EQ(api.Calls.size(), 1u);
}

}  // namespace
}  // namespace ortax
