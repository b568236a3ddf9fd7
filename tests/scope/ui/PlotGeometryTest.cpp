// The plot's geometry without a painter: margins, grid labels, which
// channels are drawn, where samples land (trigger shift, XY scaling), the
// pen that marks a record taken with other trigger settings, cursor spans,
// and the clipping and column reduction that keep long or wild traces cheap.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scope/PlotGeometry.h"

namespace ortax {
namespace {

// A 640 × 480 picture with a 10 px font: L 20, T 15, R 625, B 460.
TPlotInput BaseInput() {
  TPlotInput in;
  in.Width = 640;
  in.Height = 480;
  in.FontHeight = 10;
  in.TimeDivNum = 8;
  in.PowerDivNum = 8;
  in.TimeDiv = 1000.0;
  in.TimeUnit = 1;
  in.SampleTime = 62.5;
  in.Prescale = 1;
  in.TrigPosition = 1;
  in.Header.Valid = true;
  in.Header.Prescale = 1;
  in.Header.Position = 1;
  for (int n = 0; n < 4; ++n) {
    in.Channels[n].Signal = n;
    in.Channels[n].ValDiv = 1.0;
    in.Header.Signal[n] = n;
  }
  return in;
}

std::vector<std::string> TimeLabels(const TPlotScene& s) {
  std::vector<std::string> out;
  for (const TPlotLabel& l : s.Labels)
    if (l.Align == TPlotAlign::TopCenter || l.Align == TPlotAlign::TopRight) out.push_back(l.Text);
  return out;
}

TEST(PlotGeometry, FrameFollowsTheFontHeight) {
  TPlotInput in = BaseInput();
  const TPlotFrame f = PlotFrame(in);
  EXPECT_EQ(f.L, 20);
  EXPECT_EQ(f.T, 15);
  EXPECT_EQ(f.R, 625);
  EXPECT_EQ(f.B, 460);
  EXPECT_EQ(f.ZeroY, 238);  // round(445 / 2) + 15
  in.FontHeight = -12;      // a negative height counts by its size
  EXPECT_EQ(PlotFrame(in).L, 24);
  EXPECT_EQ(PlotFrame(in).T, 18);
}

TEST(PlotGeometry, TimeLabelsCarryOneDecimalInTheChosenUnit) {
  struct Case {
    int32_t divs;
    double timeDiv;
    int unit;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {8, 1000.0, 1, {"1.0", "2.0", "3.0", "4.0", "5.0", "6.0", "7.0", "ms"}},
      {4, 2500000.0, 2, {"2.5", "5.0", "7.5", "s"}},
      {3, 62.5, 0, {"62.5", "125.0", "\xC2\xB5s"}},
  };
  for (const Case& c : cases) {
    TPlotInput in = BaseInput();
    in.TimeDivNum = c.divs;
    in.TimeDiv = c.timeDiv;
    in.TimeUnit = c.unit;
    const TPlotScene s = BuildPlotScene(in);
    EXPECT_EQ(TimeLabels(s), c.labels) << c.divs << " x " << c.timeDiv;
    // One vertical main line a label, one horizontal a value division.
    EXPECT_EQ(s.MainGrid.size(), static_cast<size_t>(c.divs - 1 + 7));
  }
}

TEST(PlotGeometry, FineGridAndItsColour) {
  TPlotInput in = BaseInput();
  in.HorzGrid = 5;
  in.VertGrid = 2;
  const TPlotScene s = BuildPlotScene(in);
  EXPECT_EQ(s.FineGrid.size(), static_cast<size_t>(8 * 4 + 8 * 1));
  EXPECT_EQ(FineGridColor(0x282800), 0x3C3C14u);
  EXPECT_EQ(FineGridColor(0xF0FFEC), 0xDCEBD8u);
  // A grid count far too large draws no fine lines instead of millions.
  in.HorzGrid = 1000000;
  EXPECT_EQ(BuildPlotScene(in).FineGrid.size(), static_cast<size_t>(8 * 1));
}

TEST(PlotGeometry, OnlyChannelsWhoseHeaderSignalMatchesAreDrawn) {
  TPlotInput in = BaseInput();
  const std::vector<double> samples{0.0, 1.0, 2.0};
  for (auto& c : in.Channels) c.Samples = &samples;
  in.Header.Signal[1] = 7;      // recorded with another signal
  in.Channels[2].Checked = false;
  in.Channels[3].Samples = nullptr;
  const TPlotScene s = BuildPlotScene(in);
  ASSERT_EQ(s.Traces.size(), 1u);
  EXPECT_EQ(s.Traces[0].Channel, 0);
  in.Header.Valid = false;  // nothing received yet
  EXPECT_TRUE(BuildPlotScene(in).Traces.empty());
}

TEST(PlotGeometry, SamplesLandWhereScaleOffsetAndTriggerShiftSay) {
  TPlotInput in = BaseInput();
  // 8 divisions of 1000 µs over 605 px; 16 samples a division at 62.5 µs.
  const std::vector<double> samples{0.0, 2.0, -2.0};
  in.Channels[0].Samples = &samples;
  in.Channels[0].ValDiv = 2.0;     // 445 / 16 px a unit
  in.Channels[0].Offset = 1.0;
  in.Header.Scale[0] = 0.5;
  const TPlotScene s = BuildPlotScene(in);
  ASSERT_EQ(s.Traces.size(), 1u);
  ASSERT_EQ(s.Traces[0].Pieces.size(), 1u);
  const auto& p = s.Traces[0].Pieces[0];
  const double ppu = 445.0 / 16.0, pxPerSample = 605.0 / 8000.0 * 62.5;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], (TPlotPoint{20, 238 - static_cast<int>(std::lround(1.0 * ppu))}));
  EXPECT_EQ(p[1], (TPlotPoint{20 + static_cast<int>(std::lround(pxPerSample)), 238 - static_cast<int>(std::lround(2.0 * ppu))}));
  EXPECT_EQ(p[2], (TPlotPoint{20 + static_cast<int>(std::lround(2 * pxPerSample)), 238}));

