/*
 * Builds everything the plot window paints, as plain pixel geometry, from a TPlotInput that
 * FillPlotInput copies out of the scope's settings and last record header. PlotFrame derives the
 * margins and pixel scales from the picture size, font height and division counts. BuildPlotScene
 * then adds the grids and labels, then either the time traces or the XY points, then the channel,
 * trigger and cursor markers, in that order. Trace points pass through ClipPolyline, which reduces
 * each pixel column and cuts the polyline at the picture's edges. Every marker gets its polygon
 * and a grabbing rectangle from Marker.
 */
#include "scope/PlotGeometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "scope/Oszi.h"

namespace ortax {

namespace {

// The bound that LimitedRound clamps every sample-derived coordinate to before rounding, so the
// later additions of frame offsets stay within int.
constexpr double kYLimit = 536870912.0;
// Grid lines closer than this many pixels are not drawn (a grid count the
// operator typed far too large would otherwise paint millions of lines).
constexpr double kMinGridSpacing = 2.0;

// Rounds half away from zero (lround). Positive infinity gives max/2, and negative infinity or NaN
// give min/2. Finite values are first clamped to ±1e9, so lround's result always fits in an int.
int Round(double v) {
  if (!std::isfinite(v)) return v > 0 ? std::numeric_limits<int>::max() / 2 : std::numeric_limits<int>::min() / 2;
  v = std::clamp(v, -1.0e9, 1.0e9);
  return static_cast<int>(std::lround(v));
}

// round(t) limited to ±536870912; NaN counts as 0.
int LimitedRound(double t) {
  // NaN is tested first because clamp would pass it through unchanged and lround of NaN has no
  // defined int result.
  if (std::isnan(t)) return 0;
  return static_cast<int>(std::lround(std::clamp(t, -kYLimit, kYLimit)));
}

// A zero or non-finite divisor yields 0 instead of infinity or NaN. A TimeDiv of 0 therefore gives
// PxPerUs 0 and puts every sample at the left edge.
double SafeDiv(double a, double b) { return b != 0.0 && std::isfinite(b) ? a / b : 0.0; }

// Smallest rectangle holding all points, widened by grow on each side. For an empty polygon it
// stays inverted (Left > Right), so Contains is false everywhere.
TPlotRect BoundsOf(const std::vector<TPlotPoint>& poly, int grow) {
  TPlotRect r{std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
              std::numeric_limits<int>::min()};
  for (const TPlotPoint& p : poly) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  r.Left -= grow;
  r.Top -= grow;
  r.Right += grow;
  r.Bottom += grow;
  return r;
}

TPlotMarker Marker(uint32_t color, std::vector<TPlotPoint> poly) {
  TPlotMarker m;
  m.Color = color;
  // HitArea is computed before poly is moved into Polygon. With grow 2 a press up to 2 px beside
  // the triangle still grabs it.
  m.HitArea = BoundsOf(poly, 2);
  m.Polygon = std::move(poly);
  return m;
}

// Liang-Barsky: clips the segment a-b to the rectangle. False when nothing
// of it is inside; otherwise the clipped ends and whether each end moved.
bool ClipSegment(double x0, double y0, double x1, double y1, const TPlotRect& r, double& t0, double& t1) {
  // t0 and t1 are the segment parameters of the visible part. A t0 above 0 means the start was
  // moved in, and a t1 below 1 means the end was. The rectangle's edges count as inside.
  t0 = 0.0;
  t1 = 1.0;
  const double dx = x1 - x0, dy = y1 - y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x0 - r.Left, r.Right - x0, y0 - r.Top, r.Bottom - y0};
  for (int i = 0; i < 4; ++i) {
    // A segment parallel to this edge is either wholly inside its half-plane or wholly outside.
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    // Negative p means entering across this edge, which can only raise t0. Positive p means
    // leaving, which can only lower t1. Once t0 exceeds t1 nothing of the segment is visible.
    if (p[i] < 0.0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  return true;
}

// Consecutive points of one pixel column: first, lowest, highest, last (in
// the order they come). A polyline through them covers the same pixels.
std::vector<TPlotPoint> ReduceColumns(const std::vector<TPlotPoint>& pts) {
  std::vector<TPlotPoint> out;
  out.reserve(std::min<size_t>(pts.size(), 4096));
  size_t i = 0;
  // Only neighbouring points with equal X form a run. A later return to the same column starts a
  // new run.
  while (i < pts.size()) {
    size_t j = i + 1;
    while (j < pts.size() && pts[j].X == pts[i].X) ++j;
    // A run of at most four points cannot get shorter, so it is copied unchanged.
    if (j - i <= 4) {
      out.insert(out.end(), pts.begin() + static_cast<std::ptrdiff_t>(i), pts.begin() + static_cast<std::ptrdiff_t>(j));
    } else {
      // Strict comparisons keep the earliest lowest and highest point. Example run with Ys 3, 9,
      // 1, 4, 7, 2: lo is the Y=1 point and hi the Y=9 point, so the output is 3, 9, 1, 2, in
      // original order.
      size_t lo = i, hi = i;
      for (size_t k = i; k < j; ++k) {
        if (pts[k].Y < pts[lo].Y) lo = k;
        if (pts[k].Y > pts[hi].Y) hi = k;
      }
      out.push_back(pts[i]);
      const size_t a = std::min(lo, hi), b = std::max(lo, hi);
      // The extremes are emitted in sample order and skipped when they coincide with the first or
      // last point, so no point is written twice.
      if (a != i && a != j - 1) out.push_back(pts[a]);
      if (b != a && b != i && b != j - 1) out.push_back(pts[b]);
      out.push_back(pts[j - 1]);
    }
    i = j;
  }
  return out;
}

void AddLabel(TPlotScene& s, int x, int y, TPlotAlign align, std::string text) {
  s.Labels.push_back(TPlotLabel{{x, y}, align, std::move(text)});
}

// Pixels per value unit: frame height over (divisions × units per division). Example: a height of
// 434 with 8 divisions and ValDiv 1 gives 54.25.
double PixelsPerUnitOf(const TPlotFrame& f, int32_t powerDivNum, double valDiv) {
  return SafeDiv(f.B - f.T, std::max<int32_t>(1, powerDivNum) * valDiv);
}

int32_t HeaderPrescale(const TPlotInput& in) {
  // The record's own prescale wins when the header is valid and positive. Otherwise the configured
  // one is used.
  return in.Header.Valid && in.Header.Prescale > 0 ? in.Header.Prescale : in.Prescale;
}

}  // namespace

TPlotFrame PlotFrame(const TPlotInput& in) {
  TPlotFrame f;
  // With FontHeight 13 on 640 × 480: L=26, T=Round(19.5)=20, R=620, B=454 and ZeroY=217+20=237.
  // DivWidth is 594/8=74.25 and DivHeight 434/8=54.25. A negative font height counts as its
  // magnitude.
  const int h = std::abs(in.FontHeight);
  f.L = 2 * h;
  f.T = Round(1.5 * h);
  f.R = in.Width - f.T;
  f.B = in.Height - f.L;
  f.ZeroY = Round((f.B - f.T) / 2.0) + f.T;
  // Division counts below 1 are treated as 1, so these divisions never divide by zero.
  f.DivWidth = static_cast<double>(f.R - f.L) / std::max<int32_t>(1, in.TimeDivNum);
  f.DivHeight = static_cast<double>(f.B - f.T) / std::max<int32_t>(1, in.PowerDivNum);
  f.PxPerUs = SafeDiv(f.R - f.L, std::max<int32_t>(1, in.TimeDivNum) * in.TimeDiv);
  return f;
}

uint32_t FineGridColor(uint32_t backColor) {
  uint32_t out = 0;
  // Only the three low bytes are processed, so the top byte of the result is 0. Example: 0x282800
  // gives 0x3C3C14, since 0x28 (40) becomes 60 and 0x00 becomes 20.
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (backColor >> shift) & 0xFF;
    out |= (c < 236 ? c + 20 : c - 20) << shift;
  }
  return out;
}

int TriggerX(const TPlotInput& in, const TPlotFrame& f, int32_t prescale, int32_t position) {
  // LimitedRound caps the product, so an extreme position or prescale gives a far-off but
  // representable x.
  return LimitedRound(static_cast<double>(position) * prescale * in.SampleTime * f.PxPerUs) + f.L;
}

std::string PlotNumber(double value) {
  if (!std::isfinite(value)) return "?";
  char buf[64];
  // Fixed format with one decimal. to_chars is locale-independent, so the separator is always a
  // point.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  if (r.ec != std::errc()) return "?";
  std::string s(buf, r.ptr);
  // Small negatives such as -0.04 format as "-0.0", which is shown as "0.0".
  if (s == "-0.0") s = "0.0";
  return s;
}

const char* TimeUnitText(int timeUnit) {
  switch (timeUnit) {
    case 1:
      return "ms";
    case 2:
      return "s";
    // Any value other than 1 or 2 gets this text.
    default:
      return "\xC2\xB5s";
  }
}

// Converts the µs-based TimeDiv into the shown unit. Values other than 1 or 2 leave it in µs.
double TimeFactorOf(int timeUnit) {
  switch (timeUnit) {
    case 1:
      return 0.001;
    case 2:
      return 0.000001;
    default:
      return 1.0;
  }
}

std::pair<int, int> CursorSpan(const TPlotInput& in, const TPlotFrame& f) {
  // The span runs from the first to the last sample of the record. A SampleCount of 0 or 1 gives a
  // span of zero width at L.
  const double samples = std::max<int32_t>(1, in.SampleCount) - 1;
  const int right = LimitedRound(f.PxPerUs * samples * HeaderPrescale(in) * in.SampleTime) + f.L;
  return {f.L, right};
}

int32_t CursorSampleIndex(int x, int spanLeft, int spanRight, int32_t sampleCount) {
  // Example: span 26..620 with 513 samples gives 594/512 ≈ 1.16 px per sample. x=100 gives 74/1.16
  // ≈ 63.8, which rounds to sample 64.
  if (sampleCount < 2 || spanRight <= spanLeft) return 0;
  x = std::clamp(x, spanLeft, spanRight);
  const double perSample = static_cast<double>(spanRight - spanLeft) / (sampleCount - 1);
  return std::clamp<int32_t>(Round((x - spanLeft) / perSample), 0, sampleCount - 1);
}

bool ChannelDrawn(const TPlotInput& in, int n) {
  // Without a valid record header no channel is drawn.
  if (n < 0 || n > 3 || !in.Header.Valid) return false;
  const TPlotChannel& c = in.Channels[static_cast<size_t>(n)];
  // The signal check keeps a record taken for another signal from being drawn under this channel's
  // settings.
  return c.Checked && c.Samples && !c.Samples->empty() && in.Header.Signal[static_cast<size_t>(n)] == c.Signal;
}

int TracePenWidth(const TPlotInput& in) {
  if (!in.Header.Valid) return 1;
  // A record taken with another trigger mode or channel always gets the thick pen.
  if (in.Header.TrigMode != in.TrigMode || in.Header.TrigChannel != in.TrigChannel) return 2;
  double scale = 1.0, scaler = 1.0;
  if (in.TrigChannel >= 0 && in.TrigChannel <= 3) {
    scale = in.Header.Scale[static_cast<size_t>(in.TrigChannel)];
    scaler = in.Channels[static_cast<size_t>(in.TrigChannel)].Scaler;
  }
  // The header's level is converted by the header scale and the channel's Scaler before comparing,
  // with a tolerance of 0.0001.
  return std::fabs(in.TrigLevel - in.Header.TrigLevel * scale * scaler) > 0.0001 ? 2 : 1;
}

std::vector<std::vector<TPlotPoint>> ClipPolyline(const std::vector<TPlotPoint>& points, const TPlotRect& clip) {
  std::vector<std::vector<TPlotPoint>> pieces;
  // Reducing before clipping keeps the segment count near a few per pixel column, whatever the
  // sample count.
  const std::vector<TPlotPoint> pts = ReduceColumns(points);
  // A single point cannot form a segment, so it is kept only when it lies inside. Empty input
  // skips the loop below and yields no pieces.
  if (pts.size() == 1) {
    if (clip.Contains(pts[0].X, pts[0].Y)) pieces.push_back(pts);
    return pieces;
  }
  std::vector<TPlotPoint> cur;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const TPlotPoint a = pts[i], b = pts[i + 1];
    // Segments wholly inside extend the current piece. The piece is seeded with a only when it is
    // empty, so shared points are not repeated.
    if (clip.Contains(a.X, a.Y) && clip.Contains(b.X, b.Y)) {
      if (cur.empty()) cur.push_back(a);
      cur.push_back(b);
      continue;
    }
    double t0, t1;
    if (!ClipSegment(a.X, a.Y, b.X, b.Y, clip, t0, t1)) {
      // A segment that misses the rectangle ends the current piece, since the line must not jump
      // across the gap.
      if (!cur.empty()) pieces.push_back(std::move(cur)), cur.clear();
      continue;
    }
    const TPlotPoint ca{Round(a.X + t0 * (b.X - a.X)), Round(a.Y + t0 * (b.Y - a.Y))};
    const TPlotPoint cb{Round(a.X + t1 * (b.X - a.X)), Round(a.Y + t1 * (b.Y - a.Y))};
    // The line comes in from outside here, so any open piece is closed and a new one starts at the
    // entry point.
    if (t0 > 0.0 && !cur.empty()) pieces.push_back(std::move(cur)), cur.clear();
    if (cur.empty()) cur.push_back(ca);
    cur.push_back(cb);
    // The line leaves here, so the piece ends at the exit point.
    if (t1 < 1.0) pieces.push_back(std::move(cur)), cur.clear();
  }
  if (!cur.empty()) pieces.push_back(std::move(cur));
  return pieces;
}

