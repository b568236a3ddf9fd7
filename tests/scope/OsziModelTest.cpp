// The oscilloscope model: step tables, time base arithmetic, values per
// division, autoscale, trigger and channel exchanges with a scripted
// controller, settings and cursors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scope/Oszi.h"
#include "scope/PlotGeometry.h"
#include "scope/ScopeFakeApi.h"
#include "settings/MyIniFile.h"
#include "support/TempDir.h"

namespace ortax::scope {
namespace {

using test::TScopeApi;

// Time steps are multiples of the sample period and run 1, 2, 5 per decade up to the maximum. A
// maximum that is not on that series is appended after the last step below it, so the table ends
// on the maximum itself.
TEST(OsziSteps, TimeAndValueStepTables) {
  // 40000 steps of 62.5 µs give 2,500,000 µs, the largest time per division, which is reached
  // again when the trackbar goes past its end further down.
  EXPECT_EQ(TOszi::ComputeMaxTimeSteps(62.5), 40000);
  const auto t = TOszi::BuildTimeSteps(40000);
  EXPECT_EQ(t, (std::vector<int32_t>{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 40000}));
  EXPECT_EQ(TOszi::BuildTimeSteps(1), (std::vector<int32_t>{1}));
  EXPECT_EQ(TOszi::BuildTimeSteps(5), (std::vector<int32_t>{1, 2, 5}));
  EXPECT_EQ(TOszi::BuildTimeSteps(10), (std::vector<int32_t>{1, 2, 5, 10}));
  EXPECT_EQ(TOszi::BuildTimeSteps(3), (std::vector<int32_t>{1, 2, 3}));
  // A maximum of 0 still yields one step, so the table is never empty and position 1 always
  // exists.
  EXPECT_EQ(TOszi::BuildTimeSteps(0), (std::vector<int32_t>{1}));
  // A sample period of 0 never divides by zero.
  EXPECT_EQ(TOszi::ComputeMaxTimeSteps(0), 40000);
  // A negative period is treated like 0 and gives the same 40000 as 62.5.
  EXPECT_EQ(TOszi::ComputeMaxTimeSteps(-3), 40000);

  // Seven decades of 1, 2, 5 make 21 entries, and 10,000,000 closes the table as entry 22. A value
  // per division is an entry times 0.01, as the value trackbar test shows.
  const auto v = TOszi::BuildValueSteps();
  ASSERT_EQ(v.size(), 22u);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[2], 5);
  EXPECT_EQ(v[3], 10);
  EXPECT_EQ(v[21], 10000000);