  // The trigger is now set 10 samples later than the record was taken
  // with: the trace moves so that its trigger point lies on the configured
  // one.
  in.TrigPosition = 11;
  const TPlotScene shifted = BuildPlotScene(in);
  ASSERT_FALSE(shifted.Traces.at(0).Pieces.empty());
  EXPECT_EQ(shifted.Traces[0].Pieces[0][0].X,
            20 + static_cast<int>(std::lround(11 * pxPerSample)) - static_cast<int>(std::lround(pxPerSample)));
}

TEST(PlotGeometry, DiscretHoldsEachValueUntilTheNextSample) {
  TPlotInput in = BaseInput();
  const std::vector<double> samples{0.0, 1.0, 1.0, -1.0};
  in.Channels[0].Samples = &samples;
  in.Discret = true;
  in.Header.Prescale = 40;  // a sample every 151 px or so: no column holds two
  const TPlotScene s = BuildPlotScene(in);
  const auto& pts = s.Traces.at(0).Pieces.at(0);
  ASSERT_EQ(pts.size(), 7u);
  for (size_t i = 1; i < pts.size(); ++i) {
    const bool horizontal = i % 2 == 1;
    if (horizontal) EXPECT_EQ(pts[i].Y, pts[i - 1].Y) << i;
    else EXPECT_EQ(pts[i].X, pts[i - 1].X) << i;
  }
}