TPlotScene BuildPlotScene(const TPlotInput& in) {
  TPlotScene s;
  s.BackColor = in.BackColor;
  s.LineColor = in.LineColor;
  s.FineColor = FineGridColor(in.BackColor);
  s.XYColor = in.TrigColor;
  const TPlotFrame f = PlotFrame(in);
  s.Frame = f;
  const int h = std::abs(in.FontHeight);
  // A picture too small for a frame shows its background only.
  if (f.R - f.L < 4 || f.B - f.T < 4) return s;
  const int32_t timeDivs = std::max<int32_t>(1, in.TimeDivNum);
  const int32_t powerDivs = std::max<int32_t>(1, in.PowerDivNum);
  const int32_t horzGrid = std::max<int32_t>(1, in.HorzGrid);
  const int32_t vertGrid = std::max<int32_t>(1, in.VertGrid);

  // Fine grid.
  if (f.DivWidth / horzGrid >= kMinGridSpacing) {
    // The fine lines sit 2 px inside the frame edges. Example: DivWidth 74.25 with HorzGrid 5 puts
    // one every 14.85 px, well above kMinGridSpacing.
    for (int32_t i = 0; i < timeDivs; ++i)
      for (int32_t k = 1; k < horzGrid; ++k) {
        // Rounding the division start and the in-division offset separately keeps fine lines
        // aligned with the rounded main lines.
        const int x = Round(i * f.DivWidth) + f.L + Round(f.DivWidth / horzGrid * k);
        s.FineGrid.push_back({{x, f.T + 2}, {x, f.B - 2}});
      }
  }
  if (f.DivHeight / vertGrid >= kMinGridSpacing) {
    for (int32_t i = 0; i < powerDivs; ++i)
      for (int32_t k = 1; k < vertGrid; ++k) {
        const int y = f.B - Round(i * f.DivHeight) - Round(f.DivHeight / vertGrid * k);
        s.FineGrid.push_back({{f.L + 2, y}, {f.R - 2, y}});
      }
  }
  // Main grid and labels.
  AddLabel(s, f.L, f.B + 1, TPlotAlign::TopLeft, "0");
  if (f.DivWidth >= kMinGridSpacing) {
    const double factor = TimeFactorOf(in.TimeUnit);
    for (int32_t k = 1; k < timeDivs; ++k) {
      const int x = Round(k * f.DivWidth) + f.L;
      s.MainGrid.push_back({{x, f.T}, {x, f.B}});
      AddLabel(s, x, f.B + 1, TPlotAlign::TopCenter, PlotNumber(k * in.TimeDiv * factor));
    }
  }
  // The unit text goes one font height lower than the numbers, under the right edge.
  AddLabel(s, f.R, f.B + 1 + h, TPlotAlign::TopRight, TimeUnitText(in.TimeUnit));
  if (f.DivHeight >= kMinGridSpacing) {
    for (int32_t k = 1; k < powerDivs; ++k) {
      const int y = f.B - Round(k * f.DivHeight);
      s.MainGrid.push_back({{f.L, y}, {f.R, y}});
    }
  }
  AddLabel(s, f.L - 2, f.ZeroY, TPlotAlign::RightMiddle, "0");

  // Traces and XY points are clipped to the whole picture, not the frame, so they may run into the
  // margins.
  const TPlotRect picture{0, 0, in.Width - 1, in.Height - 1};
  const int32_t hdrPrescale = HeaderPrescale(in);

  // Traces or XY points.
  if (in.XYBetrieb) {
    // Out-of-range channel numbers are clamped, not rejected.
    const int32_t xc = std::clamp<int32_t>(in.XChanel, 0, 3), yc = std::clamp<int32_t>(in.YChanel, 0, 3);
    if (ChannelDrawn(in, xc) && ChannelDrawn(in, yc)) {
      const TPlotChannel& X = in.Channels[static_cast<size_t>(xc)];
      const TPlotChannel& Y = in.Channels[static_cast<size_t>(yc)];
      // Both axes use the smaller division count, so one value unit spans the same pixel length
      // per ValDiv on X and Y.
      const int32_t m = std::min(timeDivs, powerDivs);
      const double xs = SafeDiv(f.R - f.L, m * X.ValDiv), ys = SafeDiv(f.B - f.T, m * Y.ValDiv);
      const double sx = in.Header.Scale[static_cast<size_t>(xc)], sy = in.Header.Scale[static_cast<size_t>(yc)];
      // Only sample pairs that exist in both channels are plotted.
      const size_t n = std::min(X.Samples->size(), Y.Samples->size());
      const int cx = Round((f.R - f.L) / 2.0) + f.L;
      // Points whose 5 × 5 ellipse lies wholly outside the picture are left out.
      const TPlotRect keep{picture.Left - 3, picture.Top - 3, picture.Right + 3, picture.Bottom + 3};
      // The start value cannot equal any computed point, so the first kept point is never skipped.
      // Each later point is skipped when equal to its predecessor.
      TPlotPoint last{std::numeric_limits<int>::min(), 0};
      for (size_t i = 0; i < n; ++i) {
        // X grows to the right, as on the time axis.
        const TPlotPoint p{cx + LimitedRound((sx * (*X.Samples)[i] * X.Scaler + X.Offset) * xs),
                           f.ZeroY - LimitedRound((sy * (*Y.Samples)[i] * Y.Scaler + Y.Offset) * ys)};
        if (keep.Contains(p.X, p.Y) && !(p == last)) s.XYPoints.push_back(p);
        last = p;
      }
    }
  } else {
    // The received trigger point falls on the configured one.
    const int d = TriggerX(in, f, in.Prescale, in.TrigPosition) - TriggerX(in, f, hdrPrescale, in.Header.Position);
    const int pen = TracePenWidth(in);
    // Samples are spaced by the record's prescale.
    const double dxPerSample = hdrPrescale * in.SampleTime * f.PxPerUs;
    for (int n = 0; n < 4; ++n) {
      if (!ChannelDrawn(in, n)) continue;
      const TPlotChannel& c = in.Channels[static_cast<size_t>(n)];
      TPlotTrace t;
      t.Channel = n;
      t.Color = c.Color;
      t.PenWidth = pen;
      t.PixelsPerUnit = PixelsPerUnitOf(f, powerDivs, c.ValDiv);
      const double scale = in.Header.Scale[static_cast<size_t>(n)];
      const std::vector<double>& v = *c.Samples;
      std::vector<TPlotPoint> pts;
      // Discrete mode can add one step point per sample, hence twice the room.
      pts.reserve(in.Discret ? 2 * v.size() : v.size());
      for (size_t i = 0; i < v.size(); ++i) {
        const TPlotPoint p{LimitedRound(static_cast<double>(i) * dxPerSample) + f.L + d,
                           f.ZeroY - LimitedRound((scale * v[i] * c.Scaler + c.Offset) * t.PixelsPerUnit)};
        // Discrete mode inserts a point at the new x and the previous y, so the trace draws as
        // steps instead of slopes.
        if (in.Discret && !pts.empty()) pts.push_back({p.X, pts.back().Y});
        pts.push_back(p);
      }
      t.Pieces = ClipPolyline(pts, picture);
      s.Traces.push_back(std::move(t));
    }
  }

  // Channel markers: a triangle in the right margin at each shown
  // channel's zero, pointing at the frame; grabbing it drags the offset.
  const int ms = std::max(3, h / 2);
  // Markers are made for every checked channel, drawn or not. Unchecked channels keep an empty
  // polygon.
  for (int n = 0; n < 4; ++n) {
    const TPlotChannel& c = in.Channels[static_cast<size_t>(n)];
    if (!c.Checked) continue;
    const double ppu = PixelsPerUnitOf(f, powerDivs, c.ValDiv);
    // The zero is clamped to the frame, so a channel offset far off screen still leaves a
    // grabbable marker at the edge.
    const int y = std::clamp(f.ZeroY - LimitedRound(c.Offset * ppu), f.T, f.B);
    s.ChannelMarkers[static_cast<size_t>(n)] = Marker(c.Color, {{f.R + 1, y}, {f.R + 1 + ms, y - ms}, {f.R + 1 + ms, y + ms}});
  }

  // Trigger markers.
  if (!in.XYBetrieb) {
    // When following, x comes from the configured trigger position. Otherwise it is the operator's
    // dragged column. The unclamped value is kept in the scene and only the triangle is clamped.
    s.PositionX = in.FollowPosition ? TriggerX(in, f, in.Prescale, in.TrigPosition) : in.PositionX;
    const int px = std::clamp(s.PositionX, f.L, f.R);
    s.HasPositionMarker = true;
    s.PositionMarker = Marker(in.TrigColor, {{px, f.T - 1}, {px - ms, f.T - 1 - ms}, {px + ms, f.T - 1 - ms}});
    // A level marker exists only when the trigger channel is one of the four channels.
    if (in.TrigChannel >= 0 && in.TrigChannel <= 3) {
      const TPlotChannel& c = in.Channels[static_cast<size_t>(in.TrigChannel)];
      // The level line sits where the trigger level would appear on that channel's trace, offset
      // included.
      s.LevelY = in.FollowLevel
                     ? f.ZeroY - LimitedRound((in.TrigLevel + c.Offset) * PixelsPerUnitOf(f, powerDivs, c.ValDiv))
                     : in.LevelY;
      const int ly = std::clamp(s.LevelY, f.T, f.B);
      s.HasLevelMarker = true;
      s.LevelMarker = Marker(in.TrigColor, {{f.L - 1, ly}, {f.L - 1 - ms, ly - ms}, {f.L - 1 - ms, ly + ms}});
    }
  }

  // Cursors.
  const auto [spanLeft, spanRight] = CursorSpan(in, f);
  s.CursorSpanLeft = spanLeft;
  s.CursorSpanRight = spanRight;
  // No cursors are drawn before a record was requested, but the span above is always set.
  if (in.Requested) {
    for (int c = 0; c < 2; ++c) {
      const TPlotCursorInput& ci = in.Cursors[static_cast<size_t>(c)];
      TPlotCursorDraw& cd = s.Cursors[static_cast<size_t>(c)];
      if (!ci.Active) continue;
      cd.Shown = true;
      cd.Color = ci.Color;
      const int x = std::clamp(ci.X, f.L, f.R);
      // The triangle hangs from the frame's top edge, inside the frame.
      cd.Marker = Marker(ci.Color, {{x, f.T + 1 + ms}, {x - ms, f.T + 1}, {x + ms, f.T + 1}});
      // Cursor c gets c+1 strokes, 3 px apart, starting ms+3 px right of its column. Example: with
      // ms 6 at x=100, cursor 1 has strokes at 109 and 112.
      for (int k = 0; k <= c; ++k) {
        const int tx = x + ms + 3 + 3 * k;
        cd.Tally.push_back({{tx, f.T + 2}, {tx, f.T + 2 + ms}});
      }
      if (ci.ShowLine) {
        cd.HasLine = true;
        cd.Line = {{x, f.T + 1}, {x, f.B - 1}};
      }
      // A cursor outside the record's samples gets an arrow at the span edge pointing outwards,
      // towards where it actually is.
      if (ci.X < spanLeft || ci.X > spanRight) {
        cd.HasArrow = true;
        const int y = f.T + 3 * ms;
        if (ci.X < spanLeft) {
          // The left arrow is kept inside the frame even when the span starts left of it.
          const int ax = std::max(f.L, spanLeft) + 1;
          cd.Arrow = Marker(ci.Color, {{ax, y}, {ax + ms, y - ms}, {ax + ms, y + ms}});
        } else {
          const int ax = std::clamp(spanRight, f.L, f.R) - 1;
          cd.Arrow = Marker(ci.Color, {{ax, y}, {ax - ms, y - ms}, {ax - ms, y + ms}});
        }
      }
    }
  }
  return s;
}

