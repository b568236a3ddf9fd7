// Keyword-protocol command set against a scripted transport.
#include "models/st_VantikIPR.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "models/ControlPars.h"
#include "models/FakeTransport.h"

using namespace ortax;
using ortax::test::FakeTransport;

namespace {

// This fixture leaves AutoStatusCache at its default, so only commands that check it write
// autostatus lines.
struct IPR : ::testing::Test {
  Tst_VantikIPR m;
  FakeTransport t;
  void SetUp() override {
    m.Transport = &t;
    m.AxisCount = 4;
    m.TvrAxisCount = 2;
  }
};

struct CommandCase {
  const char* name;
  int axes;
  std::function<void(Tst_VantikIPR&)> call;
  const char* expected;  // all lines written, joined
};

}  // namespace

TEST_F(IPR, CommandTexts) {
  // Vector commands write AxisCount values, TVR ones TvrAxisCount. SetVel rounds to one decimal
  // (0.26→"0.3"), SetAccel to four (123.456789→"123.4568"), TVR values to three. Bit masks go
  // lowest bit first: 5 with three axes is "1 0 1". Per-axis switch commands split each value into
  // three bits: 5→"1 0 1", 2→"0 1 0". Digital outputs write 16 characters, bit 0 first. Output 17
  // becomes "!edigout 1 1" and output 15 "!digout 15 0". Polarity true writes 0. The oscilloscope
  // level is written as "$" plus the hex bit pattern of the double: 1.0 and −2.0 give the texts
  // shown.
  const CommandCase cases[] = {
      {"SetVel 3 axes", 3, [](auto& m) { m.SetVel({10, 2.5, 3, 0}); }, "!vel 10 2.5 3\r"},
      {"SetVel rounds to 1 decimal", 2, [](auto& m) { m.SetVel({0.26, 1234.56, 0, 0}); },
       "!vel 0.3 1234.6\r"},
      {"SetAccel", 4, [](auto& m) { m.SetAccel({1, 123.456789, 0.1, 0}); },
       "!accel 1 123.4568 0.1 0\r"},
      {"SetGear 1 axis", 1, [](auto& m) { m.SetGear({2, 3, 4, 5}); }, "!gear 2\r"},
      {"SetMotorCurrent", 2, [](auto& m) { m.SetMotorCurrent({1.5, 2, 0, 0}); }, "!cur 1.5 2\r"},
      {"SetControllerFactor", 2, [](auto& m) { m.SetControllerFactor({1, 2, 0, 0}); },
       "!ctrf 1 2\r"},
      {"SetAxisDirection", 3, [](auto& m) { m.SetAxisDirection({1, 0, -1, 1}); },
       "!axisdir 1 0 -1\r"},
      {"SetCurrentDelay", 2, [](auto& m) { m.SetCurrentDelay({5, 6, 7, 8}); }, "!curdelay 5 6\r"},
      {"SetVelTVRO 2 tvr axes", 4, [](auto& m) { m.SetVelTVRO({12.34567, 2, 3, 4}); },
       "!tvrov 12.346 2\r"},
      {"SetTVROutMode", 4, [](auto& m) { m.SetTVROutMode({1, 2, 3, 4}); }, "!tvrout 1 2\r"},
      {"SetTVROutPitch", 4, [](auto& m) { m.SetTVROutPitch({1, 2, 3, 4}); }, "!tvropitch 1 2\r"},
      {"SetActiveAxes", 3, [](auto& m) { m.SetActiveAxes(5); }, "!axis 1 0 1\r"},
      {"SetAutoLimitAfterCalibRM", 2, [](auto& m) { m.SetAutoLimitAfterCalibRM(2); },
       "!nosetlimit 0 1\r"},
      {"SetEncoderActive", 4, [](auto& m) { m.SetEncoderActive(9); }, "!encmask 1 0 0 1\r"},
      {"SetEncoderMask", 3, [](auto& m) { m.SetEncoderMask(6); }, "!enc 0 1 1\r"},
      {"SetDelay", 4, [](auto& m) { m.SetDelay(-3); }, "!delay -3\r"},
      {"SetXYAxisComp", 4, [](auto& m) { m.SetXYAxisComp(1); }, "!xycomp 1\r"},
      {"SetOsziPrescale", 4, [](auto& m) { m.SetOsziPrescale(8); }, "!osziprescale 8\r"},
      {"SetSnapshot", 4, [](auto& m) { m.SetSnapshot(true); }, "!sns 1\r"},
      {"SetStopPolarity", 4, [](auto& m) { m.SetStopPolarity(false); }, "!stoppol 0\r"},
      {"SetTrigger", 4, [](auto& m) { m.SetTrigger(true); }, "!trig 1\r"},
      {"SetCtrFastMoveOn", 4, [](auto& m) { m.SetCtrFastMoveOn(); }, "!ctrfm 1\r"},
      {"SetVelSingleAxis", 4, [](auto& m) { m.SetVelSingleAxis(2, 12.5); }, "!vel y 12.5\r"},
      {"SetAccelSingleAxisTVRO", 4, [](auto& m) { m.SetAccelSingleAxisTVRO(4, 1234.56789); },
       "!tvroa a 1234.568\r"},
      {"SetLimitControl", 4, [](auto& m) { m.SetLimitControl(3, true); }, "!limctr z 1\r"},
      {"SetLimit", 4, [](auto& m) { m.SetLimit(1, -1.5, 100); }, "!lim x -1.5 100\r"},
      {"ClearPos", 3, [](auto& m) { m.ClearPos(0xF); },
       "!clearpos x\r!clearpos y\r!clearpos z\r"},
      {"ClearEncoder", 4, [](auto& m) { m.ClearEncoder(4); }, "!clearhwcount a\r"},
      {"ClearCtrFastMoveCounter", 2, [](auto& m) { m.ClearCtrFastMoveCounter(); },
       "!ctrfmc x 0\r!ctrfmc y 0\r"},
      {"SetEncoderPeriod", 2, [](auto& m) { m.SetEncoderPeriod({0.02, 1, 2, 3}); },
       "!encperiod x 0.02\r!encperiod y 1\r"},
      {"SetSwitchActive 2 axes", 2, [](auto& m) { m.SetSwitchActive({5, 2, 7, 7}); },
       "!swact x 1 0 1\r!swact y 0 1 0\r"},
      {"SetSwitchPolarity 4 axes", 4, [](auto& m) { m.SetSwitchPolarity({1, 2, 4, 7}); },
       "!swpol x 1 0 0\r!swpol y 0 1 0\r!swpol z 0 0 1\r!swpol a 1 1 1\r"},
      {"SetSwitchActive3", 4, [](auto& m) { m.SetSwitchActive3({7, 0, 1, 7}); },
       "!swact x 1 1 1\r!swact y 0 0 0\r!swact z 1 0 0\r"},
      {"SetTVRInPulse +", 4, [](auto& m) { m.SetTVRInPulse(1, true); }, "px\r"},
      {"SetTVRInPulse -", 4, [](auto& m) { m.SetTVRInPulse(3, false); }, "nz\r"},
      {"SetDigitalOutputs", 4, [](auto& m) { m.SetDigitalOutputs(0x0001); },
       "!digout 1000000000000000\r"},
      {"SetDigitalOutputsE", 4, [](auto& m) { m.SetDigitalOutputsE(0x8002); },
       "!edigout 0100000000000001\r"},
      {"SetDigitalOutput 17", 4, [](auto& m) { m.SetDigitalOutput(17, true); },
       "!edigout 1 1\r"},
      {"SetDigitalOutput 15", 4, [](auto& m) { m.SetDigitalOutput(15, false); },
       "!digout 15 0\r"},
      {"SetDigIO_Off", 4, [](auto& m) { m.SetDigIO_Off(3); }, "!digfkt 3 0\r"},
      {"SetDigIO_EmergencyStop ext", 4, [](auto& m) { m.SetDigIO_EmergencyStop(20); },
       "!edigfkt 4 1\r"},
      {"SetDigIO_Polarity true", 4, [](auto& m) { m.SetDigIO_Polarity(1, true); },
       "!digfkt 1 0 0\r"},
      {"SetDigIO_Polarity false", 4, [](auto& m) { m.SetDigIO_Polarity(1, false); },
       "!digfkt 1 0 1\r"},
      {"SetDigIO_Distance", 4, [](auto& m) { m.SetDigIO_Distance(2, true, 1.5, 2); },
       "!digfkt 2 3 1.5 y\r"},
      {"SetAnalogOutput", 4, [](auto& m) { m.SetAnalogOutput(1, 512); }, "!anaout c 1 512\r"},
      {"SetSnapshotPar", 4, [](auto& m) { m.SetSnapshotPar(true, false); },
       "!snsl 1\r!snsm 0\r"},
      {"SetTriggerPar", 4, [](auto& m) { m.SetTriggerPar(2, 1, 5, 0.5); },
       "!triga y\r!trigm 1\r!trigs 5\r!trigd 0.5\r"},
      {"SetBPZTrackballFactor", 4, [](auto& m) { m.SetBPZTrackballFactor(0.25); },
       "!bpztf 0.25\r"},
      {"SetBPZJoyspeed", 4, [](auto& m) { m.SetBPZJoyspeed(2, 10); }, "!joyspeed 2 10\r"},
      {"SetVLevel 1", 4, [](auto& m) { m.SetVLevel(1, {1.5, 2, 0, 0}); },
       "!vlevel 1 1.5\r!vlevel 2 2\r"},
      {"SetVLevel 4", 4, [](auto& m) { m.SetVLevel(4, {3, 2, 0, 0}); }, "!vlevel 7 3\r"},
      {"SetOsziTrigMode", 4, [](auto& m) { m.SetOsziTrigMode(2, 3); }, "!oszitrigmode 2 3\r"},
      {"OsziReset/On/Off", 4,
       [](auto& m) {
         m.OsziReset();
         m.SetOsziOn();
         m.SetOsziOff();
       },
       "!oszireset\r!oszienable 1\r!oszienable 0\r"},
      {"SetOsziChanelSignal", 4, [](auto& m) { m.SetOsziChanelSignal(1, 12, 3); },
       "!oszichansigsel 1 12 z\r"},
      {"SetOsziTriggerLevel", 4, [](auto& m) { m.SetOsziTriggerLevel(1.0); },
       "!oszitriglevel $3FF0000000000000\r"},
      {"SetOsziTriggerLevel negative", 4, [](auto& m) { m.SetOsziTriggerLevel(-2.0); },
       "!oszitriglevel $C000000000000000\r"},
      {"SetSpeedPoti", 4, [](auto& m) { m.SetSpeedPoti(true); }, "!pot 1\r"},
      {"SoftwareReset", 4, [](auto& m) { m.SoftwareReset(); }, "reset\r"},
  };
  // One model serves every row; only the written lines and AxisCount are reset per row. Every line
  // must end in CR and hold no LF.
  for (const auto& c : cases) {
    t.written.clear();
    m.AxisCount = static_cast<uint8_t>(c.axes);
    c.call(m);
    EXPECT_EQ(t.Joined(), c.expected) << c.name;
    for (const auto& line : t.written) {
      EXPECT_EQ(line.back(), '\r') << c.name;
      EXPECT_EQ(line.find('\n'), std::string::npos) << c.name;
    }
  }
}

