// TBZoomage: a picture that can be zoomed and moved inside a parent panel
// that clips it. The control is sized to the picture times the zoom and
// placed inside the parent; the picture is stretched over the control.
//
// Gestures:
//  - Ctrl + wheel: zoom by zoomSpeed percent a notch, about the mouse point
//    (the picture point under the mouse stays in place);
//  - Shift + wheel: move horizontally by scrollSpeed pixels a notch; the
//    wheel alone: vertically;
//  - middle button held: drag the picture (the cursor shows the move shape).
// After every move the control is kept covering the parent (see Clamp).
//
// The arithmetic lives in the Qt-free functions of namespace zoomage.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <optional>

namespace ortax {

namespace zoomage {

// Position and size of the control in its parent's coordinates.
struct TBox {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TBox&) const = default;
};

// `zoom` pulled into minZoom .. maxZoom.
int ClampZoom(int zoom, int minZoom, int maxZoom);

// The control for a picture of picW x picH at `zoom` percent: the picture's
// size times the zoom (rounded), at the position of `current`. When that is
// smaller than the parent in both directions, the control fills the parent
// instead, the picture's aspect ratio kept (the parent's height when the
// parent is relatively wider, else its width), and is centred.
TBox SizeForZoom(int picW, int picH, int zoom, int parentW, int parentH, const TBox& current);

// The zoom that fits the control into the parent: the parent's height over
// the picture's height (times 100, rounded) when the parent is relatively
// wider than the control, else the parent's width over the picture's width.
int FitZoom(int picW, int picH, int ctrlW, int ctrlH, int parentW, int parentH);

// The box centred in the parent (rounded half away from zero).
TBox Centre(const TBox& box, int parentW, int parentH);

// The new left (or top) edge after the control changed from oldSize to
// newSize so that the point at `mouse` (control coordinates) stays in place:
// left + mouse - mouse / oldSize * newSize.
int KeepPointEdge(int edge, int mouse, int oldSize, int newSize);

// The box moved so that it covers the parent: left and top at most 0 and at
// least the parent's size minus the control's. A control narrower (or lower)
// than its parent cannot cover it; it is centred in that direction.
TBox Clamp(const TBox& box, int parentW, int parentH);

}  // namespace zoomage

class TBZoomage : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int maxZoom MEMBER maxZoom)
  Q_PROPERTY(int minZoom MEMBER minZoom)
  Q_PROPERTY(int startZoom MEMBER startZoom)
  Q_PROPERTY(int zoomSpeed MEMBER zoomSpeed)
  Q_PROPERTY(int scrollSpeed MEMBER scrollSpeed)

 public:
  // `parent` is the clipping panel; its size changes fit the picture anew.
  explicit TBZoomage(QWidget* parent);

  int maxZoom = 200;
  int minZoom = 10;
  int startZoom = 100;
  int zoomSpeed = 10;
  int scrollSpeed = 20;

  // A new picture: sized at the current zoom, then fitted. A null pixmap
  // clears the control.
  void SetPicture(const QPixmap& picture);
  // Loads a picture file; false (and the control cleared) when the file is
  // missing or no picture.
  bool LoadPicture(const QString& fileName);
  void Clear();
  bool HasPicture() const { return !picture_.isNull(); }
  const QPixmap& Picture() const { return picture_; }

  int Zoom() const { return zoom_; }
  // Clamps the zoom, sizes the control (see zoomage::SizeForZoom).
  void SetZoom(int zoom);
  // Fits the picture into the parent and centres it.
  void Fit();
  zoomage::TBox Box() const { return {x(), y(), width(), height()}; }

  // One wheel notch (d = +1 or -1) at `pos` (control coordinates).
  void Wheel(int d, const QPoint& pos, Qt::KeyboardModifiers modifiers);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Place(const zoomage::TBox& box);
  QSize ParentSize() const;

  QPixmap picture_;
  int zoom_ = 100;
  std::optional<QPoint> dragOrigin_;
};

}  // namespace ortax