TEST(PlotGeometry, ThickerPenForARecordTakenWithOtherTriggerSettings) {
  struct Case {
    int32_t hdrMode, hdrChannel;
    double hdrLevel;
    int pen;
  };
  const Case cases[] = {{2, 1, 5.0, 1}, {3, 1, 5.0, 2}, {2, 0, 5.0, 2}, {2, 1, 4.0, 2}, {2, 1, 5.00000001, 1}};
  for (const Case& c : cases) {
    TPlotInput in = BaseInput();
    in.TrigMode = 2;
    in.TrigChannel = 1;
    in.Header.Scale[1] = 0.5;
    in.Channels[1].Scaler = 4.0;
    in.TrigLevel = 10.0;  // = 5 × 0.5 × 4
    in.Header.TrigMode = c.hdrMode;
    in.Header.TrigChannel = c.hdrChannel;
    in.Header.TrigLevel = c.hdrLevel;
    EXPECT_EQ(TracePenWidth(in), c.pen) << c.hdrMode << " " << c.hdrChannel << " " << c.hdrLevel;
  }
}

TEST(PlotGeometry, XYScalesBothAxesByTheSmallerDivisionCount) {
  TPlotInput in = BaseInput();
  in.XYBetrieb = true;
  in.TimeDivNum = 10;
  in.PowerDivNum = 8;
  in.XChanel = 0;
  in.YChanel = 1;
  const std::vector<double> xs{0.0, 1.0}, ys{0.0, 1.0};
  in.Channels[0].Samples = &xs;
  in.Channels[1].Samples = &ys;
  const TPlotScene s = BuildPlotScene(in);
  ASSERT_EQ(s.XYPoints.size(), 2u);
  const int cx = static_cast<int>(std::lround(605 / 2.0)) + 20;
  EXPECT_EQ(s.XYPoints[0], (TPlotPoint{cx, 238}));
  // One unit (one ValDiv) is an eighth of the width and of the height.
  // X grows to the right.
  EXPECT_EQ(s.XYPoints[1], (TPlotPoint{cx + static_cast<int>(std::lround(605 / 8.0)),
                                       238 - static_cast<int>(std::lround(445 / 8.0))}));
  EXPECT_TRUE(s.Traces.empty());
  EXPECT_FALSE(s.HasPositionMarker);
  EXPECT_FALSE(s.HasLevelMarker);
}

TEST(PlotGeometry, TriggerMarkersFollowTheSettingsUntilDragged) {
  TPlotInput in = BaseInput();
  in.TrigPosition = 16;  // one division of 1000 µs at 62.5 µs a sample
  in.TrigChannel = 0;
  in.TrigLevel = 2.0;
  in.Channels[0].ValDiv = 1.0;
  TPlotScene s = BuildPlotScene(in);
  EXPECT_EQ(s.PositionX, 20 + static_cast<int>(std::lround(605 / 8.0)));
  EXPECT_EQ(s.LevelY, 238 - static_cast<int>(std::lround(2 * 445 / 8.0)));
  EXPECT_TRUE(s.PositionMarker.HitArea.Contains(s.PositionX, s.Frame.T - 3));
  in.FollowPosition = false;
  in.PositionX = 300;
  in.FollowLevel = false;
  in.LevelY = 100;
  s = BuildPlotScene(in);
  EXPECT_EQ(s.PositionX, 300);
  EXPECT_EQ(s.LevelY, 100);
  // A level far off the scale keeps its marker at the frame's edge.
  in.FollowLevel = true;
  in.TrigLevel = 1e30;
  s = BuildPlotScene(in);
  EXPECT_EQ(s.LevelMarker.Polygon[0].Y, s.Frame.T);
}