// Axis numbers 0, 5, −1 and 1000, with four axes, make every single-axis setter write nothing.
// GetLimit returns 0 and zeroes both outputs, which start at 7. GetLimitControl is false and both
// conversions give 0.
TEST_F(IPR, InvalidAxisNumbersSendNothingAndGiveDefaults) {
  for (int axis : {0, 5, -1, 1000}) {
    t.written.clear();
    m.SetVelSingleAxis(axis, 1);
    m.SetAccelSingleAxis(axis, 1);
    m.SetVelFacSingleAxis(axis, 1);
    m.SetVelSingleAxisTVRO(axis, 1);
    m.SetAccelSingleAxisTVRO(axis, 1);
    m.SetLimit(axis, 1, 2);
    m.SetLimitControl(axis, true);
    m.ClearEncoder(axis);
    m.SetTVRInPulse(axis, true);
    m.SetTriggerPar(axis, 1, 1, 1);
    m.SetDigIO_Distance(1, true, 1, axis);
    m.SetOsziChanelSignal(1, 1, axis);
    double lo = 7, hi = 7;
    EXPECT_EQ(m.GetLimit(axis, lo, hi), 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    EXPECT_FALSE(m.GetLimitControl(axis));
    EXPECT_EQ(m.ToController(axis, 5), 0);
    EXPECT_EQ(m.FromController(axis, 5), 0);
    EXPECT_TRUE(t.written.empty()) << axis;
  }
  m.SetDigitalOutput(-1, true);
  m.SetDigIO_Off(-2);
  EXPECT_TRUE(t.written.empty());
}

// Vector queries accept a comma as the decimal mark and fill missing words with 0. "?ctrs" replies
// use commas between values. Integer vectors read all four words, a bad word as 0.
TEST_F(IPR, QueriesAndTheirReplies) {
  m.AxisCount = 3;
  t.Reply("1,5 2 -3\r");
  EXPECT_EQ(m.GetVel(), (TAxisVector{1.5, 2, -3, 0}));
  t.Reply("1 2\r");  // missing words read as 0
  EXPECT_EQ(m.GetAccel(), (TAxisVector{1, 2, 0, 0}));
  t.Reply("1,5\r");
  EXPECT_EQ(m.GetBPZTrackballFactor(), 1.5);
  t.Reply("10,20,30");  // ctrs: commas separate the values
  EXPECT_EQ(m.GetControllerSteps(), (TAxisVector{10, 20, 30, 0}));
  t.Reply("1 x 3 4");  // integer vectors: bad words read as 0, all four words
  EXPECT_EQ(m.GetJoystickDir(), (TAxisIntVector{1, 0, 3, 4}));
  t.Reply("1 0 1 1");
  // Only the first three words count here: "1 0 1" sets bits 0 and 2, giving 5. GetEncoderActive
  // does the same: "0 1 1" gives 6.
  EXPECT_EQ(m.GetActiveAxes(), 5);  // only AxisCount words
  t.Reply(" 1 ");
  EXPECT_TRUE(m.GetSnapshot());
  t.Reply("2");
  EXPECT_FALSE(m.GetPowerAmplifier());
  t.Reply("0 1 1 1");
  EXPECT_EQ(m.GetEncoderActive(), 6);
  // The first word is read as a 16-character bit string, first character bit 0, so "1001…" is 0x9.
  // A following word is ignored.
  t.Reply("1001000000000000 extra");
  EXPECT_EQ(m.GetDigitalInputs(), 0x9);
  t.Reply("0110");
  EXPECT_EQ(m.GetSwitches(), 6);
  t.Reply("$3FF0000000000000");
  EXPECT_EQ(m.GetOsziTriggerLevel(), 1.0);
  EXPECT_EQ(t.written.back(), "?oszitriglevel\r");
  t.Reply("2 7");
  int32_t mode = 0, source = 0;
  m.GetOsziTrigMode(mode, source);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(source, 7);
  // GetTriggerPar writes four queries in order and takes one reply each. The axis letter "y"
  // becomes 2 and "0,5" becomes 0.5.
  t.Reply("y");
  t.Reply("1");
  t.Reply("5");
  t.Reply("0,5");
  int32_t axis = 0, tm = 0, ts = 0;
  double td = 0;
  m.GetTriggerPar(axis, tm, ts, td);
  EXPECT_EQ(axis, 2);
  EXPECT_EQ(tm, 1);
  EXPECT_EQ(ts, 5);
  EXPECT_EQ(td, 0.5);
  const std::string tail = "?triga\r?trigm\r?trigs\r?trigd\r";
  EXPECT_EQ(t.Joined().substr(t.Joined().size() - tail.size()), tail);
  EXPECT_TRUE(t.replies.empty());
}

// Version and serial queries wait 2000 ms and GetError and GetVel use ReadTimeout 700. VantikSave
// waits 20000 and writes "!save".
TEST_F(IPR, ReadTimeoutsOfQueries) {
  m.ReadTimeout = 700;
  const std::pair<std::function<void()>, int> cases[] = {
      {[&] { m.GetVersionStr(); }, 2000},   {[&] { m.GetVersionStrDet(); }, 2000},
      {[&] { m.GetVersionStrInfo(); }, 2000}, {[&] { m.GetSerialNr(); }, 2000},
      {[&] { m.GetError(); }, 700},         {[&] { m.GetVel(); }, 700},
      {[&] { m.VantikSave(); }, 20000},
  };
  for (const auto& c : cases) {
    t.Reply("0");
    c.first();
    EXPECT_EQ(t.readTimeouts.back(), c.second);
  }
  EXPECT_EQ(t.written.back(), "!save\r");
}

TEST_F(IPR, VersionTextsAreTrimmed) {
  t.Reply("  Vantik 1.23\r\n");
  EXPECT_EQ(m.GetVersionStr(), "Vantik 1.23");
  EXPECT_EQ(t.written.back(), "?ver\r");
}

// One "?swpol" query per axis. Each reply's words are bits of that axis's value: "1 0 1" is 5, and
// "0 1 x" is 2, the bad word reading as 0.
TEST_F(IPR, SwitchMasksFromReplyWords) {
  m.AxisCount = 2;
  t.Reply("1 0 1");
  t.Reply("0 1 x");
  EXPECT_EQ(m.GetSwitchPolarity(), (TAxisIntVector{5, 2, 0, 0}));
  EXPECT_EQ(t.Joined(), "?swpol x\r?swpol y\r");
}

TEST_F(IPR, LimitsAndLimitControl) {
  t.Reply("0");
  EXPECT_FALSE(m.GetLimitControl(2));
  EXPECT_EQ(t.written.back(), "?limctr y\r");
  m.AxisCount = 1;  // both limits are read whatever the axis count
  t.Reply("-5 250,5");
  double lo = 0, hi = 0;
  EXPECT_EQ(m.GetLimit(1, lo, hi), 0);
  EXPECT_EQ(t.written.back(), "?lim x\r");
  EXPECT_EQ(lo, -5);
  EXPECT_EQ(hi, 250.5);
}

// The channel argument picks a word, zero-based: channel 1 takes "12[z]", giving signal 12 and
// axis 3. A chosen word without "[" leaves both outputs as they were. An empty bracket gives axis
// 0. A non-number before "[" throws EConvertError and keeps signal unchanged.
TEST_F(IPR, OscilloscopeChannelSignal) {
  int32_t signal = -1, axis = -1;
  t.Reply("3[x] 12[z]");
  m.GetOsziChanelSignal(1, signal, axis);
  EXPECT_EQ(signal, 12);
  EXPECT_EQ(axis, 3);
  t.Reply("3[x] 12");  // no "[": both stay
  m.GetOsziChanelSignal(1, signal, axis);
  EXPECT_EQ(signal, 12);
  EXPECT_EQ(axis, 3);
  t.Reply("4[");  // no letter: axis 0
  m.GetOsziChanelSignal(0, signal, axis);
  EXPECT_EQ(signal, 4);
  EXPECT_EQ(axis, 0);
  t.Reply("x[y]");
  EXPECT_THROW(m.GetOsziChanelSignal(0, signal, axis), EConvertError);
  EXPECT_EQ(signal, 4);
}

// Code 1 is sent as 2. 9 and 6 pass through, but in the third row 0 and 5 are also sent as 2. A
// nonzero "?err" reply ("4") adds the single-value fallback "!dim 1". Dimension stores the sent
// values either way. GetDimensions reads a bad word as 0 and stores the result.
TEST_F(IPR, DimensionsAndFallbackToTheSingleValueForm) {
  struct Case {
    TAxisIntVector codes;
    const char* err;
    const char* expected;
    std::array<uint8_t, 4> stored;
  } cases[] = {
      {{1, 1, 1, 1}, "0", "!dim 2 2 2 2\r?err\r", {2, 2, 2, 2}},
      {{9, 2, 2, 2}, "0", "!dim 9 2 2 2\r?err\r", {9, 2, 2, 2}},
      {{1, 6, 0, 5}, "4", "!dim 2 6 2 2\r?err\r!dim 1\r", {2, 6, 2, 2}},
  };
  for (const auto& c : cases) {
    t.written.clear();
    t.Reply(c.err);
    m.SetDimensions(c.codes);
    EXPECT_EQ(t.Joined(), c.expected);
    EXPECT_EQ(m.Dimension, c.stored);
  }
  t.Reply("1 2 5 x");
  EXPECT_EQ(m.GetDimensions(), (TAxisIntVector{1, 2, 5, 0}));
  EXPECT_EQ(m.Dimension, (std::array<uint8_t, 4>{1, 2, 5, 0}));
}

TEST_F(IPR, PitchAndFactorModeDriveTheConversion) {
  // In factor mode SetPitch writes the values given to SetFactorMode ("4 1 1 1"), not its
  // argument, and AxisFactor[0] becomes 2. Conversions, limits ("-1 10" → "-2 20") and the target
  // window (0.5 → "1", read back as 0.5) all use it.
  m.SetFactorMode(true, {4, 1, 1, 1});
  m.SetPitch({2, 1, 1, 1});
  EXPECT_EQ(t.written.back(), "!pitch 4 1 1 1\r");
  EXPECT_DOUBLE_EQ(m.AxisFactor[0], 2.0);
  EXPECT_DOUBLE_EQ(m.ToController(1, 10), 20.0);
  EXPECT_DOUBLE_EQ(m.FromController(1, 20), 10.0);
  m.LastPos = {3, 0, 0, 0};
  // Relative values are only scaled, so LastPos 3 does not enter: 1.5 gives 3.
  EXPECT_DOUBLE_EQ(m.RelToController(1, 1.5), 3.0);
  EXPECT_EQ(m.ToControllerVector({10, 1, 2, 3}), (TAxisVector{20, 1, 2, 3}));
  m.SetLimit(1, -1, 10);
  EXPECT_EQ(t.written.back(), "!lim x -2 20\r");
  m.SetTargetWindow({0.5, 1, 1, 1});
  EXPECT_EQ(t.written.back(), "!twi 1 1 1 1\r");
  t.Reply("1 1 1 1");
  EXPECT_EQ(m.GetTargetWindow(), (TAxisVector{0.5, 1, 1, 1}));
  // nm axes: factor 1e-6 on top
  m.AxisCount = 2;
  // Outside factor mode the pitch is written as given. With Dimension 5 on axis 1, pitch 2 gives a
  // factor of 0.000001.
  m.SetFactorMode(false, {});
  m.Dimension = {5, 2, 2, 2};
  m.SetPitch({2, 3, 1, 1});
  EXPECT_EQ(t.written.back(), "!pitch 2 3\r");
  EXPECT_DOUBLE_EQ(m.AxisFactor[0], 0.000001);
  // a zero factor leaves readings finite
  m.AxisFactor = {0, 0, 0, 0};
  EXPECT_EQ(m.FromController(1, 5), 5);
  t.Reply("-4 8");
  EXPECT_EQ(m.GetDistance(), (TAxisVector{-4, 8, 0, 0}));
}

// SetAxisCount writes "!autostatus 1" once. Setting 1 again writes nothing, and GetAutoStatus
// answers from the cache. After SoftwareReset the cache is −1. GetAutoStatus then queries and
// returns 0 but keeps −1, so VantikSave writes "!autostatus 1" before "!save".
TEST_F(IPR, AutoStatusIsSentOnlyWhenItChanges) {
  m.SetAxisCount(3);
  EXPECT_EQ(t.Joined(), "!autostatus 1\r");
  m.SetAutoStatus(1);
  EXPECT_EQ(t.written.size(), 1u);
  EXPECT_EQ(m.GetAutoStatus(), 1);
  m.SoftwareReset();
  EXPECT_EQ(m.AutoStatusCache, -1);
  t.Reply("0");
  EXPECT_EQ(m.GetAutoStatus(), 0);
  EXPECT_EQ(m.AutoStatusCache, -1);
  EXPECT_THROW(m.VantikSave(), EReadIFACE);  // autostatus on first; the reply is missing
  EXPECT_EQ(t.written[t.written.size() - 2], "!autostatus 1\r");
}

TEST_F(IPR, BadRepliesGiveClearErrors) {
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"garbage int", [&] { m.GetDelay(); }},
      {"float", [&] { m.GetBPZTrackballFactor(); }},
      {"vector", [&] { m.GetAccel(); }},
      {"raw64", [&] { m.GetOsziTriggerLevel(); }},
      {"digin", [&] { m.GetDigitalInputs(); }},
  };
  for (const char* reply : {"garbage", "\n", "1e", "1,5,", "\x01\x02"}) {
    for (const auto& c : cases) {
      if (TrimReply(reply).empty() && std::string(c.first) == "vector") continue;
      t.Reply(reply);
      EXPECT_THROW(c.second(), EConvertError) << c.first << " with " << reply;
    }
  }
  // vector queries read an empty (or blank) reply as zeros
  for (const char* reply : {"\n", "\x01\x02", ""}) {
    t.Reply(reply);
    EXPECT_EQ(m.GetVel(), (TAxisVector{}));
  }
  // an overlong reply is parsed without harm
  t.Reply(std::string(100000, '1'));
  EXPECT_THROW(m.GetDelay(), EConvertError);
  t.Reply(std::string(100000, '1'));
  EXPECT_EQ(m.GetDigitalInputs(), 0xFFFF);
  t.Reply("123456789012345");  // 15 digits are too few
  EXPECT_THROW(m.GetDigitalInputs(), EConvertError);
  // transport failures pass through unchanged
  t.ReplyReadError();
  EXPECT_THROW(m.GetVel(), EReadIFACE);
  t.ReplyAbort();
  EXPECT_THROW(m.GetVersionStr(), EAbort);
  t.failWrites = true;
  EXPECT_THROW(m.SetVel({1, 2, 3, 4}), EWriteIFACE);
}

