// The geometry of the oscilloscope's plot, without any drawing library:
// from the picture's size, its font height, the time base, the channels'
// scales and a received record it computes every line, label, trace point
// and marker the plot window paints. Everything it returns is already
// clipped to the picture (a trace point far outside never reaches the
// painter), and traces with more samples than the plot has pixel columns
// are reduced to what a pixel column can show (first, lowest, highest and
// last point of a column), so that a long record draws as fast as a short
// one and looks the same.
//
// Colours are kept as the controller software stores them: 0x00BBGGRR.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ortax {

namespace scope {
class TOszi;
}

struct TPlotPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPlotPoint&) const = default;
};

struct TPlotLine {
  TPlotPoint A;
  TPlotPoint B;
  bool operator==(const TPlotLine&) const = default;
};

struct TPlotRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool Contains(int x, int y) const { return x >= Left && x <= Right && y >= Top && y <= Bottom; }
};

// Where a label sits relative to its anchor point.
enum class TPlotAlign {
  TopLeft,      // the text's top-left corner at the anchor
  TopCenter,    // top edge, centred on the anchor's x
  TopRight,     // top edge, right edge at the anchor's x
  RightMiddle,  // right edge at the anchor's x, centred on its y
};

struct TPlotLabel {
  TPlotPoint At;
  TPlotAlign Align = TPlotAlign::TopLeft;
  std::string Text;
};

// One channel as the plot needs it.
struct TPlotChannel {
  bool Checked = true;
  int32_t Signal = 0;
  double Scaler = 1.0;
  double Offset = 0.0;
  double ValDiv = 1.0;
  uint32_t Color = 0x00FF00;
  const std::vector<double>* Samples = nullptr;  // not owned; may be null
};

// The header of the record being shown (what the controller says it did).
struct TPlotHeader {
  bool Valid = false;
  int32_t Prescale = 0;
  int32_t Position = 0;
  int32_t TrigMode = 0;
  int32_t TrigChannel = 0;
  double TrigLevel = 0.0;
  std::array<int32_t, 4> Signal{-1, -1, -1, -1};
  std::array<double, 4> Scale{1.0, 1.0, 1.0, 1.0};
};

struct TPlotCursorInput {
  bool Active = false;
  bool ShowLine = true;
  int X = 0;  // the cursor's current pixel column
  uint32_t Color = 0xC0C0C0;
};

struct TPlotInput {
  // Picture.
  int Width = 640;
  int Height = 480;
  int FontHeight = 13;
  // Time base and grid.
  int32_t TimeDivNum = 8;
  int32_t PowerDivNum = 8;
  int32_t HorzGrid = 5;
  int32_t VertGrid = 5;
  double TimeDiv = 2500000.0;  // µs per division
  int TimeUnit = 0;            // 0 µs, 1 ms, 2 s
  double SampleTime = 62.5;    // µs
  int32_t Prescale = 1;
  uint32_t LineColor = 0x808040;
  uint32_t BackColor = 0x282800;
  // Trigger as configured now.
  int32_t TrigMode = 0;
  int32_t TrigChannel = 0;
  int32_t TrigPosition = 1;
  double TrigLevel = 0.0;
  uint32_t TrigColor = 0xFF00FF;
  bool FollowPosition = true;
  bool FollowLevel = true;
  int PositionX = 0;  // used when not following
  int LevelY = 0;     // used when not following
  // Display.
  bool Discret = false;
  bool XYBetrieb = false;
  int32_t XChanel = 0;
  int32_t YChanel = 0;
  std::array<TPlotChannel, 4> Channels{};
  TPlotHeader Header;
  // Cursors (only drawn once a record was requested).
  bool Requested = false;
  int32_t SampleCount = 512;  // the data size field
  std::array<TPlotCursorInput, 2> Cursors{};
};

struct TPlotFrame {
  int L = 0, T = 0, R = 0, B = 0;
  int ZeroY = 0;
  double DivWidth = 0.0;   // pixels per time division
  double DivHeight = 0.0;  // pixels per value division
  double PxPerUs = 0.0;    // pixels per µs of the time axis
};