TEST(PlotGeometry, CursorSpanAndSampleIndex) {
  TPlotInput in = BaseInput();
  in.SampleCount = 129;  // 128 steps × 62.5 µs = 8000 µs: the whole width
  const auto [left, right] = CursorSpan(in, PlotFrame(in));
  EXPECT_EQ(left, 20);
  EXPECT_EQ(right, 625);
  EXPECT_EQ(CursorSampleIndex(20, left, right, 129), 0);
  EXPECT_EQ(CursorSampleIndex(625, left, right, 129), 128);
  EXPECT_EQ(CursorSampleIndex(20 + 605 / 2, left, right, 129), 64);
  EXPECT_EQ(CursorSampleIndex(-50, left, right, 129), 0);    // clamped
  EXPECT_EQ(CursorSampleIndex(9000, left, right, 129), 128);
  EXPECT_EQ(CursorSampleIndex(300, 20, 20, 129), 0);          // no span

  // Cursors show only after the first request; outside the span an arrow.
  in.SampleCount = 65;
  in.Cursors[0] = {true, true, 100, 0xC0C0C0};
  in.Cursors[1] = {true, false, 600, 0xC0C0C0};
  EXPECT_FALSE(BuildPlotScene(in).Cursors[0].Shown);
  in.Requested = true;
  const TPlotScene s = BuildPlotScene(in);
  EXPECT_TRUE(s.Cursors[0].HasLine);
  EXPECT_EQ(s.Cursors[0].Line.A.X, 100);
  EXPECT_FALSE(s.Cursors[0].HasArrow);
  EXPECT_EQ(s.Cursors[0].Tally.size(), 1u);
  EXPECT_FALSE(s.Cursors[1].HasLine);
  EXPECT_TRUE(s.Cursors[1].HasArrow);  // 600 lies right of the span (ends near 323)
  EXPECT_EQ(s.Cursors[1].Tally.size(), 2u);
}

TEST(PlotGeometry, WildAndLongTracesAreClippedAndReduced) {
  TPlotInput in = BaseInput();
  std::vector<double> wild{0.0, 1e300, -1e300, std::nan(""), 0.0};
  in.Channels[0].Samples = &wild;
  in.Header.Prescale = 40;
  const TPlotScene s = BuildPlotScene(in);
  for (const auto& piece : s.Traces.at(0).Pieces)
    for (const TPlotPoint& p : piece) {
      EXPECT_GE(p.X, 0);
      EXPECT_LE(p.X, 639);
      EXPECT_GE(p.Y, 0);
      EXPECT_LE(p.Y, 479);
    }

  // 100,000 samples over 605 columns: at most four points a column remain.
  std::vector<double> longTrace(100000);
  for (size_t i = 0; i < longTrace.size(); ++i) longTrace[i] = std::sin(static_cast<double>(i) * 0.01) * 3.0;
  in.Channels[0].Samples = &longTrace;
  in.Header.Prescale = 1;
  in.TimeDiv = 100000.0 * 62.5 / 8;
  size_t points = 0;
  const TPlotScene reduced = BuildPlotScene(in);
  for (const auto& piece : reduced.Traces.at(0).Pieces) points += piece.size();
  EXPECT_LE(points, 4u * 606u);
  EXPECT_GT(points, 605u);
}

TEST(PlotGeometry, ClipPolylineBreaksAtTheEdges) {
  const TPlotRect r{0, 0, 99, 99};
  // In, out over the top, back in: two pieces, each ending on the edge.
  const auto pieces = ClipPolyline({{10, 50}, {20, -50}, {30, 50}, {40, 60}}, r);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].front(), (TPlotPoint{10, 50}));
  EXPECT_EQ(pieces[0].back().Y, 0);
  EXPECT_EQ(pieces[1].front().Y, 0);
  EXPECT_EQ(pieces[1].back(), (TPlotPoint{40, 60}));
  // Wholly outside: nothing.
  EXPECT_TRUE(ClipPolyline({{-10, -10}, {-5, -20}}, r).empty());
  // A column of many points keeps its first, extremes and last.
  const auto col = ClipPolyline({{5, 50}, {5, 40}, {5, 10}, {5, 90}, {5, 60}, {5, 55}, {6, 55}}, r);
  ASSERT_EQ(col.size(), 1u);
  EXPECT_EQ(col[0], (std::vector<TPlotPoint>{{5, 50}, {5, 10}, {5, 90}, {5, 55}, {6, 55}}));
}

}  // namespace
}  // namespace ortax
