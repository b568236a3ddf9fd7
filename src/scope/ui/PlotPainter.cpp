/*
 * Turns the scene's 0x00BBGGRR colour values into QColors and back, and replays a finished
 * TPlotScene onto any QPainter in a fixed layer order, so that later layers (markers, cursors)
 * cover earlier ones (grid, traces). RenderPlotScene is the image entry point: it makes a fresh
 * RGB32 image, sets the font the labels are measured with, and delegates to PaintPlotScene. The
 * painter's pen and brush are changed per layer, and every filled shape resets the brush so that
 * no fill leaks into the next outline.
 */
#include "scope/ui/PlotPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <vector>

namespace ortax {

namespace {

QPoint Q(const TPlotPoint& p) { return QPoint(p.X, p.Y); }

// A marker with no points draws nothing; otherwise the outline uses a width-0 pen of the fill
// colour, so the edge pixels match the inside, and the brush is cleared afterwards so later
// rectangles and ellipses stay hollow.
void FillMarker(QPainter& p, const TPlotMarker& m) {
  if (m.Polygon.empty()) return;
  QPolygon poly;
  poly.reserve(static_cast<int>(m.Polygon.size()));
  for (const TPlotPoint& pt : m.Polygon) poly << Q(pt);
  const QColor c = PlotColor(m.Color);
  p.setPen(QPen(c, 0));
  p.setBrush(c);
  p.drawPolygon(poly);
  p.setBrush(Qt::NoBrush);
}

// The label's At is its top edge, but drawText wants the baseline, hence the added ascent; e.g.
// TopCenter at X 100 with a 40-pixel-wide text starts at x 80.
void DrawLabel(QPainter& p, const QFontMetrics& fm, const TPlotLabel& l) {
  const QString text = QString::fromStdString(l.Text);
  const int w = fm.horizontalAdvance(text);
  int x = l.At.X, top = l.At.Y;
  switch (l.Align) {
    case TPlotAlign::TopLeft:
      break;
    case TPlotAlign::TopCenter:
      x -= w / 2;
      break;
    case TPlotAlign::TopRight:
      x -= w;
      break;
    // Only RightMiddle also shifts vertically, by half the font height, so the text is centred on
    // At.Y.
    case TPlotAlign::RightMiddle:
      x -= w;
      top -= fm.height() / 2;
      break;
  }
  p.drawText(x, top + fm.ascent(), text);
}

}  // namespace

// Example: 0x00336699 gives red 0x99, green 0x66, blue 0x33; the top byte is ignored.
QColor PlotColor(uint32_t bgr) {
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

// The inverse of PlotColor; alpha is dropped.
uint32_t PlotColorValue(const QColor& color) {
  return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
         (static_cast<uint32_t>(color.blue()) << 16);
}

void PaintPlotScene(QPainter& p, const TPlotScene& s) {
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  // The whole viewport is cleared first, so a frame too small to draw still leaves a plain
  // background.
  p.fillRect(p.viewport(), PlotColor(s.BackColor));
  const TPlotFrame& f = s.Frame;
  // Under 4 pixels in either direction nothing but the background is drawn.
  if (f.R - f.L < 4 || f.B - f.T < 4) return;

  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(PlotColor(s.FineColor), 0));
  for (const TPlotLine& l : s.FineGrid) p.drawLine(Q(l.A), Q(l.B));
  p.setPen(QPen(PlotColor(s.LineColor), 0));
  // The rectangle is shrunk by one on the right and bottom because an aliased outline extends one
  // pixel past a QRect's right and bottom edges.
  p.drawRect(QRect(QPoint(f.L, f.T), QPoint(f.R, f.B)).adjusted(0, 0, -1, -1));
  for (const TPlotLine& l : s.MainGrid) p.drawLine(Q(l.A), Q(l.B));
  const QFontMetrics fm(p.font());
  for (const TPlotLabel& l : s.Labels) DrawLabel(p, fm, l);

  std::vector<QPoint> buf;
  for (const TPlotTrace& t : s.Traces) {
    // Width 0 is the thinnest (cosmetic) pen.
    p.setPen(QPen(PlotColor(t.Color), t.PenWidth > 1 ? t.PenWidth : 0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    for (const auto& piece : t.Pieces) {
      // A one-point piece would draw nothing as a polyline, so it is drawn as a single pixel.
      if (piece.size() == 1) {
        p.drawPoint(Q(piece[0]));
        continue;
      }
      // One buffer is reused for every piece of every trace, so it only grows to the longest
      // piece.
      buf.resize(piece.size());
      for (size_t i = 0; i < piece.size(); ++i) buf[i] = Q(piece[i]);
      p.drawPolyline(buf.data(), static_cast<int>(buf.size()));
    }
  }
  if (!s.XYPoints.empty()) {
    const QColor c = PlotColor(s.XYColor);
    p.setPen(QPen(c, 0));
    p.setBrush(c);
    // A filled 5 by 5 dot centred on the point, from X-2 to X+2.
    for (const TPlotPoint& pt : s.XYPoints) p.drawEllipse(QRect(pt.X - 2, pt.Y - 2, 5, 5));
    p.setBrush(Qt::NoBrush);
  }
  for (const TPlotMarker& m : s.ChannelMarkers) FillMarker(p, m);
  if (s.HasPositionMarker) FillMarker(p, s.PositionMarker);
  if (s.HasLevelMarker) FillMarker(p, s.LevelMarker);
  for (const TPlotCursorDraw& c : s.Cursors) {
    if (!c.Shown) continue;
    p.setPen(QPen(PlotColor(c.Color), 0));
    if (c.HasLine) p.drawLine(Q(c.Line.A), Q(c.Line.B));
    for (const TPlotLine& l : c.Tally) p.drawLine(Q(l.A), Q(l.B));
    FillMarker(p, c.Marker);
    if (c.HasArrow) FillMarker(p, c.Arrow);
  }
}

QImage RenderPlotScene(const TPlotScene& scene, int width, int height, const QFont& font) {
  // A zero or negative size still yields a valid 1-pixel image.
  QImage img(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
  QPainter p(&img);
  p.setFont(font);
  PaintPlotScene(p, scene);
  return img;
}

}  // namespace ortax
