// The zoomable picture: its arithmetic (size for a zoom, fit, the point
// kept under the mouse, clamping) and the gestures on the widget.
#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "config_tree/ui/BZoomage.h"

namespace ortax {
namespace {

using zoomage::TBox;

// When the zoomed size is smaller than the parent in both directions, the picture is enlarged to
// fill the parent. Example: 100x100 at 50% is 50x50 in 300x200, so it becomes 200x200 at left (300
// - 200) / 2 = 50. Otherwise the size is scaled, rounded (333 * 0.5 = 166.5 gives 167), and the
// position is kept.
TEST(ZoomageMath, SizeForZoomFillsAParentItIsSmallerThanInBothDirections) {
  struct TCase {
    const char* What;
    int PicW, PicH, Zoom, ParentW, ParentH;
    TBox Current, Expected;
  };
  const TCase cases[] = {
      {"larger than the parent: sized, position kept", 400, 200, 100, 300, 100, {-5, -7, 0, 0}, {-5, -7, 400, 200}},
      {"wider only: no filling", 400, 200, 50, 150, 300, {3, 4, 0, 0}, {3, 4, 200, 100}},
      {"rounded", 333, 101, 50, 100, 20, {0, 0, 0, 0}, {0, 0, 167, 51}},
      {"parent relatively wider: its height", 100, 100, 50, 300, 200, {9, 9, 0, 0}, {50, 0, 200, 200}},
      {"parent relatively higher: its width", 100, 50, 10, 200, 300, {9, 9, 0, 0}, {0, 100, 200, 100}},
  };
  // SCOPED_TRACE labels any failure with the case's description.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(zoomage::SizeForZoom(c.PicW, c.PicH, c.Zoom, c.ParentW, c.ParentH, c.Current), c.Expected);
  }
}

// Worked numbers: 100 / 200 = 50% when the heights decide, and 100 / 300 = 33.3%, rounded to 33,
// when the widths decide. ClampZoom keeps the zoom within 10..200.
TEST(ZoomageMath, FitClampAndTheKeptPoint) {
  // Parent relatively wider than the control: the heights decide.
  EXPECT_EQ(zoomage::FitZoom(400, 200, 400, 200, 500, 100), 50);
  // Otherwise the widths (rounded).
  EXPECT_EQ(zoomage::FitZoom(300, 200, 300, 200, 100, 400), 33);
  EXPECT_EQ(zoomage::ClampZoom(5, 10, 200), 10);
  EXPECT_EQ(zoomage::ClampZoom(250, 10, 200), 200);

  struct TCase {
    TBox In;
    int ParentW, ParentH;
    TBox Expected;
  };
  // A 400x300 box in a 200x100 parent may lie from 200 - 400 = -200 to 0 across and from 100 - 300
  // = -200 to 0 down. A box narrower than the parent is centred: (200 - 100) / 2 = 50.
  const TCase clamps[] = {
      {{10, 5, 400, 300}, 200, 100, {0, 0, 400, 300}},       // never a gap at the top left
      {{-300, -250, 400, 300}, 200, 100, {-200, -200, 400, 300}},  // nor at the bottom right
      {{-50, -20, 400, 300}, 200, 100, {-50, -20, 400, 300}},   // inside: unchanged
      {{-30, 40, 100, 300}, 200, 100, {50, 0, 100, 300}},     // narrower: centred that way
  };
  for (const TCase& c : clamps) EXPECT_EQ(zoomage::Clamp(c.In, c.ParentW, c.ParentH), c.Expected);

  // 200 -> 220 wide with the mouse at 100: the point moves 10 to the right
  // unless the edge goes 10 to the left.
  EXPECT_EQ(zoomage::KeepPointEdge(0, 100, 200, 220), -10);
  EXPECT_EQ(zoomage::KeepPointEdge(-40, 0, 200, 400), -40);  // the edge itself stays
}

// Sends a vertical wheel event of 120 units of angle per notch, with the given modifiers, at a
// point in widget coordinates.
void Wheel(QWidget& w, QPoint at, int notches, Qt::KeyboardModifiers modifiers) {
  QWheelEvent e(QPointF(at), QPointF(w.mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(&w, &e);
}

// Presses and releases report the middle button as the cause; moves report none.
void Mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::MiddleButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

// A 400x200 picture in a 200x100 parent at a zoom speed of 5.
TEST(Zoomage, WheelZoomsAboutTheMouseWithinItsLimitsAndTheMiddleButtonDrags) {
  QWidget parent;
  parent.resize(200, 100);
  parent.show();
  TBZoomage image(&parent);
  image.zoomSpeed = 5;
  QPixmap picture(400, 200);
  picture.fill(Qt::darkGreen);
  image.SetPicture(picture);
  // Fitted: 200 / 400 = 50%, filling the parent exactly.
  EXPECT_EQ(image.Zoom(), 50) << "fitted";
  EXPECT_EQ(image.Box(), (TBox{0, 0, 200, 100}));

  Wheel(image, QPoint(100, 50), 1, Qt::ControlModifier);
  // One notch adds the zoom speed: 50 to 55, giving 400 * 0.55 = 220 by 110. With the mouse at
  // (100, 50) the edges move by -10 and -5.
  EXPECT_EQ(image.Zoom(), 55);
  EXPECT_EQ(image.Box(), (TBox{-10, -5, 220, 110})) << "the middle stays under the mouse";

  // Forty notches would pass 200, so the zoom stops at 200 and the picture is 800 wide.
  for (int i = 0; i < 40; ++i) Wheel(image, QPoint(10, 10), 1, Qt::ControlModifier);
  EXPECT_EQ(image.Zoom(), 200);
  EXPECT_EQ(image.Box().Width, 800);
  const int top = image.Box().Top;
  Wheel(image, QPoint(0, 0), -1, Qt::NoModifier);  // down: the picture moves up
  EXPECT_EQ(image.Box().Top, top - 20);
  // Shift scrolls sideways. Five notches would pass the left edge, which is clamped to 0.
  for (int i = 0; i < 5; ++i) Wheel(image, QPoint(0, 0), 1, Qt::ShiftModifier);
  EXPECT_EQ(image.Box().Left, 0) << "kept covering the parent";

  const TBox before = image.Box();
  // The first move at the press point sets the grab point. The next move, by (-30, -10), shifts
  // the box by the same amount.
  Mouse(image, QEvent::MouseButtonPress, QPoint(50, 50), Qt::MiddleButton);
  Mouse(image, QEvent::MouseMove, QPoint(50, 50), Qt::MiddleButton);  // the grab point
  Mouse(image, QEvent::MouseMove, QPoint(20, 40), Qt::MiddleButton);
  EXPECT_EQ(image.Box(), (TBox{before.Left - 30, before.Top - 10, 800, 400}));
  // Dragging far to the bottom right is clamped so no gap opens at the top left.
  Mouse(image, QEvent::MouseMove, QPoint(900, 900), Qt::MiddleButton);
  EXPECT_EQ(image.Box().Left, 0);
  EXPECT_EQ(image.Box().Top, 0);
  Mouse(image, QEvent::MouseButtonRelease, QPoint(900, 900), Qt::NoButton);

  // At the minimum of 10% the picture would be 40x20, smaller than the parent both ways, so it
  // fills the parent at 200x100.
  for (int i = 0; i < 60; ++i) Wheel(image, QPoint(10, 10), -1, Qt::ControlModifier);
  EXPECT_EQ(image.Zoom(), 10);
  EXPECT_EQ(image.Box(), (TBox{0, 0, 200, 100})) << "too small: it fills the parent";

  // In a 100x100 parent the 2:1 picture is fitted to 100x50 and centred vertically at (100 - 50) /
  // 2 = 25.
  parent.resize(100, 100);
  QApplication::processEvents();
  EXPECT_EQ(image.Box(), (TBox{0, 25, 100, 50})) << "a new parent size fits it anew";
  // An empty pixmap leaves no picture and hides the widget.
  image.SetPicture(QPixmap());
  EXPECT_FALSE(image.HasPicture());
  EXPECT_FALSE(image.isVisibleTo(&parent));
}

}  // namespace
}  // namespace ortax
