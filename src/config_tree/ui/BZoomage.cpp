/*
 * A Qt widget that shows one picture inside its parent, zooming and panning by changing its own
 * geometry while the painter stretches the pixmap to whatever rectangle the widget has. The
 * zoomage functions do the geometry as plain arithmetic on boxes in parent coordinates; the widget
 * passes them the picture size, its own size and the parent's size, then places the result. Zoom
 * is a percentage kept between minZoom and maxZoom. A parent resize refits through the event
 * filter, the wheel zooms or scrolls, and a middle-button drag pans.
 */
#include "config_tree/ui/BZoomage.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ortax {

namespace zoomage {

namespace {

int Round(double value) { return static_cast<int>(std::lround(value)); }

// a / b > c / d without division.
bool RelativelyWider(int64_t a, int64_t b, int64_t c, int64_t d) { return a * d > c * b; }

}  // namespace

int ClampZoom(int zoom, int minZoom, int maxZoom) {
  if (maxZoom < minZoom) maxZoom = minZoom;
  return std::clamp(zoom, minZoom, maxZoom);
}

TBox SizeForZoom(int picW, int picH, int zoom, int parentW, int parentH, const TBox& current) {
  TBox box = current;
  if (picW <= 0 || picH <= 0) {
    box.Width = box.Height = 0;
    return box;
  }
  box.Width = Round(picW * static_cast<double>(zoom) / 100.0);
  box.Height = Round(picH * static_cast<double>(zoom) / 100.0);
  // A picture smaller than the parent in both directions is enlarged to fill it along one side.
  // Example: 400x300 at zoom 100 in an 800x500 parent: 800*300 > 400*500, so the height becomes
  // 500 and the width round(500*400/300) = 667, and centring sets Left to 67.
  if (box.Width < parentW && box.Height < parentH) {
    if (RelativelyWider(parentW, parentH, picW, picH)) {
      box.Height = parentH;
      box.Width = Round(static_cast<double>(parentH) * picW / picH);
    } else {
      box.Width = parentW;
      box.Height = Round(static_cast<double>(parentW) * picH / picW);
    }
    box = Centre(box, parentW, parentH);
  }
  return box;
}

int FitZoom(int picW, int picH, int ctrlW, int ctrlH, int parentW, int parentH) {
  if (picW <= 0 || picH <= 0) return 100;
  // A control without a size yet has the picture's proportions.
  if (ctrlW <= 0 || ctrlH <= 0) {
    ctrlW = picW;
    ctrlH = picH;
  }
  // Example: a 400x300 picture with no control size yet, in an 800x500 parent, is relatively
  // wider, so the zoom follows the height: round(100*500/300) = 167.
  if (RelativelyWider(parentW, parentH, ctrlW, ctrlH)) return Round(100.0 * parentH / picH);
  return Round(100.0 * parentW / picW);
}

TBox Centre(const TBox& box, int parentW, int parentH) {
  TBox out = box;
  out.Left = Round((parentW - box.Width) / 2.0);
  out.Top = Round((parentH - box.Height) / 2.0);
  return out;
}

int KeepPointEdge(int edge, int mouse, int oldSize, int newSize) {
  if (oldSize <= 0) return edge;
  // Keeps the point under the mouse in place: with edge 0, mouse 100 and a width going from 400 to
  // 440, the edge moves to 100 - 110 = -10, so the point that lay at a quarter of the width is
  // again at parent x 100.
  return Round(edge + mouse - static_cast<double>(mouse) / oldSize * newSize);
}

TBox Clamp(const TBox& box, int parentW, int parentH) {
  TBox out = box;
  auto clampEdge = [](int edge, int size, int parentSize) {
    // A side smaller than the parent is centred; a larger one may move only so far that no gap
    // opens, so width 1000 in 800 keeps Left between -200 and 0.
    if (size < parentSize) return Round((parentSize - size) / 2.0);
    return std::clamp(edge, parentSize - size, 0);
  };
  out.Left = clampEdge(box.Left, box.Width, parentW);
  out.Top = clampEdge(box.Top, box.Height, parentH);
  return out;
}

}  // namespace zoomage