  // Positions are 1-based. 2,500,000 / 62.5 = 40000 is entry 15, the last one.
  EXPECT_EQ(TOszi::NearestStepPosition(t, 62.5, 2500000), 15);
  EXPECT_EQ(TOszi::NearestStepPosition(t, 62.5, 1000), 5);  // 20 × 62.5 = 1250 is nearest
}

TEST(OsziTimeBase, PrescaleAndDataSize) {
  struct Case {
    int32_t timeDivNum;
    double timeDiv;
    int32_t dataSize;
    double sampleTime;
    int32_t prescale, dataSizeAfter;
  };
  // Prescale = floor(TimeDivNum × TimeDiv / (DataSize − 1) / SampleTime), kept between 1 and
  // 62018. The record then needs c = floor(TimeDivNum × TimeDiv / (Prescale × SampleTime)) + 1
  // samples. DataSize is raised to c but stays at most 512. For example, 8e9 / 511 / 1 is far
  // above 62018, and c would then exceed 512.
  const std::vector<Case> cases = {
      {8, 1000, 512, 62.5, 1, 512},        // 8000 / 511 / 62.5 → 0 → 1; c = 129
      {8, 1000, 100, 62.5, 1, 129},        // the record needs 129 samples
      {8, 2500000, 512, 62.5, 626, 512},   // c = 511 → 512
      {8, 1e9, 512, 1, 62018, 512},        // prescale at its limit
      {8, 1000, 512, 0, 1, 512},           // no sample period: the fallback
      {10, 62.5, 2, 62.5, 10, 2},          // one sample a prescaled step: c = 1 + 1
  };
  // Each case starts from a new model, so no prescale or size carries over between rows.
  for (const auto& c : cases) {
    TOszi o;
    o.TimeDivNum = c.timeDivNum;
    o.TimeDiv = c.timeDiv;
    o.DataSize = c.dataSize;
    o.SampleTime = c.sampleTime;
    o.RecomputePrescale();
    EXPECT_EQ(o.Prescale, c.prescale) << c.timeDiv << " " << c.dataSize;
    EXPECT_EQ(o.DataSize, c.dataSizeAfter) << c.timeDiv << " " << c.dataSize;
  }
}

// SetDataSize recomputes the prescale. While connected it sends the prescale first and the data
// size second, then passes the final size to both cursors.
TEST(OsziTimeBase, RecomputeSendsOnlyWhileConnected) {
  TScopeApi api;
  TOszi o(&api);
  o.TimeDiv = 1000;
  o.SampleTime = 62.5;
  o.SetDataSize(100);
  EXPECT_EQ(o.DataSize, 129);  // raised to fit the record
  EXPECT_EQ(api.Calls, (std::vector<std::string>{"SetOsziPrescale(1)", "SetOsziDataSize(129)"}));
  EXPECT_EQ(o.Cursor1.SampleCount, 129);
  api.Calls.clear();
  // A request of 1 is raised to 2, the smallest record. The prescale becomes 8 × 1000 / (2 − 1) /
  // 62.5 = 128.
  o.SetDataSize(1);
  EXPECT_EQ(o.DataSize, 2);
  EXPECT_EQ(api.Calls, (std::vector<std::string>{"SetOsziPrescale(128)", "SetOsziDataSize(2)"}));
  EXPECT_EQ(o.Cursor2.SampleCount, 2);
  api.Calls.clear();
  // Offline, the size is still clamped locally to 512, but neither call goes out.
  api.Connected = false;
  o.SetDataSize(9999);
  EXPECT_EQ(o.DataSize, 512);
  EXPECT_TRUE(api.Calls.empty());
}

// The unit switches at 1000 µs and at 1,000,000 µs, and TimeFactor converts µs into that unit.
TEST(OsziTimeBase, TimeUnitAndMaxFrequency) {
  struct Case {
    double timeDiv;
    const char* unit;
    double factor;
  };
  for (const Case& c : {Case{999, "\xC2\xB5s", 1}, Case{1000, "ms", 0.001}, Case{999999, "ms", 0.001},
                        Case{1000000, "s", 0.000001}}) {
    TOszi o;
    o.TimeDiv = c.timeDiv;
    o.UpdateTimeUnit();
    EXPECT_STREQ(o.TimeUnitText(), c.unit) << c.timeDiv;
    EXPECT_DOUBLE_EQ(o.TimeFactor, c.factor) << c.timeDiv;
  }
  // The maximum frequency is half the prescaled sample rate: 1e6 / 62.5 / 2 = 8000, and with
  // prescale 3 it is 1e6 / 187.5 / 2 = 2666.7, shown rounded as 2667.
  TOszi o;
  o.SampleTime = 62.5;
  o.Prescale = 1;
  EXPECT_EQ(o.MaxFrequencyText(), "8000 Hz");
  o.Prescale = 3;
  EXPECT_EQ(o.MaxFrequencyText(), "2667 Hz");
  o.SampleTime = 0;  // never divides by zero
  o.Prescale = 1;
  EXPECT_EQ(o.MaxFrequencyText(), "8000 Hz");
}

// With a span of 0..1000 and 1001 samples there is one pixel per sample, so PlaceAt(400) selects
// sample 400.
TEST(OsziTimeBase, TrackbarSetsTimeDivAndKeepsCursorsOnTheirSample) {
  TOszi o;
  o.SampleTime = 62.5;
  o.MaxTimeSteps = 40000;
  o.TimeSteps = TOszi::BuildTimeSteps(40000);
  o.SetTimeDivPosition(1);
  o.Cursor1.FullScale = 8;
  o.Cursor1.SetSpan(0, 1000);
  o.Cursor1.SetSampleCount(1001);
  o.Cursor1.PlaceAt(400);
  // Position 2 gives TimeDiv 2 × 62.5 = 125. The cursor's pixel and FullScale scale by 62.5 / 125
  // and 125 / 62.5 respectively, so it stays on sample 400.
  o.SetTimeDivPosition(2);  // time per division doubles: the sample's pixel offset halves
  EXPECT_DOUBLE_EQ(o.TimeDiv, 125);
  EXPECT_DOUBLE_EQ(o.Cursor1.X, 200);
  EXPECT_DOUBLE_EQ(o.Cursor1.FullScale, 16);
  EXPECT_EQ(o.TimeDivPosition(), 2);

  // Positions past the table clamp to the last one, 40000 × 62.5 µs = 2.5 s, so the unit becomes
  // seconds.
  o.SetTimeDivPosition(99);  // beyond the table: the last step
  EXPECT_DOUBLE_EQ(o.TimeDiv, 2500000);
  EXPECT_STREQ(o.TimeUnitText(), "s");
  EXPECT_DOUBLE_EQ(o.TimeDivDisplay(), 2.5);
}

// -6 / 2 = -3 divisions. After each new ValDiv, Offset is rescaled so that the trace stays three
// divisions down.
TEST(OsziValues, TrackbarKeepsOffsetInDivisions) {
  for (int p : {1, 7, 14, 22}) {
    TOszi o;
    TChanel& c = o.Channels[1];
    c.ValDiv = 2;
    c.Offset = -6;  // three divisions down
    o.SetValDivPosition(1, p);
    EXPECT_DOUBLE_EQ(c.ValDiv, o.ValueSteps[static_cast<size_t>(p - 1)] * 0.01) << p;
    EXPECT_NEAR(o.OffsetDivisions(1), -3, 1e-12) << p;
    EXPECT_EQ(o.ValDivPosition(1), p);
  }
  TOszi o;
  o.Channels[0].Scaler = 4;
  o.Channels[0].ValDiv = 2;
  // The displayed value per division is ValDiv divided by the channel's Scaler: 2 / 4 = 0.5.
  EXPECT_DOUBLE_EQ(o.ValDivDisplay(0), 0.5);
  o.Autoscale = true;
  // The offset in divisions is multiplied by ValDiv, 1.5 × 2 = 3, and setting it switches
  // Autoscale off.
  o.SetOffsetDivisions(0, 1.5);
  EXPECT_DOUBLE_EQ(o.Channels[0].Offset, 3);
  EXPECT_FALSE(o.Autoscale);
  // Bad channel numbers change nothing and never index out of range.
  o.SetValDivPosition(4, 3);
  o.SetOffsetDivisions(-1, 2);
  // An out-of-range channel reads as position 1.
  EXPECT_EQ(o.ValDivPosition(9), 1);
}

// Builds a record with serial 1 unless another is given, as the feed would deliver it.
TScopeRecord Record(std::string header, std::string block, uint64_t serial = 1) {
  return TScopeRecord{std::move(header), std::move(block), serial};
}

// Header fields are tab-separated, and each channel descriptor reads signal;name;scale;[unit]. The
// block holds one row per line and one column per channel. A channel is drawable only when its
// Signal matches its descriptor: channel 1 asks for 8, but the record holds 7.
TEST(OsziRecords, ScalingDrawabilityAndAutoscale) {
  TOszi o;
  o.Channels[0].Signal = 3;
  o.Channels[0].Scaler = 0.5;
  o.Channels[1].Signal = 8;  // the record was taken with signal 7
  o.Channels[2].Signal = 12;
  const auto res = o.PrepareRecord(Record("4\t3\t62.5\t1\t1\t0\t0\t0\t3;x;2;[mm]\t7;y;1;[mm]\t12;z;1;[mm]",
                                          "-1\t5\t4\r\n3\t5\t4\r\n1\t5\t4\r\n0\t5\t4\r\n"));
  ASSERT_TRUE(res.Accepted);
  EXPECT_EQ(res.Rows, 4);
  EXPECT_EQ(o.Channels[0].Samples, (std::vector<double>{-1, 3, 1, 0}));
  EXPECT_DOUBLE_EQ(o.Channels[0].MinValue, -1);
  EXPECT_DOUBLE_EQ(o.Channels[0].MaxValue, 3);
  EXPECT_DOUBLE_EQ(o.DisplayValue(0, 3), 3);  // 2 × 3 × 0.5
  EXPECT_TRUE(o.ChanelDrawable(0));
  EXPECT_FALSE(o.ChanelDrawable(1));
  EXPECT_TRUE(o.ChanelDrawable(2));
  EXPECT_FALSE(o.ChanelDrawable(3));  // no samples, no descriptor

  // Before autoscale, ValDiv still holds its default of kMaxValueSteps.
  o.ApplyAutoscale();  // off: nothing changes
  EXPECT_DOUBLE_EQ(o.Channels[0].ValDiv, kMaxValueSteps);
  o.Autoscale = true;
  o.ApplyAutoscale();
  // Span 4 over 8 divisions, centred: the extremes land on ±2.
  EXPECT_DOUBLE_EQ(o.Channels[0].ValDiv, 4 * 1.01 / 8);
  EXPECT_DOUBLE_EQ(o.DisplayValue(0, -1) + o.Channels[0].Offset, -2);
  EXPECT_DOUBLE_EQ(o.DisplayValue(0, 3) + o.Channels[0].Offset, 2);
  // A flat trace gets one unit per division.
  EXPECT_DOUBLE_EQ(o.Channels[1].ValDiv, 1);
  EXPECT_DOUBLE_EQ(o.Channels[1].Offset, -5);
  // In XY display the smaller of the two division counts scales.
  o.XYBetrieb = true;
  o.TimeDivNum = 10;
  o.PowerDivNum = 5;
  o.ApplyAutoscale();
  EXPECT_DOUBLE_EQ(o.Channels[0].ValDiv, 4 * 1.01 / 5);
}

// The first record is accepted and sets the state that every rejected record below must leave
// untouched.
TEST(OsziRecords, BadRecordsAreDroppedWhole) {
  TOszi o;
  ASSERT_TRUE(o.PrepareRecord(Record("2\t1\t62.5\t1\t1\t0\t0\t0\t0;x;1;[mm]", "1\t2\r\n3\t4\r\n")).Accepted);
  const std::vector<TScopeRecord> bad = {
      Record("2\t1\t62.5", "9\t9\r\n"),                       // short header
      Record("", "9\t9\r\n"),                                 // no header at all
      Record("2\t1\t62.5\t1\t1\t0\t0\t0\t0;x;1;[mm]", ""),   // no block
      Record("2\t1\t62.5\t1\t1\t0\t0\t0\t0;x;1;[mm]", "x\ty\r\n7\r\n"),  // no usable row
  };
  // A rejection leaves the samples, the raw block text and the parameters of the last accepted
  // record in place, and explains itself in Notes.
  for (const auto& r : bad) {
    const auto res = o.PrepareRecord(r);
    EXPECT_FALSE(res.Accepted) << r.HeaderText << " / " << r.BlockText;
    EXPECT_FALSE(res.Notes.empty());
    EXPECT_EQ(o.Channels[0].Samples, (std::vector<double>{1, 3}));
    EXPECT_EQ(o.Values.Text(), "1\t2\r\n3\t4\r\n");
    EXPECT_TRUE(o.Params.Valid());
  }
}

TEST(OsziRecords, PlotGeometryAndTriggerComparison) {
  TOszi o;
  o.SampleTime = 62.5;
  o.TimeDivNum = 8;
  o.TimeDiv = 1000;
  o.Prescale = 2;
  // The plot as the window draws it: 800 pixels between the margins (font
  // height 20: 40 on the left, 30 on the right).
  TPlotInput in;
  // The frame uses a window 870 px wide and 600 px high with font height 20, and its sample count
  // is overridden per call.
  auto frame = [&](int32_t samples) {
    FillPlotInput(o, true, 870, 600, 20, in);
    in.SampleCount = samples;
    return PlotFrame(in);
  };
  TPlotFrame f = frame(65);
  ASSERT_EQ(f.R - f.L, 800);
  const double p = f.PxPerUs;
  // The 800 px cover TimeDivNum × TimeDiv = 8000 µs, so one µs is 0.1 px.
  EXPECT_DOUBLE_EQ(p, 0.1);
  // 16 × 1 × 62.5 µs × 0.1 px/µs = 100 px right of the left margin.
  EXPECT_EQ(TriggerX(in, f, 1, 16), f.L + 100);
  // Before any record (header prescale 0) the configured prescale spans the record.
  EXPECT_EQ(CursorSpan(in, f).second, f.L + 64 * 2 * 62.5 * 0.1);
  f = frame(0);
  // With zero samples the span collapses onto the left margin.
  EXPECT_EQ(CursorSpan(in, f).second, f.L);
  // Once a record is held, the span uses the header's fourth field, prescale 3, instead of the
  // configured 2, giving 1200 px.
  ASSERT_TRUE(o.PrepareRecord(Record("2\t1\t62.5\t3\t1\t1\t0\t10\t0;x;2;[mm]", "1\t2\r\n")).Accepted);
  f = frame(65);
  EXPECT_EQ(CursorSpan(in, f).second, f.L + 64 * 3 * 62.5 * 0.1);
  o.TimeDiv = 0;
  // A TimeDiv of 0 gives a scale of 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(frame(65).PxPerUs, 0);

  o.Trigger.Mode.Mode = 1;
  o.Trigger.Mode.Channel = 0;
  o.Trigger.Level = 20;  // header level 10 × scale 2 × Scaler 1
  // The comparison uses the header's level after scaling. Any difference in level, as small as
  // 0.01, or in mode marks the record as taken with another trigger.
  EXPECT_FALSE(o.RecordTakenWithOtherTrigger());
  o.Trigger.Level = 20.01;
  EXPECT_TRUE(o.RecordTakenWithOtherTrigger());
  o.Trigger.Level = 20;
  o.Trigger.Mode.Mode = 2;
  EXPECT_TRUE(o.RecordTakenWithOtherTrigger());
}

// The level is sent in controller units, level / (Scaler × ChanScale). The value read back
// replaces the asked level.
TEST(OsziTrigger, LevelRoundTripThroughTheController) {
  TScopeApi api;
  TOszi o(&api);
  o.Trigger.Mode.Channel = 1;
  o.Channels[1].Scaler = 2;
  o.Channels[1].ChanScale = 0.25;  // c = 0.5
  o.Channels[1].ValDiv = 3;
  EXPECT_EQ(o.SetLevelDivisions(3.4), 0);  // 10.2 → 20.4 sent, the controller keeps 20
  EXPECT_EQ(api.Calls, (std::vector<std::string>{"SetOsziTriggerLevel(20.4)", "GetOsziTriggerLevel()"}));
  // The controller kept 20, and 20 × 0.5 gives back 10 display units.
  EXPECT_DOUBLE_EQ(o.Trigger.Level, 10);
  EXPECT_DOUBLE_EQ(o.LevelDivisions(), 10.0 / 3);

  // A refused level is kept as asked and not read back.
  api.Calls.clear();
  api.Results["SetOsziTriggerLevel"] = 4005;
  EXPECT_EQ(o.SetLevel(7), 4005);
  EXPECT_DOUBLE_EQ(o.Trigger.Level, 7);
  EXPECT_EQ(api.CallsOf("GetOsziTriggerLevel").size(), 0u);
  api.Results.clear();

  // No such trigger channel, or no connection: nothing is sent.
  api.Calls.clear();
  // Channels run 0 to 3, so channel 4 sends nothing.
  o.Trigger.Mode.Channel = 4;
  o.SetLevel(5);
  api.Connected = false;
  o.Trigger.Mode.Channel = 0;
  o.SetLevel(6);
  EXPECT_TRUE(api.Calls.empty());
  // Offline, the asked level is still stored locally.
  EXPECT_DOUBLE_EQ(o.Trigger.Level, 6);
}

TEST(OsziTrigger, ModeChannelPositionAndScaler) {
  TScopeApi api;
  TOszi o(&api);
  o.SampleTime = 62.5;
  o.TimeDiv = 1000;
  o.Prescale = 1;
  o.Channels[2].ValDiv = 10;
  // The mode is sent together with the current trigger channel, 0 at this point.
  o.SetTrigMode(2, "rising");
  // Changing the channel resends the mode with channel 2. It then sets the level from 0.5
  // divisions × ValDiv 10 = 5 and reads it back.
  o.SetTrigChannel(2, 0.5);
  // One division is 1000 µs / (62.5 µs × prescale 1) = 16 samples. The −3 divisions that follow
  // are clamped to a position of 1 sample.
  o.SetPositionDivisions(1);
  o.SetPositionDivisions(-3);
  EXPECT_EQ(api.Calls, (std::vector<std::string>{"SetOsziTrigMode(2, 0)", "SetOsziTrigMode(2, 2)",
                                                 "SetOsziTriggerLevel(5)", "GetOsziTriggerLevel()",
                                                 "SetOsziPreTrigDataSize(16)", "SetOsziPreTrigDataSize(1)"}));
  EXPECT_EQ(o.Trigger.Mode.ModeName, "rising");
  EXPECT_EQ(o.Trigger.Position, 1);
  o.SetPosition(16);
  EXPECT_DOUBLE_EQ(o.PositionDivisions(), 1);

  // The trigger channel's scaler sets the level again from the level field.
  api.Calls.clear();
  // For the trigger channel, the level field of 2.0 divisions × ValDiv 10 = 20 is sent again with
  // the new scaler.
  o.SetScaler(2, 0, 2.0);  // 0 is taken as 1
  EXPECT_DOUBLE_EQ(o.Channels[2].Scaler, 1);
  EXPECT_EQ(api.CallsOf("SetOsziTriggerLevel"), (std::vector<std::string>{"SetOsziTriggerLevel(20)"}));
  api.Calls.clear();
  o.SetScaler(0, 3, 2.0);  // not the trigger channel
  EXPECT_TRUE(api.Calls.empty());
}

TEST(OsziChannels, SignalScaleUnitAndWarning) {
  struct Case {
    std::string reply;
    std::string unit;
  };
  const std::vector<Case> cases = {{"um\r", "\xC2\xB5m"},    {"um/s", "\xC2\xB5m/s"},
                                   {"\xB0\r\n", "\xC2\xB0"}, {"mm", "mm"},
                                   {"um um", "\xC2\xB5m um"}, {"\xC2\xB0/s", "\xC2\xB0/s"}};
  // The unit reply loses its trailing line ends. Only a leading u is replaced, as "um um" shows,
  // and a reply that is already encoded passes unchanged.
  for (const auto& c : cases) {
    TScopeApi api;
    api.ChanScaleAnswer = 0;  // taken as 1
    api.Replies["?oszichanunit 1\r"] = c.reply;
    TOszi o(&api);
    o.SampleTime = 62.5;
    o.Channels[1].ChanScale = 5;
    o.Channels[1].Axis = 2;
    // The signal is sent with the channel's current axis. A channel scale answer of 0 becomes 1,
    // and the old scale of 5 is overwritten.
    const auto r = o.SetChanelSignal(1, 57);
    EXPECT_EQ(r.Result, 0);
    EXPECT_EQ(o.Channels[1].Unit, c.unit) << c.reply;
    EXPECT_DOUBLE_EQ(o.Channels[1].ChanScale, 1);
    EXPECT_TRUE(r.Warning);
    EXPECT_DOUBLE_EQ(r.MaxSignalFrequency, 8000);
    EXPECT_EQ(api.Calls.front(), "SetOsziChanelSignal(1, 57, 2)");
  }
  TScopeApi api;
  api.ChanScaleAnswer = 0.5;
  TOszi o(&api);
  o.SampleTime = 62.5;
  o.Channels[0].Unit = "old";
  // The axis is clamped to 4 before sending. With no scripted reply, the unit query returns 4005
  // and the old unit stays. The channel scale is still taken from the controller.
  const auto r = o.SetChanelAxis(0, 9);  // clamped to 4; the unit query fails
  EXPECT_EQ(o.Channels[0].Axis, 4);
  EXPECT_EQ(api.Calls.front(), "SetOsziChanelSignal(0, 0, 4)");
  EXPECT_EQ(r.Result, 4005);
  EXPECT_EQ(o.Channels[0].Unit, "old");
  EXPECT_DOUBLE_EQ(o.Channels[0].ChanScale, 0.5);
  EXPECT_FALSE(r.Warning);
  EXPECT_TRUE(o.SetChanelSignal(0, 58).Warning);
  EXPECT_EQ(o.SignalWarningText("max"), "max 8000 Hz");
}

// Replies map each command to an answer. Any command without a scripted reply fails.
TEST(OsziChannels, SignalList) {
  const auto translate = [](const std::string& s) { return "T:" + s; };
  const auto def = [](int32_t j) { return "Signal " + std::to_string(j); };
  {
    TScopeApi api;
    api.Replies["?oszisiginfo\r\n"] = "2\r";
    api.Replies["?oszisiginfo 0\r"] = "0\tPosition\tx\r";
    api.Replies["?oszisiginfo 2\r"] = "2\tSpeed\r\n";
    TOszi o(&api);
    // The count reply "2" is the highest index, so indices 0 to 2 are queried. Index 1 has no
    // reply and gets the default name. Names from replies are taken from their second field and
    // translated.
    const auto list = o.LoadSignalList(translate, def);
    EXPECT_FALSE(list.CountFailed);
    EXPECT_EQ(list.HighIndex, 2);
    EXPECT_EQ(list.Names, (std::vector<std::string>{"T:Position", "Signal 1", "T:Speed"}));
    EXPECT_EQ(o.SignalHigh, 2);
  }
  // A negative, unreadable or too large count sets CountFailed and falls back to 18 default names,
  // 0 to 17.
  for (const char* count : {"-1", "many", "100000"}) {
    TScopeApi api;
    api.Replies["?oszisiginfo\r\n"] = count;
    TOszi o(&api);
    const auto list = o.LoadSignalList(translate, def);
    EXPECT_TRUE(list.CountFailed) << count;
    EXPECT_EQ(list.HighIndex, 17);
    ASSERT_EQ(list.Names.size(), 18u);
    EXPECT_EQ(list.Names[17], "Signal 17");
  }
}

TEST(OsziCreate, SampleTimeAndControllerSetup) {
  struct Case {
    std::string reply;
    double sampleTime;
    bool error;
  };
  // A reply that is 0, negative or not a number gives kFallbackSampleTime and a non-empty error
  // text. MaxTimeSteps always follows the period that is finally used.
  for (const Case& c : {Case{"62.5\r", 62.5, false}, Case{"125", 125, false}, Case{"0", kFallbackSampleTime, true},
                        Case{"-4", kFallbackSampleTime, true}, Case{"fast", kFallbackSampleTime, true}}) {
    TScopeApi api;
    api.Replies["?oszisamplerate\r"] = c.reply;
    TOszi o(&api);
    o.QuerySampleTime();
    EXPECT_DOUBLE_EQ(o.SampleTime, c.sampleTime) << c.reply;
    EXPECT_EQ(o.SampleTimeError.empty(), !c.error) << c.reply;
    EXPECT_EQ(o.MaxTimeSteps, TOszi::ComputeMaxTimeSteps(c.sampleTime));
  }

  TScopeApi api;
  api.Replies["?oszisamplerate\r"] = "62.5";
  for (int n = 0; n < 4; ++n) api.Replies["?oszichanunit " + std::to_string(n) + "\r"] = "mm";
  TOszi o(&api);
  o.SignalHigh = 20;
  // Create resets a signal above SignalHigh to 0 and raises TimeDiv to at least one sample period.
  o.Channels[3].Signal = 21;  // beyond the list
  o.TimeDiv = 10;             // below the sample period
  EXPECT_EQ(o.Create(), 0);
  EXPECT_EQ(o.Channels[3].Signal, 0);
  EXPECT_DOUBLE_EQ(o.TimeDiv, 62.5);
  EXPECT_TRUE(o.Online);
  // Create sends each channel's signal and switches the scope on with its last call. Close
  // switches it off again.
  EXPECT_EQ(api.Calls.back(), "SetOsziOn()");
  EXPECT_EQ(api.CallsOf("SetOsziChanelSignal").size(), 4u);
  EXPECT_EQ(o.TimeSteps.back(), 40000);
  o.Close();
  EXPECT_FALSE(o.Online);
  EXPECT_EQ(api.Calls.back(), "SetOsziOff()");
}

TEST(OsziSettings, RoundTripAndKeys) {
  ortax::test::TempDir dir;
  const std::string file = dir.file("ortax.ini");
  {
    TMyIniFile ini(file);
    TOszi o;
    o.Prescale = 7;
    o.DataSize = 300;
    o.TimeDiv = 1250.5;
    o.TimeDivNum = 10;
    o.PowerDivNum = 6;
    o.HorzGrid = 4;
    o.VertGrid = 2;
    o.LineColor = 0x123456;
    o.BackColor = 0xABCDEF;
    o.Autoscale = o.Discret = o.XYBetrieb = true;
    o.XChanel = 2;
    o.YChanel = 3;
    o.MinTimeSteps = 4;
    for (int n = 0; n < 4; ++n) {
      TChanel& c = o.Channels[static_cast<size_t>(n)];
      c.Signal = 10 + n;
      c.Axis = 4 - n;
      c.Checked = n % 2 == 0;
      c.Color = 0x010203u * (n + 1);
      c.Offset = -0.125 * n;
      c.Scaler = 1.5 + n;
      c.ValDiv = 0.02 * (n + 1);
    }
    o.Trigger.Mode.Mode = 2;
    o.Trigger.Mode.Channel = 3;
    o.Trigger.Color = 0xFF;
    o.Trigger.Position = 40;
    o.Trigger.Level = -12.75;
    o.WriteSettings(ini);
    ASSERT_TRUE(ini.UpdateFile());
  }
  const std::string text = ortax::test::ReadFileBytes(file);
  // Besides the model's values, the file holds fixed table keys. Per-channel keys end in the
  // channel number.
  for (const char* key : {"BackColor=", "MaxValueSteps=10000000", "ValueStepSize=0.01", "chanelSignal3=13",
                          "chanelcolor0=", "TriggerChanel=3", "TriggerLevel=-12.75"}) {
    EXPECT_NE(text.find(key), std::string::npos) << key;
  }
  TMyIniFile ini(file);
  TOszi o;
  o.ReadSettings(ini);
  EXPECT_EQ(o.Prescale, 7);
  EXPECT_EQ(o.DataSize, 300);
  EXPECT_DOUBLE_EQ(o.TimeDiv, 1250.5);
  EXPECT_EQ(o.TimeDivNum, 10);
  EXPECT_EQ(o.PowerDivNum, 6);
  EXPECT_EQ(o.HorzGrid, 4);
  EXPECT_EQ(o.VertGrid, 2);
  EXPECT_EQ(o.LineColor, 0x123456u);
  EXPECT_EQ(o.BackColor, 0xABCDEFu);
  EXPECT_TRUE(o.Autoscale && o.Discret && o.XYBetrieb);
  EXPECT_EQ(o.XChanel, 2);
  EXPECT_EQ(o.YChanel, 3);
  EXPECT_EQ(o.MinTimeSteps, 4);
  for (int n = 0; n < 4; ++n) {
    const TChanel& c = o.Channels[static_cast<size_t>(n)];
    EXPECT_EQ(c.Signal, 10 + n);
    EXPECT_EQ(c.Axis, 4 - n);
    EXPECT_EQ(c.Checked, n % 2 == 0);
    EXPECT_EQ(c.Color, 0x010203u * (n + 1));
    EXPECT_DOUBLE_EQ(c.Offset, -0.125 * n);
    EXPECT_DOUBLE_EQ(c.Scaler, 1.5 + n);
    EXPECT_DOUBLE_EQ(c.ValDiv, 0.02 * (n + 1));
  }
  EXPECT_EQ(o.Trigger.Mode.Mode, 2);
  EXPECT_EQ(o.Trigger.Mode.Channel, 3);
  EXPECT_EQ(o.Trigger.Color, 0xFFu);
  EXPECT_EQ(o.Trigger.Position, 40);
  EXPECT_DOUBLE_EQ(o.Trigger.Level, -12.75);
}

TEST(OsziSettings, DefaultsAndOutOfRangeValues) {
  ortax::test::TempDir dir;
  const std::string file = dir.file("ortax.ini");
  // The key "Backcolor" differs in case from "BackColor" and is still read, so key lookup ignores
  // case.
  ortax::test::WriteFileBytes(file,
                              "[Oszi]\r\nBackcolor=255\r\nPrescale=0\r\nDataSize=9999\r\nTimeDivNum=0\r\n"
                              "chanelAxis1=7\r\nchanelScaler1=0\r\nchanelValDiv1=0\r\nTriggerPosition=-5\r\n"
                              "XChanel=9\r\nTimeDiv=nan\r\n");
  TMyIniFile ini(file);
  TOszi o;
  o.ReadSettings(ini);
  // Values out of range are clamped or replaced on reading: prescale to 1, size to 512, division
  // count to 1, axis to 4, scaler 0 to 1, ValDiv to kMinValDiv, position to 1, X channel to 3, and
  // a NaN TimeDiv to 2,500,000.
  EXPECT_EQ(o.BackColor, 255u);
  EXPECT_EQ(o.Prescale, 1);
  EXPECT_EQ(o.DataSize, 512);
  EXPECT_EQ(o.TimeDivNum, 1);
  EXPECT_DOUBLE_EQ(o.TimeDiv, 2500000);
  EXPECT_EQ(o.Channels[1].Axis, 4);
  EXPECT_DOUBLE_EQ(o.Channels[1].Scaler, 1);
  EXPECT_DOUBLE_EQ(o.Channels[1].ValDiv, kMinValDiv);
  EXPECT_EQ(o.Trigger.Position, 1);
  EXPECT_EQ(o.XChanel, 3);
  // Keys that are missing give the defaults.
  EXPECT_EQ(o.LineColor, 0x808040u);
  EXPECT_EQ(o.Channels[2].Signal, 2);
  EXPECT_EQ(o.Channels[2].Color, 0x00FFFFu);
  EXPECT_TRUE(o.Channels[2].Checked);
  EXPECT_DOUBLE_EQ(o.Channels[2].ValDiv, 10000000);
  EXPECT_EQ(o.Trigger.Color, 0xFF00FFu);
}

TEST(OsziCursor, PlacingClampsToSpanAndSamples) {
  TOsziVertCursor c;
  // The span is 500 px over 10 intervals, 50 px per sample.
  c.SetSpan(50, 550);
  c.SetSampleCount(11);  // 50 px per sample
  struct Case {
    double x, expectX;
    int32_t index;
  };
  // The index is the nearest sample: 74 → 24/50 = 0.48 → 0 and 76 → 0.52 → 1. X keeps the placed
  // pixel and is clamped only to the span.
  for (const Case& k : {Case{50, 50, 0}, Case{74, 74, 0}, Case{76, 76, 1}, Case{300, 300, 5}, Case{549, 549, 10},
                        Case{9999, 550, 10}, Case{-40, 50, 0}}) {
    c.PlaceAt(k.x);
    EXPECT_DOUBLE_EQ(c.X, k.expectX) << k.x;
    EXPECT_EQ(c.SampleIndex, k.index) << k.x;
  }
  c.PlaceAt(550);
  // Sample 10 is clamped to the last sample received. With none received the index is −1.
  EXPECT_EQ(c.IndexIn(4), 3);  // only four samples came
  EXPECT_EQ(c.IndexIn(0), -1);
  c.SetSampleCount(1);
  EXPECT_EQ(c.SampleIndex, 0);
  // A span whose right edge lies left of its left edge yields index 0 and time 0.
  c.SetSpan(100, 20);  // right below left: an empty span
  EXPECT_EQ(c.SampleIndex, 0);
  EXPECT_DOUBLE_EQ(c.TimeAt(2, 0, 8), 0);

  TOszi o;
  o.PrepareRecord({"3\t1\t62.5\t1\t1\t0\t0\t0\t0;x;2;[mm]", "1\t0\r\n2\t0\r\n3\t0\r\n", 1});
  o.Cursor1.SetSpan(0, 100);
  o.Cursor1.SetSampleCount(512);
  // The cursor sits on sample 511 of 512, but only three rows came, so the value is taken from the
  // last row.
  o.Cursor1.PlaceAt(100);
  EXPECT_EQ(o.CursorValue(o.Cursor1, 0), 6);  // the last sample received, scaled by 2
  // Channel 2 has no descriptor in this record, and 7 is not a channel, so neither gives a value.
  EXPECT_FALSE(o.CursorValue(o.Cursor1, 2).has_value());
  EXPECT_FALSE(o.CursorValue(o.Cursor1, 7).has_value());
}

}  // namespace
}  // namespace ortax::scope