void FillPlotInput(const scope::TOszi& oszi, bool withRecord, int width, int height, int fontHeight, TPlotInput& in) {
  // Sizes and division counts are raised to at least 1 here, so the geometry never divides by
  // zero.
  in.Width = std::max(1, width);
  in.Height = std::max(1, height);
  in.FontHeight = fontHeight;
  in.TimeDivNum = std::max<int32_t>(1, oszi.TimeDivNum);
  in.PowerDivNum = std::max<int32_t>(1, oszi.PowerDivNum);
  in.HorzGrid = std::max<int32_t>(1, oszi.HorzGrid);
  in.VertGrid = std::max<int32_t>(1, oszi.VertGrid);
  in.TimeDiv = oszi.TimeDiv;
  in.TimeUnit = oszi.TimeUnit;
  in.SampleTime = oszi.SampleTime;
  in.Prescale = oszi.Prescale;
  in.LineColor = oszi.LineColor;
  in.BackColor = oszi.BackColor;
  const scope::TTrigger& t = oszi.Trigger;
  in.TrigMode = t.Mode.Mode;
  in.TrigChannel = t.Mode.Channel;
  in.TrigPosition = t.Position;
  in.TrigLevel = t.Level;
  in.TrigColor = t.Color;
  in.FollowPosition = t.FollowPosition;
  in.FollowLevel = t.FollowLevel;
  // Clamping to ±1e8 before lround keeps the conversion to int in range for any stored pixel
  // value.
  in.PositionX = static_cast<int>(std::lround(std::clamp(t.PositionX, -1e8, 1e8)));
  in.LevelY = static_cast<int>(std::lround(std::clamp(t.LevelY, -1e8, 1e8)));
  in.Discret = oszi.Discret;
  in.XYBetrieb = oszi.XYBetrieb;
  in.XChanel = oszi.XChanel;
  in.YChanel = oszi.YChanel;
  // The header is reset on each call, so a stale record header never survives a call without a
  // valid record.
  in.Header = TPlotHeader{};
  if (withRecord && oszi.Params.Valid()) {
    const scope::TScopeHeader& h = oszi.RecordHeader();
    in.Header.Valid = true;
    in.Header.Prescale = h.Prescale;
    in.Header.Position = h.Position;
    in.Header.TrigMode = h.TrigMode;
    in.Header.TrigChannel = h.TrigChannel;
    in.Header.TrigLevel = h.TrigLevel;
    for (int n = 0; n < 4; ++n) {
      in.Header.Signal[n] = h.Signal[n];
      in.Header.Scale[n] = h.Scale[n];
    }
  }
  for (int n = 0; n < 4; ++n) {
    const scope::TChanel& c = oszi.Channels[n];
    // Samples points into oszi's channel, so in is usable only while oszi and that vector live
    // unchanged.
    in.Channels[n] = TPlotChannel{c.Checked, c.Signal, c.Scaler, c.Offset, c.ValDiv, c.Color, &c.Samples};
  }
  in.Requested = oszi.Requested;
  // The cursor span and sample index use the configured data size.
  in.SampleCount = oszi.DataSize;
}

}  // namespace ortax
