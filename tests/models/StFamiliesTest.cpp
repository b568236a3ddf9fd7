// Command texts and reply handling of the controller families beside the
// main command set: the simulated controller, the card and Ethernet
// controllers, the low-cost controller and the "U" protocol models, each
// against a scripted transport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/FakeTransport.h"
#include "models/st_Demo.h"
#include "models/st_FerroIpr.h"
#include "models/st_VantikEE.h"
#include "models/st_VantikPP.h"
#include "models/st_ndr.h"

using namespace ortax;
using ortax::test::FakeTransport;

namespace {

template <typename Model>
struct Rig {
  // The model's writes and reads go to the scripted port. The autostatus cache holds the last
  // value sent, so a move writes "!autostatus" only when its wait flag differs from the cached
  // value.
  explicit Rig(uint8_t axes) {
    model.Transport = &port;
    model.AxisCount = axes;
    model.AutoStatusCache = 0;  // the tests start with autostatus known
  }
  FakeTransport port;
  Model model;
};

// The Ethernet model as it runs over the Ethernet transport.
class EEOverEthernet : public TSt_VantikEE {
 protected:
  // Forcing the Ethernet path makes SetAutoStatus write nothing and makes moves leave out the
  // autostatus command.
  bool OverEthernet() const override { return true; }
};

// A transport whose writes report failure by their result.
class FailingWrites : public FakeTransport {
 public:
  // Each write is recorded like the base fake's, but the result 2 makes MoveAbs throw EWriteIFACE
  // in the test below.
  int Write(const std::string& text, bool flag) override {
    events.push_back("w:" + text);
    written.push_back(text);
    return 2;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Simulated controller

TEST(StDemo, MovesChangeTheSimulatedPositionAtOnce) {
  Tst_Demo demo;
  EXPECT_EQ(demo.ControlKind, 2);
  // Moves with and without waiting both take effect at once, so two relative moves by 1,2,3,4 give
  // 2,4,6,8.
  demo.MoveRel({1, 2, 3, 4}, true);
  demo.MoveRel({1, 2, 3, 4}, false);
  EXPECT_EQ(demo.GetPos(), (TAxisVector{2, 4, 6, 8}));
  demo.MoveAbs({-1, 0.5, 7, 9}, true);
  EXPECT_EQ(demo.GetPos(), (TAxisVector{-1, 0.5, 7, 9}));
  demo.SetPos({0, 0, 0, 0});
  demo.MoveAbsSingleAxis(3, 12.5, true);
  demo.MoveRelSingleAxis(1, -2, true);
  EXPECT_EQ(demo.GetPos(), (TAxisVector{-2, 0, 12.5, 0}));
  EXPECT_EQ(demo.GetPosSingleAxis(3), 12.5);
  // Axis numbers start at 1; axis 0 and numbers past the four axes read as 0.0.
  EXPECT_EQ(demo.GetPosSingleAxis(0), 0.0);
  EXPECT_EQ(demo.GetPosSingleAxis(5), 0.0);
  demo.MoveAbsSingleAxis(7, 1, true);  // no such axis: nothing changes
  EXPECT_EQ(demo.GetPos(), (TAxisVector{-2, 0, 12.5, 0}));
}

TEST(StDemo, MaskedMovesOnlyMoveTheSelectedAxesAndStatusIsAtRest) {
  Tst_Demo demo;
  demo.SetPos({1, 1, 1, 1});
  demo.MoveAbsMasked({5, 6, 7, 8}, true, {1, 0, 1, 0});
  EXPECT_EQ(demo.GetPos(), (TAxisVector{5, 1, 7, 1}));
  demo.MoveRelMasked({1, 1, 1, 1}, true, {0, 1, 0, 1});
  EXPECT_EQ(demo.GetPos(), (TAxisVector{5, 2, 7, 2}));
  EXPECT_EQ(demo.GetStatusAxis(), "@@@@.");
  EXPECT_EQ(demo.GetStatusLimit(), "@@@@.");
  EXPECT_NO_THROW(demo.CalibrateEx(15));
  EXPECT_NO_THROW(demo.RMeasureEx(3));
  EXPECT_TRUE(demo.WaitForAxisStop(15, 100));
}

// ---------------------------------------------------------------------------
// Low-cost controller, keyword protocol

TEST(StFerroIpr, KindFourAndNoEncoderPositionQuery) {
  // GetEncoderPosition answers false without any query, which is why nothing is written.
  Rig<Tst_FerroIpr> r(2);
  EXPECT_EQ(r.model.ControlKind, 4);
  EXPECT_FALSE(r.model.GetEncoderPosition());
  EXPECT_TRUE(r.port.written.empty());
  // Velocities go out only for the two configured axes, with trailing zeros dropped.
  r.model.SetVel({10, 2.5, 0, 0});
  EXPECT_EQ(r.port.Joined(), "!vel 10 2.5\r") << "everything else as the main command set";
}

// ---------------------------------------------------------------------------
// Card controller

TEST(StVantikPP, CommandTexts) {
  // Vector commands write one value per configured axis, two here. Gear ratios go out as numerator
  // and denominator times 100, so 1.5 becomes 150 over 100. Non-integral values get four decimals,
  // as in "2.5000", while whole values stay plain.
  Rig<TSt_VantikPP> r(2);
  // Axis masks expand into one 0/1 flag per configured axis, so SetJoystickAxes(2) gives "0 1".
  // Output 17 uses the extended output command. SetDigitalOutputs writes a star and then 16 bits,
  // highest first. Joystick mode 3 goes out as 1.
  const struct {
    std::function<void(TSt_VantikPP&)> op;
    std::string text;
  } cases[] = {
      {[](TSt_VantikPP& m) { m.SetGear({1.5, 2, 0, 0}); }, "!gearnumerator 150 200\r!geardenominator 100 100\r"},
      {[](TSt_VantikPP& m) { m.SetVel({10, 2.5, 3, 0}); }, "!vel 10 2.5000\r"},
      {[](TSt_VantikPP& m) { m.SetVelSingleAxis(2, 1.25); }, "!vel y 1.2500\r"},
      {[](TSt_VantikPP& m) { m.SetAccelSingleAxis(1, 3); }, "!accel x 3\r"},
      {[](TSt_VantikPP& m) { m.SetMotorCurrent({1.2, 0.8, 0, 0}); }, "!motorcurrent 1.2000 0.8000\r"},
      {[](TSt_VantikPP& m) { m.SetPowerAmplifier(true); }, "!pa 1 1\r"},
      {[](TSt_VantikPP& m) { m.SetPowerAmplifier(false); }, "!pa 0 0\r"},
      {[](TSt_VantikPP& m) { m.SetEncoderPosition(true); }, "!encpos 1 1\r"},
      {[](TSt_VantikPP& m) { m.SetJoystickAxes(2); }, "!joyenable 0 1\r"},
      {[](TSt_VantikPP& m) { m.SetSwChange(1); }, "!swchange 1 0\r"},
      {[](TSt_VantikPP& m) { m.SetJoystickMode(3); }, "!joy 1\r"},
      {[](TSt_VantikPP& m) { m.SetJoystickMode(0); }, "!joy 0\r"},
      {[](TSt_VantikPP& m) { m.SetDigitalOutput(3, true); }, "!digout 3 1\r"},
      {[](TSt_VantikPP& m) { m.SetDigitalOutput(17, false); }, "!digoutext 17 0\r"},
      {[](TSt_VantikPP& m) { m.SetDigitalOutputs(0x8001); }, "!digout *1000000000000001\r"},
      {[](TSt_VantikPP& m) { m.SetDecelSingleAxis(2, 0.5); }, "!decel y 0.5000\r"},
      {[](TSt_VantikPP& m) { m.SetMotorType({1, 2, 3, 4}); }, "!motortype 1 2\r"},
      {[](TSt_VantikPP& m) { m.SetJoyVel({4, 5, 0, 0}); }, "!joyvel 4 5\r"},
      {[](TSt_VantikPP& m) { m.SetDelay(5); }, ""},
      {[](TSt_VantikPP& m) { m.SetVelFac({2, 2, 2, 2}); }, ""},
      {[](TSt_VantikPP& m) { m.SetControllerCall(3); }, ""},
      {[](TSt_VantikPP& m) { m.SetCalibBackSpeed(3); }, ""},
  };
  // Each case clears the record first, so Joined() compares only that operation's writes. An empty
  // text means the call sends nothing on this model.
  for (const auto& c : cases) {
    r.port.written.clear();
    c.op(r.model);
    EXPECT_EQ(r.port.Joined(), c.text);
  }
  // SetVelFac was not sent, and GetVelFac reports 1 for each of the two configured axes and 0
  // beyond them.
  EXPECT_EQ(r.model.GetVelFac(), (TAxisVector{1, 1, 0, 0}));
  EXPECT_EQ(r.model.FormatPosition(1234.56789), "1234.5679");
  EXPECT_EQ(r.model.FormatPosition(12), "12");
}

TEST(StVantikPP, ExtendedSpeedsAlsoSetCalibrationSpeedsAndDeceleration) {
  Rig<TSt_VantikPP> r(2);
  // With the old command set, ExtendedSpeeds is on. Each velocity is then followed by its
  // calibration counterpart, and each acceleration by deceleration and calibration acceleration
  // with the same values.
  r.model.UseOldCommandset(true);
  EXPECT_TRUE(r.model.ExtendedSpeeds);
  r.model.SetVel({10, 20, 0, 0});
  r.model.SetAccelSingleAxis(2, 7);
  r.model.SetAccel({1, 2, 0, 0});
  EXPECT_EQ(r.port.Joined(),
            "!vel 10 20\r!calibrmvel 10 20\r"
            "!accel y 7\r!decel y 7\r!calibrmaccel y 7\r"
            "!accel 1 2\r!decel 1 2\r!calibrmaccel 1 2\r");
}

TEST(StVantikPP, RepliesOfGearPowerJoystickAndLimits) {
  Rig<TSt_VantikPP> r(3);
  // Replies are consumed in the order they are queued. GetGear reads numerators, then
  // denominators, and divides per axis, so 150/100 and 300/200 both give 1.5.
  r.port.Reply("150 300 0");
  r.port.Reply("100 200 0");
  EXPECT_EQ(r.model.GetGear(), (TAxisVector{1.5, 1.5, 0, 0})) << "zero denominator gives 0";
  // The power amplifier reads false here because axis 2 reports 0, and true once all three
  // configured axes report 1.
  r.port.Reply("1 0 1 0");  // the fourth axis does not exist
  EXPECT_FALSE(r.model.GetPowerAmplifier());
  r.port.Reply("1 1 1 0");
  EXPECT_TRUE(r.model.GetPowerAmplifier());
  r.port.Reply("0 0 0 1");
  EXPECT_FALSE(r.model.GetEncoderPosition());
  // Both results are bit masks over the axes; in each case axes 1 and 3 yield 5.
  r.port.Reply("2 0 M");
  EXPECT_EQ(r.model.GetJoystickAxes(), 5);
  r.port.Reply("1 2 1");
  EXPECT_EQ(r.model.GetSwChange(), 5);

  double lo = 11, hi = 22;
  // A "-.-" reply makes GetLimit return 4032 and leave lo and hi untouched.
  r.port.Reply("-.- -.-");
  EXPECT_EQ(r.model.GetLimit(1, lo, hi), 4032);
  EXPECT_EQ(lo, 11);
  EXPECT_EQ(hi, 22);
  // A usable reply is parsed with a comma as decimal separator, both bounds are set, and 0 is
  // returned. The query names the axis by its letter.
  r.port.Reply("-5,5 100");
  EXPECT_EQ(r.model.GetLimit(2, lo, hi), 0);
  EXPECT_EQ(lo, -5.5);
  EXPECT_EQ(hi, 100);
  EXPECT_EQ(r.port.written.back(), "?lim y\r");
}

TEST(StVantikPP, ConnectSequenceAndMaxAxes) {
  Rig<TSt_VantikPP> r(0);
  // SetAxisCount on a model with no axes writes "!errorchannel 0", then the version query that
  // consumes this reply, then "!autostatus 1".
  r.port.Reply("PP-Info 1.0");
  r.model.SetAxisCount(3);
  EXPECT_EQ(r.port.Joined(), "!errorchannel 0\r?iver\r!autostatus 1\r");
  EXPECT_EQ(r.model.AxisCount, 3);
  r.port.written.clear();
  r.port.Reply("2");
  // ConfigMaxAxes writes the count and reads it back, and AxisCount takes the new value only when
  // the read-back matches.
  r.model.ConfigMaxAxes(2);
  EXPECT_EQ(r.port.Joined(), "!configmaxaxis 2\r?configmaxaxis\r");
  EXPECT_EQ(r.model.AxisCount, 2);
  r.port.Reply("3");
  r.model.ConfigMaxAxes(4);
  EXPECT_EQ(r.model.AxisCount, 2) << "unconfirmed count is not taken";
}

TEST(StVantikPP, MaskedMovesWriteStarsAndKeepLastPosOfRestingAxes) {
  Rig<TSt_VantikPP> r(3);
  r.model.LastPos = {1, 2, 3, 0};
  r.port.Reply("@@@.");
  // A 0 flag writes "*", so that axis keeps its place. LastPos changes only for the moved axes.
  // The fourth flag is ignored with three configured axes. The waiting move first sets autostatus
  // to 1 and arms one status capture.
  r.model.MoveAbsMasked({10, 20, 30, 0}, true, {1, 0, 1, 1});
  EXPECT_EQ(r.port.Joined(), "!autostatus 1\r!moa 10 * 30\r");
  EXPECT_EQ(r.port.arms, 1);
  EXPECT_EQ(r.model.LastPos, (TAxisVector{10, 2, 30, 0}));
  r.port.written.clear();
  r.model.MoveRelMasked({5, 5, 5, 5}, false, {0, 1, 0, 0});
  EXPECT_EQ(r.port.Joined(), "!autostatus 0\r!mor * 5 *\r");
  EXPECT_EQ(r.model.LastPos, (TAxisVector{10, 7, 30, 0}));
  r.port.written.clear();
  r.model.MoveAbsMasked({1, 1, 1, 1}, true, {0, 0, 0, 1});
  EXPECT_TRUE(r.port.written.empty()) << "only an axis that does not exist: nothing to move";

  // A stop letter on axis 2 in the status line after the move raises EVKCmdError, as S does in
  // CheckAxisStatus.
  r.port.Reply("@S@.");
  r.port.Reply("0");
  EXPECT_THROW(r.model.MoveRelMasked({1, 1, 1, 0}, true, {1, 1, 1, 0}), EVKCmdError);
}

// ---------------------------------------------------------------------------
// Ethernet controller

TEST(StVantikEE, FloatTextsAndNoAutostatusCommand) {
  // ParseEEFloat accepts a comma decimal and surrounding blanks or a carriage return. It returns
  // -1 for text it cannot read instead of throwing.
  EXPECT_EQ(TSt_VantikEE::ParseEEFloat("12,5"), 12.5);
  EXPECT_EQ(TSt_VantikEE::ParseEEFloat("abc"), -1.0);
  EXPECT_EQ(TSt_VantikEE::ParseEEFloat(" -3.25\r"), -3.25);
  Rig<EEOverEthernet> r(2);
  r.model.SetAutoStatus(1);
  EXPECT_EQ(r.model.GetAutoStatus(), 1);
  EXPECT_TRUE(r.port.written.empty());
}

TEST(StVantikEE, MovesNameEveryAxisAndArmTheStatusCapture) {
  Rig<EEOverEthernet> r(3);
  // Over Ethernet every configured axis is named in a move, with "*" for unmoved ones. Even a move
  // without waiting arms the status capture, and it writes with flag false.
  r.model.MoveAbsSingleAxis(2, 7.5, false);
  EXPECT_EQ(r.port.Joined(), "!moa * 7.5 *\r");
  EXPECT_EQ(r.port.arms, 1);
  EXPECT_EQ(r.port.writeFlags.back(), false);
  r.port.written.clear();
  r.port.Reply("@@@.");
  // The fourth value is dropped with three axes. LastPos adds the move to the 7.5 stored for axis
  // 2, giving 9.5. The status line is read with MoveTimeout.
  r.model.MoveRel({1, 2, 3, 4}, true);
  EXPECT_EQ(r.port.Joined(), "!mor 1 2 3\r");
  EXPECT_EQ(r.port.events.back(), "status");
  EXPECT_EQ(r.port.readTimeouts.back(), r.model.MoveTimeout);
  EXPECT_EQ(r.model.LastPos, (TAxisVector{1, 9.5, 3, 0}));
  r.port.written.clear();
  r.port.Reply("@S@.");
  r.port.Reply("0");
  EXPECT_THROW(r.model.MoveAbs({0, 0, 0, 0}, true), EVKCmdError);
}

TEST(StVantikEE, AMoveThatIsNotWrittenIsReportedAndLastPosStays) {
  // The model is built by hand because the failing transport is not a Rig port. A failed write
  // must raise EWriteIFACE before LastPos or the status capture changes.
  FailingWrites port;
  TSt_VantikEE model;
  model.Transport = &port;
  model.AxisCount = 2;
  model.LastPos = {1, 2, 0, 0};
  EXPECT_THROW(model.MoveAbs({5, 6, 0, 0}, true), EWriteIFACE);
  EXPECT_EQ(model.LastPos, (TAxisVector{1, 2, 0, 0}));
  EXPECT_FALSE(port.StatusCapture.Get()) << "no status line is awaited for a move never sent";
  EXPECT_TRUE(port.events.empty() || port.events.back().rfind("w:", 0) == 0);
}

TEST(StVantikEE, QueriesOverTheEthernetTransport) {
  Rig<EEOverEthernet> r(3);
  // Unreadable words become -1 through ParseEEFloat, and axes past the configured count stay 0.
  r.port.Reply("1,5 2 abc");
  EXPECT_EQ(r.model.QueryFloatVector("vel"), (TAxisVector{1.5, 2, -1, 0}));
  r.port.Reply("2,25");
  EXPECT_EQ(r.model.QueryFloat("bpztf"), 2.25);
  r.port.Reply("$3FF0000000000000");
  EXPECT_EQ(r.model.QueryRaw64("oszitriglevel"), 1.0);
  // Tabs and runs of blanks both separate position words, and GetPos stores what it read into
  // LastPos.
  r.port.Reply("10\t20  30 40");
  EXPECT_EQ(r.model.GetPos(), (TAxisVector{10, 20, 30, 40}));
  EXPECT_EQ(r.model.LastPos, (TAxisVector{10, 20, 30, 40}));
  EXPECT_EQ(r.port.written.back(), "?pos\r");
}

TEST(StVantikEE, AFailedQueryIsReportedNotTakenAsZeros) {
  // With no reply queued, each query raises EReadIFACE rather than yielding zeros. A position
  // reply with an unparsable word raises EConvertError. In both cases LastPos keeps its earlier
  // value.
  Rig<EEOverEthernet> r(2);
  r.model.LastPos = {3, 4, 0, 0};
  EXPECT_THROW(r.model.QueryFloatVector("vel"), EReadIFACE);
  EXPECT_THROW(r.model.QueryFloat("bpztf"), EReadIFACE);
  EXPECT_THROW(r.model.QueryRaw64("oszitriglevel"), EReadIFACE);
  EXPECT_THROW(r.model.GetPos(), EReadIFACE);
  EXPECT_EQ(r.model.LastPos, (TAxisVector{3, 4, 0, 0}));
  r.port.Reply("12 x7");
  EXPECT_THROW(r.model.GetPos(), EConvertError) << "an unusable position never reaches LastPos";
  EXPECT_EQ(r.model.LastPos, (TAxisVector{3, 4, 0, 0}));
}

TEST(StVantikEE, MoveRelShortPollsUntilNoAxisMovesAndIsBounded) {
  Rig<EEOverEthernet> r(2);
  // MoveRelShort writes "m", reads one reply, then polls ?statusaxis until no axis shows M. Here
  // that takes three polls: "MM.", "@M." and "@@.".
  r.port.Reply("ok");
  r.port.Reply("MM.");
  r.port.Reply("@M.");
  r.port.Reply("@@.");
  r.model.MoveRelShort();
  EXPECT_EQ(r.port.Joined(), "m\r?statusaxis\r?statusaxis\r?statusaxis\r");

  r.port.written.clear();
  // With MoveTimeout 0, polling ends in EReadIFACE while the axes still report M.
  r.model.MoveTimeout = 0;
  r.port.Reply("ok");
  for (int i = 0; i < 5; ++i) r.port.Reply("MM.");
  EXPECT_THROW(r.model.MoveRelShort(), EReadIFACE);

  r.port.replies.clear();
  r.port.Reply("ok");
  // A status letter such as T ends the poll with EVKCmdError instead of another poll.
  r.port.Reply("@T.");
  EXPECT_THROW(r.model.MoveRelShort(), EVKCmdError);
}

TEST(StVantikEE, CalibrationReadsOneStatusLine) {
  Rig<EEOverEthernet> r(3);
  // Calibrating axis 2 writes the single-axis command, arms the capture and reads one status line.
  // The A on axis 2 confirms the calibration.
  r.port.Reply("@A@.");
  r.model.CalibrateEx(2);
  EXPECT_EQ(r.port.Joined(), "!cal y\r");
  EXPECT_EQ(r.port.arms, 1);
  EXPECT_EQ(r.port.events.back(), "status");

  r.port.written.clear();
  // RMeasureEx(5) first reads the active axes. It narrows them to axes 1 and 3 for "!rm", then
  // writes back the "1 1 1" it read.
  r.port.Reply("1 1 1");       // ?axis
  r.port.Reply("D@D.");
  r.model.RMeasureEx(5);
  EXPECT_EQ(r.port.Joined(), "?axis\r!axis 1 0 1\r!rm\r!axis 1 1 1\r");

  r.port.written.clear();
  r.port.Reply("@@@.");
  // A status line with no A is not taken as a finished calibration. It raises EReadIFACE, and the
  // error text includes the line.
  try {
    r.model.CalibrateEx(1);
    FAIL() << "unconfirmed calibration must fail";
  } catch (const EReadIFACE& e) {
    EXPECT_EQ(std::string(e.what()), "No calibration message AnsiString: @@@.!!");
  }
}

// ---------------------------------------------------------------------------
// "U" protocol

namespace {
// Builds a command of the "U" protocol: the letter U, one code character, the argument and a
// carriage return.
std::string U(char code, const std::string& arg) { return std::string("U") + code + arg + "\r"; }
}  // namespace

TEST(StNdr, CommandTexts) {
  Rig<Tst_ndr> r(3);
  // SetDistance sends axis 1's value 1 as 20000, that is 1 × 10000 × AxisFactor 2. Axes 2 and 3
  // use factor 1, and the fourth axis is not sent with three configured.
  r.model.AxisFactor = {2, 1, 1, 1};
  // Velocity is sent times 10 (12.34 gives 123) and acceleration times 100 (0.5 gives 50).
  // StopAxes writes a bare "a" with no prefix or carriage return. Joystick mode 3 writes nothing.
  const struct {
    std::function<void(Tst_ndr&)> op;
    std::string text;
  } cases[] = {
      {[](Tst_ndr& m) { m.StopAxes(); }, "a"},
      {[](Tst_ndr& m) { m.SetActiveAxes(5); }, U(0x0B, "5")},
      {[](Tst_ndr& m) { m.SetVel({12.34, 0, 0, 0}); }, U(0x09, "123")},
      {[](Tst_ndr& m) { m.SetVelSingleAxis(2, 3); }, U(0x09, "30")},
      {[](Tst_ndr& m) { m.SetAccel({0.5, 9, 9, 9}); }, U(0x08, "50")},
      {[](Tst_ndr& m) { m.SetReduction({0.57, 0, 0, 0}); }, U(0x0A, "5")},
      {[](Tst_ndr& m) { m.SetReduction({3, 0, 0, 0}); }, U(0x0A, "10")},
      {[](Tst_ndr& m) { m.SetDelay(7); }, U(0x0C, "7")},
      {[](Tst_ndr& m) { m.InitResolution(0); }, U(0x19, "1")},
      {[](Tst_ndr& m) { m.InitResolution(4); }, U(0x19, "10000")},
      {[](Tst_ndr& m) { m.InitResolution(9); }, U(0x19, "10")},
      {[](Tst_ndr& m) { m.SetJoystickMode(1); }, "U\x07s\rUP\r"},
      {[](Tst_ndr& m) { m.SetJoystickMode(4); }, "U\x07j\rUP\r"},
      {[](Tst_ndr& m) { m.SetJoystickMode(3); }, ""},
      {[](Tst_ndr& m) { m.SetDistance({1, 2, 3, 4}); },
       U(0, "20000") + U(1, "20000") + U(2, "30000") + "U\x07w\r"},
  };
  for (const auto& c : cases) {
    r.port.written.clear();
    c.op(r.model);
    EXPECT_EQ(r.port.Joined(), c.text);
  }
  EXPECT_EQ(r.model.ControlKind, 1);
}

TEST(StNdr, PitchMovesAndPositions) {
  Rig<Tst_ndr> r(2);
  // Each configured axis's pitch goes out times 10000 under its own code.
  r.model.SetPitch({2, 0.5, 1, 1});
  EXPECT_EQ(r.port.Joined(), U(0x0D, "20000") + U(0x0E, "5000"));

  r.port.written.clear();
  r.port.Reply("@@.");
  // Each target goes out times 10000 under axis codes 0 and 1, followed by the start command
  // ending in r and then "UP". The status line is awaited with MoveTimeout.
  r.model.MoveAbs({1.5, -2, 0, 0}, true);
  EXPECT_EQ(r.port.Joined(), std::string("U\0", 2) + "15000\r" + U(1, "-20000") + "U\x07r\rUP\r");
  EXPECT_EQ(r.port.readTimeouts.back(), r.model.MoveTimeout);

  r.port.written.clear();
  // With SpeedPoti set, relative moves start with g and absolute ones with e, where the absolute
  // move above used r.
  r.model.SpeedPoti = true;
  r.model.MoveRel({1, 1, 0, 0}, false);
  EXPECT_EQ(r.port.written.back(), "U\x07g\rUP\r");
  r.model.MoveAbs({1, 1, 0, 0}, false);
  EXPECT_EQ(r.port.written.back(), "U\x07" "e\rUP\r");

  r.port.written.clear();
  r.port.Reply("ok");
  // SetPos writes positions the way MoveAbs does but ends with p. Its one reply is read with
  // timeout 500.
  r.model.SetPos({1, 2, 0, 0});
  EXPECT_EQ(r.port.Joined(), std::string("U\0", 2) + "10000\r" + U(1, "20000") + "U\x07p\rUP\r");
  EXPECT_EQ(r.port.readTimeouts.back(), 500);

  r.port.written.clear();
  r.model.AxisFactor = {2, 1, 1, 1};
  // Positions are read one axis at a time with Ux and Uy and divided by 10000 and by AxisFactor,
  // so 30000 with factor 2 gives 1.5. A trailing carriage return does not matter.
  r.port.Reply("30000\r");
  r.port.Reply("-12345");
  EXPECT_EQ(r.model.GetPos(), (TAxisVector{1.5, -1.2345, 0, 0}));
  EXPECT_EQ(r.port.Joined(), "Ux\rUy\r");
  // A reply that is not a number raises std::runtime_error that quotes it.
  r.port.Reply("E12");
  try {
    r.model.GetPosSingleAxis(1);
    FAIL() << "unusable position reply";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Readpos failed! :\"E12\"");
  }
}

TEST(StNdr, QueriesWithTheirTimeOuts) {
  Rig<Tst_ndr> r(2);
  // Each query uses its own read timeout: 500 for status, 2000 for the version (its carriage
  // return trimmed) and 120000 for calibration. Joystick off writes a bare "j" and waits 1000.
  r.port.Reply("@@.");
  EXPECT_EQ(r.model.GetStatus(), "@@.");
  EXPECT_EQ(r.port.written.back(), "UF\r");
  EXPECT_EQ(r.port.readTimeouts.back(), 500);
  r.port.Reply("3");
  EXPECT_EQ(r.model.GetActiveAxes(), 3);
  EXPECT_EQ(r.port.written.back(), "UK\r");
  r.port.Reply("x");
  EXPECT_THROW(r.model.GetActiveAxes(), EConvertError);
  r.port.Reply("NDR 1.0\r");
  EXPECT_EQ(r.model.GetVersionStr(), "NDR 1.0");
  EXPECT_EQ(r.port.readTimeouts.back(), 2000);
  r.port.Reply("A");
  r.model.Calibrate(true);
  EXPECT_EQ(r.port.written.back(), "U\x07" "c\rUP\r");
  EXPECT_EQ(r.port.readTimeouts.back(), 120000);
  r.port.Reply("D");
  r.model.RMeasure(false);
  EXPECT_EQ(r.port.written.back(), "U\x07l\rUP\r");
  r.port.Reply("x");
  // MoveRelShort writes only "UP" and does not throw on a reply of "x".
  r.model.MoveRelShort();
  EXPECT_EQ(r.port.written.back(), "UP\r");
  r.port.Reply("0");
  r.model.SetJoystickMode(0);
  EXPECT_EQ(r.port.written.back(), "j\r");
  EXPECT_EQ(r.port.readTimeouts.back(), 1000);
}

TEST(StVantikU, CommandTextsOfTheOlderMainFamily) {
  Rig<Tst_VANTIK> r(3);
  // The older family keeps the same framing. Axis values go out times 10000, and the fourth is
  // dropped with three axes. SetTVRMode writes one command per configured axis, with the flag and
  // the axis letter. SetSnapshotPar sends only its first flag.
  const struct {
    std::function<void(Tst_VANTIK&)> op;
    std::string text;
  } cases[] = {
      {[](Tst_VANTIK& m) { m.SoftwareReset(); }, "Un\r"},
      {[](Tst_VANTIK& m) { m.SetSwitchPolarity3({1, 2, 4, 0}); }, U(0x18, "273")},
      {[](Tst_VANTIK& m) { m.SetSwitchActive3({7, 0, 0, 0}); }, "U/7\r"},
      {[](Tst_VANTIK& m) { m.SetEncoderPeriod({1, 2, 3, 4}); },
       U(0x1B, "10000") + U(0x1C, "20000") + U(0x1D, "30000")},
      {[](Tst_VANTIK& m) { m.SetOldParameterA(4); }, "U(4\r"},
      {[](Tst_VANTIK& m) { m.SetOldParameterB(5); }, "U)5\r"},
      {[](Tst_VANTIK& m) { m.SetTrigger(true); }, "U\x07t\rUP\r"},
      {[](Tst_VANTIK& m) { m.SetTrigger(false); }, "U#0\r"},
      {[](Tst_VANTIK& m) { m.SetSnapshotPar(true, false); }, "U\x07" "f1\r"},
      {[](Tst_VANTIK& m) { m.SetSnapshotPar(false, true); }, "U\x07" "f0\r"},
      {[](Tst_VANTIK& m) { m.SetDigitalOutputs(5); }, "U35\r"},
      {[](Tst_VANTIK& m) { m.SetDigitalOutput(1, true); }, "U37\r"},
      {[](Tst_VANTIK& m) { m.SetDigitalOutput(0, false); }, "U36\r"},
      {[](Tst_VANTIK& m) { m.SetOldOutputMode(0, 3); }, "U53\r"},
      {[](Tst_VANTIK& m) { m.SetOldOutputMode(1, 3); }, "U63\r"},
      {[](Tst_VANTIK& m) { m.SetTVRMode({1, 0, 1, 1}); }, "U\x07" "d1x\rU\x07" "d0y\rU\x07" "d1z\r"},
  };
  for (const auto& c : cases) {
    r.port.written.clear();
    c.op(r.model);
    EXPECT_EQ(r.port.Joined(), c.text);
  }
  // Each query writes its command, with the input number in GetAnalogInput's, and returns the
  // integer reply.
  r.port.Reply("12");
  EXPECT_EQ(r.model.GetDigitalInputs(), 12);
  EXPECT_EQ(r.port.written.back(), "Ut\r");
  r.port.Reply("3");
  EXPECT_EQ(r.model.GetAnalogInput(2), 3);
  EXPECT_EQ(r.port.written.back(), "Uu2\r");
  r.port.Reply("7");
  EXPECT_EQ(r.model.GetSnapshotCount(), 7);
  EXPECT_EQ(r.port.written.back(), "UZ\r");
  r.port.Reply("5");
  EXPECT_EQ(r.model.GetEncoderMask(), 5);
  EXPECT_EQ(r.port.written.back(), "Ug\r");
}

TEST(StVantikU, VariantsAndServoParameters) {
  EXPECT_EQ(Tst_VANTIK().ControlKind, 2);
  EXPECT_EQ(Tst_FERRO().ControlKind, 4);
  EXPECT_EQ(Tst_VANTIKPC().ControlKind, 3);
  EXPECT_EQ(Tst_VantikServo().ControlKind, 5);

  Rig<Tst_VantikServo> r(3);
  r.port.Reply("ok");
  // SetServoParameter writes ks, the name, the axis letter and the value as one command.
  // GetServoParameter writes kg with the name and letter and reads with timeout 1000.
  r.model.SetServoParameter(2, "kp", 150);
  EXPECT_EQ(r.port.written.back(), "U\x07kskpy150\r");
  r.port.Reply("42");
  EXPECT_EQ(r.model.GetServoParameter(3, "ki"), 42);
  EXPECT_EQ(r.port.written.back(), "U\x07kgkiz\r");
  EXPECT_EQ(r.port.readTimeouts.back(), 1000);
  r.port.written.clear();
  // The check happens before anything is written, so the transport record stays empty.
  EXPECT_THROW(r.model.SetServoParameter(1, "kp\rUn", 1), std::invalid_argument);
  EXPECT_TRUE(r.port.written.empty()) << "a name that would smuggle in a command is refused";
}