struct TPlotTrace {
  int Channel = 0;
  uint32_t Color = 0;
  int PenWidth = 1;  // 2: the record was taken with other trigger settings
  double PixelsPerUnit = 0.0;
  // Connected pieces after clipping to the picture.
  std::vector<std::vector<TPlotPoint>> Pieces;
};

// A filled polygon marker (trigger, channel and cursor markers, arrows).
struct TPlotMarker {
  uint32_t Color = 0;
  std::vector<TPlotPoint> Polygon;
  TPlotRect HitArea;  // where a mouse press grabs it
};

struct TPlotCursorDraw {
  bool Shown = false;
  uint32_t Color = 0;
  TPlotMarker Marker;                // triangle at the frame's top edge
  std::vector<TPlotLine> Tally;      // the cursor's number as short strokes
  bool HasLine = false;
  TPlotLine Line;                    // the vertical line (within the frame)
  bool HasArrow = false;
  TPlotMarker Arrow;                 // outside the record's span: an arrow at that edge
};

struct TPlotScene {
  TPlotFrame Frame;
  uint32_t BackColor = 0;
  uint32_t LineColor = 0;
  uint32_t FineColor = 0;
  std::vector<TPlotLine> FineGrid;
  std::vector<TPlotLine> MainGrid;  // without the frame
  std::vector<TPlotLabel> Labels;
  std::vector<TPlotTrace> Traces;
  // XY display: 5 × 5 ellipses centred on these points, in XYColor.
  std::vector<TPlotPoint> XYPoints;
  uint32_t XYColor = 0;
  bool HasPositionMarker = false;
  TPlotMarker PositionMarker;
  int PositionX = 0;
  bool HasLevelMarker = false;
  TPlotMarker LevelMarker;
  int LevelY = 0;
  // One per drawn channel (index = channel number; empty polygon when
  // none): grabbing it drags the channel's offset.
  std::array<TPlotMarker, 4> ChannelMarkers{};
  std::array<TPlotCursorDraw, 2> Cursors{};
  int CursorSpanLeft = 0;
  int CursorSpanRight = 0;
};

// The frame of a picture (margins from the font height).
TPlotFrame PlotFrame(const TPlotInput& in);
// Fine grid colour: each colour byte of the background plus 20 when below
// 236, else minus 20.
uint32_t FineGridColor(uint32_t backColor);
// x of a trigger position: round(pos × ps × SampleTime × PxPerUs) + L.
int TriggerX(const TPlotInput& in, const TPlotFrame& f, int32_t prescale, int32_t position);
// Fixed notation, one decimal, "." as separator.
std::string PlotNumber(double value);
// "µs", "ms" or "s".
const char* TimeUnitText(int timeUnit);
double TimeFactorOf(int timeUnit);
// The record's span of pixels for the cursors (Left, Right).
std::pair<int, int> CursorSpan(const TPlotInput& in, const TPlotFrame& f);
// The sample a cursor at x marks, with x clamped to the span.
int32_t CursorSampleIndex(int x, int spanLeft, int spanRight, int32_t sampleCount);
// Whether channel n of the record is drawn (checked, has samples, the
// header's signal is the channel's signal).
bool ChannelDrawn(const TPlotInput& in, int n);
// Pen width of the traces: 2 when the header's trigger differs from the
// configured one.
int TracePenWidth(const TPlotInput& in);

TPlotScene BuildPlotScene(const TPlotInput& in);

// The scope's settings, channels and trigger (and, with `withRecord`, the
// last record's header) as the plot's input for a picture of `width` ×
// `height` pixels drawn with a font `fontHeight` pixels high. The cursors
// are left as they are. The channels' samples are referred to, not copied.
void FillPlotInput(const scope::TOszi& oszi, bool withRecord, int width, int height, int fontHeight, TPlotInput& in);

// Clips the polyline to the rectangle; consecutive points in one pixel
// column are reduced to first, lowest, highest and last. Used for traces;
// public for the benchmarks.
std::vector<std::vector<TPlotPoint>> ClipPolyline(const std::vector<TPlotPoint>& points, const TPlotRect& clip);

}  // namespace ortax