// "?readconfig" waits 5000 ms. Its comma-separated values fill the buffer across lines until a
// line holding 69,78,68. The mark values are stored and counted: 3 + 4 = 7. The buffer is zeroed
// from the count up to size (index 7 to 9), and the third line is never read.
TEST_F(IPR, GetConfigStopsAtTheEndMark) {
  t.Reply("1,2,3\r");
  t.Reply("4,69,78,68\r");
  t.Reply("5,6\r");  // never read
  uint8_t buf[16];
  std::memset(buf, 0xAA, sizeof buf);
  int32_t count = -1;
  m.GetConfig(buf, 10, count);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(t.written.back(), "?readconfig\r");
  EXPECT_EQ(t.readTimeouts.back(), 5000);
  EXPECT_EQ(buf[3], 4);
  EXPECT_EQ(buf[7], 0);     // cleared up to size
  EXPECT_EQ(buf[10], 0xAA); // nothing beyond size
  EXPECT_EQ(t.replies.size(), 1u);
}

// An empty line also ends the read, here after 2 values. A size of 0 or below stores nothing, so a
// null buffer is never written, and the count is 0.
TEST_F(IPR, GetConfigEndsOnAnEmptyLineAndIsSafeForAnySize) {
  t.Reply("1,2");
  t.Reply("\n");
  uint8_t buf[4] = {9, 9, 9, 9};
  int32_t count = 0;
  m.GetConfig(buf, 4, count);
  EXPECT_EQ(count, 2);
  for (int32_t size : {0, -7}) {
    t.Reply("1,2,69,78,68");
    m.GetConfig(nullptr, size, count);
    EXPECT_EQ(count, 0);
  }
  // a full buffer still ends at the mark
  t.Reply("1,2,3,4,5,6");
  t.Reply("69,78,68");
  m.GetConfig(buf, 2, count);
  EXPECT_EQ(count, 2);
  // bad fields are conversion errors
  t.Reply("1,zz");
  EXPECT_THROW(m.GetConfig(buf, 4, count), EConvertError);
  // a silent controller ends in the read time-out
  EXPECT_THROW(m.GetConfig(buf, 4, count), EReadIFACE);
}