TBZoomage::TBZoomage(QWidget* parent) : QWidget(parent) {
  zoom_ = startZoom;
  // Watching the parent lets a parent resize refit the picture (see eventFilter).
  if (parent) parent->installEventFilter(this);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize TBZoomage::ParentSize() const { return parentWidget() ? parentWidget()->size() : size(); }

void TBZoomage::Place(const zoomage::TBox& box) { setGeometry(box.Left, box.Top, box.Width, box.Height); }

void TBZoomage::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  dragOrigin_.reset();
  if (picture_.isNull()) {
    Clear();
    return;
  }
  // SetZoom first sizes the widget for the new picture, so Fit reads this picture's proportions
  // rather than those of the one before.
  SetZoom(zoom_);
  Fit();
  show();
  update();
}

bool TBZoomage::LoadPicture(const QString& fileName) {
  QPixmap picture;
  if (fileName.isEmpty() || !picture.load(fileName)) {
    Clear();
    return false;
  }
  SetPicture(picture);
  return true;
}

void TBZoomage::Clear() {
  picture_ = QPixmap();
  dragOrigin_.reset();
  hide();
  update();
}

void TBZoomage::SetZoom(int zoom) {
  zoom_ = zoomage::ClampZoom(zoom, minZoom, maxZoom);
  if (picture_.isNull()) return;
  const QSize p = ParentSize();
  Place(zoomage::SizeForZoom(picture_.width(), picture_.height(), zoom_, p.width(), p.height(), Box()));
}

void TBZoomage::Fit() {
  if (picture_.isNull()) return;
  const QSize p = ParentSize();
  SetZoom(zoomage::FitZoom(picture_.width(), picture_.height(), width(), height(), p.width(), p.height()));
  Place(zoomage::Centre(Box(), p.width(), p.height()));
}

void TBZoomage::Wheel(int d, const QPoint& pos, Qt::KeyboardModifiers modifiers) {
  if (picture_.isNull() || d == 0) return;
  // Only the direction counts, so each wheel event moves by exactly one zoomSpeed or scrollSpeed
  // step, whatever its delta.
  d = d > 0 ? 1 : -1;
  const QSize p = ParentSize();
  zoomage::TBox box = Box();
  if (modifiers & Qt::ControlModifier) {
    const zoomage::TBox before = box;
    SetZoom(zoom_ + d * zoomSpeed);
    box = Box();
    // SetZoom placed the box by its own rules; its edges are replaced so the point under the
    // cursor stays fixed, and Clamp below settles the result.
    box.Left = zoomage::KeepPointEdge(before.Left, pos.x(), before.Width, box.Width);
    box.Top = zoomage::KeepPointEdge(before.Top, pos.y(), before.Height, box.Height);
  } else if (modifiers & Qt::ShiftModifier) {
    box.Left += d * scrollSpeed;
  } else {
    box.Top += d * scrollSpeed;
  }
  Place(zoomage::Clamp(box, p.width(), p.height()));
}

void TBZoomage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(rect(), picture_);
}

void TBZoomage::wheelEvent(QWheelEvent* event) {
  // With Shift some platforms turn the vertical wheel into a horizontal one.
  const QPoint delta = event->angleDelta();
  const int d = delta.y() != 0 ? delta.y() : delta.x();
  if (d == 0 || picture_.isNull()) {
    event->ignore();
    return;
  }
  Wheel(d, event->position().toPoint(), event->modifiers());
  event->accept();
}

void TBZoomage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    setCursor(Qt::SizeAllCursor);
    // The origin is taken at the first move, not at the press.
    dragOrigin_.reset();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void TBZoomage::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::MiddleButton) || picture_.isNull()) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  if (!dragOrigin_) {
    dragOrigin_ = at;  // the grab point stays under the cursor
    return;
  }
  zoomage::TBox box = Box();
  box.Left += at.x() - dragOrigin_->x();
  box.Top += at.y() - dragOrigin_->y();
  const QSize p = ParentSize();
  Place(zoomage::Clamp(box, p.width(), p.height()));
  event->accept();
}

void TBZoomage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    unsetCursor();
    dragOrigin_.reset();
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

bool TBZoomage::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on, never consumed, so the parent still handles its own resize.
  if (watched == parentWidget() && event->type() == QEvent::Resize) Fit();
  return QWidget::eventFilter(watched, event);
}

}  // namespace ortax