// Without a mark, reading stops with EReadIFACE soon after the 64-byte buffer is full, leaving
// most of the 10000 lines queued. Lines with no values at all also end in EReadIFACE, with count
// 0.
TEST_F(IPR, GetConfigEndsWhenTheEndMarkNeverComes) {
  for (int i = 0; i < 10000; ++i) t.Reply("1,2,3,4");
  uint8_t buf[64];
  int32_t count = 0;
  EXPECT_THROW(m.GetConfig(buf, sizeof buf, count), EReadIFACE);
  EXPECT_EQ(count, 64);
  EXPECT_GT(t.replies.size(), 9000u);  // gave up soon after the buffer was full

  t.replies.clear();
  for (int i = 0; i < 10000; ++i) t.Reply(",,,");  // lines without any value
  EXPECT_THROW(m.GetConfig(buf, sizeof buf, count), EReadIFACE);
  EXPECT_EQ(count, 0);
}

TEST_F(IPR, ReadControlParsFillsTheRecord) {
  m.AxisCount = 2;
  auto r = [&](const char* s) { t.Reply(s); };
  r("14337");        // ?det = 0x3801: controller, trigger, snapshot, TVR groups
  r("1 0");          // ?axis
  r("2 4");          // ?pitch
  r("0,5 1");        // ?cur
  r("0.5 0.25");     // ?reduction
  r("2 5");          // ?dim
  r("1 3");          // ?gear
  r("1 -1");         // ?joydir
  r("10 20");        // ?accel
  r("5 8");          // ?vel
  r("1 0.1");        // ?velfac
  r("-10 100");      // ?lim x
  r("1");            // ?limctr x
  r("1");            // ?nosetlimit x
  r("0 0");          // ?lim y
  r("0");            // ?limctr y (no nosetlimit asked)
  r("1 0 1");        // ?swact x
  r("1 0 0");        // ?swpol x
  r("0 1 0");        // ?swact y
  r("0 0 1");        // ?swpol y
  r("0 1");          // ?axisdir
  r("0.02 0.04");    // ?encperiod
  r("1 0");          // ?encref
  r("1 2");          // ?twi
  r("3 0");          // ?ctr
  r("7,8");          // ?ctrs
  r("9,10");         // ?ctrf
  r("2");            // ?ctrc
  r("3");            // ?ctrd
  r("4");            // ?ctrt
  r("1");            // ?trig
  r("z");            // ?triga
  r("1");            // ?trigm
  r("5");            // ?trigs
  r("2.5");          // ?trigd
  r("1");            // ?sns
  r("0");            // ?snsl
  r("1");            // ?snsm
  r("1 0");          // ?tvr
  r("2 1");          // ?tvrf
  r("1");            // ?xycomp
  // Size is set before the call and must come back unchanged.
  TControlPars p{};
  p.Size = kControlParsSize;
  m.ReadControlPars(p);
  EXPECT_TRUE(t.replies.empty());
  EXPECT_EQ(+p.Size, kControlParsSize);
  const auto& x = p.Axis[0];
  const auto& y = p.Axis[1];
  EXPECT_EQ(+x.Active, 1);
  EXPECT_EQ(+y.Active, 0);
  // "0,5" reads as 0.5. The reduction of 0.5 and 0.25 is stored as 50 and 25. Vel 8 times velfac
  // 0.1 gives 0.8.
  EXPECT_EQ(+x.MotorCurrent, 0.5);
  EXPECT_EQ(+x.CurrentReduction, 50);
  EXPECT_EQ(+y.CurrentReduction, 25);
  EXPECT_EQ(+y.Dimension, 5);
  EXPECT_EQ(+y.JoystickDir, -1);
  EXPECT_DOUBLE_EQ(+y.Vel, 0.8);
  EXPECT_EQ(+x.LimitMin, -10);
  EXPECT_EQ(+x.LimitMax, 100);
  // SoftLimit is 2 for x, which answered 1 to both "?limctr" and "?nosetlimit". It is 0 for y,
  // whose "?limctr" of 0 meant "?nosetlimit" was not asked.
  EXPECT_EQ(+x.SoftLimit, 2);
  EXPECT_EQ(+y.SoftLimit, 0);
  EXPECT_EQ(+x.LimitSw0Active, 1);
  EXPECT_EQ(+x.LimitSwRefActive, 0);
  EXPECT_EQ(+x.LimitSwEndActive, 1);
  // The polarity is stored inverted: "1 0 0" for x gives 0 for the first switch and 1 for the
  // second.
  EXPECT_EQ(+x.LimitSw0Polarity, 0);   // 1 = high active read back as 0
  EXPECT_EQ(+x.LimitSwRefPolarity, 1);
  EXPECT_EQ(+y.LimitSwEndPolarity, 0);
  EXPECT_EQ(+y.AxisDirection, 1);
  EXPECT_EQ(+y.EncoderPeriod, 0.04);
  EXPECT_EQ(+x.EncoderRefSignal, 1);
  EXPECT_EQ(+x.ControllerMode, 3);
  EXPECT_EQ(+y.ControllerSteps, 8);
  EXPECT_EQ(+y.ControllerFactor, 10);
  EXPECT_EQ(+p.ControllerCall, 2);
  EXPECT_EQ(+p.ControllerTimeout, 4);
  EXPECT_EQ(+p.Trigger, 1);
  EXPECT_EQ(+p.TriggerAxis, 3);
  EXPECT_EQ(+p.TriggerDistance, 2.5);
  EXPECT_EQ(+p.Snapshot, 1);
  EXPECT_EQ(+p.SnapshotHigh, 0);
  EXPECT_EQ(+p.SnapshotAuto, 1);
  EXPECT_EQ(+x.TVRMode, 1);
  EXPECT_EQ(+y.FactorTVR, 1);
  EXPECT_EQ(+p.XYAxisComp, 1);
  EXPECT_EQ(t.written[0], "?det\r");
  EXPECT_EQ(t.written.back(), "?xycomp\r");
}

TEST_F(IPR, ReadControlParsSkipsTheOptionalGroups) {
  m.AxisCount = 1;
  // A "?det" reply of "none" makes it skip the optional query groups, so these 17 replies cover
  // the whole sequence. A switch polarity of "0 0 0" is stored as 1.
  for (const char* s : {"none", "1", "1", "1", "1", "2", "1", "1", "1", "1", "1", "0 5", "0",
                        "0 0 0", "0 0 0", "0", "0"}) {
    t.Reply(s);
  }
  TControlPars p{};
  m.ReadControlPars(p);
  EXPECT_TRUE(t.replies.empty());
  EXPECT_EQ(+p.Axis[0].LimitMax, 5);
  EXPECT_EQ(+p.Axis[0].LimitSw0Polarity, 1);
  EXPECT_EQ(t.written.back(), "?xycomp\r");
}
