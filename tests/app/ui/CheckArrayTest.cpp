// Tick-box and LED columns on the offscreen platform: item count and
// placement, captions, reported clicks (by the operator and by the program),
// ignored indexes, blinking, and the LED's colours.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <utility>
#include <vector>

#include "app/ui/CheckArray.h"
#include "settings/ui/Tag.h"

using namespace ortax;

namespace {

using Clicks = std::vector<std::pair<QObject*, int>>;

// A fresh array has 16 items stacked at a 16-pixel pitch, so item i sits at y = 16 * i with a
// 96x16 rectangle (item 3 at y 48); each caption is its index and each tag is 0.
TEST(CheckArray, CountPlacementAndCaptions) {
  TCheckArray a;
  EXPECT_EQ(a.Count(), 16);
  EXPECT_EQ(a.Distance(), 16);
  for (int i = 0; i < 16; ++i) {
    ASSERT_NE(a.Item(i), nullptr);
    EXPECT_EQ(a.Item(i)->geometry(), QRect(0, 16 * i, 96, 16)) << i;
    EXPECT_EQ(a.Caption(i), QString::number(i));
    EXPECT_EQ(TagOf(a.Item(i)), 0);
  }
  // Index 16 equals Count, one past the last item, so no widget is returned.
  EXPECT_EQ(a.Item(16), nullptr);

  // Count is capped at 32: asking for 40 yields items 0 to 31 and no more.
  a.SetCount(40);
  EXPECT_EQ(a.Count(), 32);
  EXPECT_NE(a.Item(31), nullptr);
  EXPECT_EQ(a.Caption(31), "31");

  // The custom caption of item 3 does not survive: shrinking to 2 removes that item, an index at
  // or past Count reads as an empty caption, and growing back to 5 creates a new item 3 captioned
  // "3".
  a.SetCaption(3, "Eingang 3");
  a.SetCount(2);
  EXPECT_EQ(a.Item(2), nullptr);
  EXPECT_EQ(a.Caption(5), "");
  a.SetCount(5);
  EXPECT_EQ(a.Caption(3), "3") << "a re-created item is captioned with its index";
  // A negative count is raised to 0 rather than rejected.
  a.SetCount(-3);
  EXPECT_EQ(a.Count(), 0);
}

// Item i is placed at y = Distance * i, so item 3 lands at 20 * 3 = 60; a distance under 16 is
// raised to 16, which puts item 3 back at 48.
TEST(CheckArray, DistanceAtLeastSixteen) {
  TCheckArray a;
  a.SetDistance(20);
  EXPECT_EQ(a.Item(3)->geometry(), QRect(0, 60, 96, 16));
  a.SetDistance(5);
  EXPECT_EQ(a.Distance(), 16);
  EXPECT_EQ(a.Item(3)->y(), 48);
}

// With Count 4, index -1 is below the range, 4 is one past the last item, 31 is below the 32 cap
// but past Count, and 32 and 1000 are past the cap; in each case the setters change nothing, the
// getters return false and empty, and no click is reported.
TEST(CheckArray, IndexesOutsideTheItemsAreIgnored) {
  TCheckArray a;
  a.SetCount(4);
  Clicks clicks;
  a.SetOnCheckClick([&](QObject* s, int i) { clicks.emplace_back(s, i); });
  for (int i : {-1, 4, 31, 32, 1000}) {
    a.SetChecked(i, true);
    a.SetCaption(i, "x");
    EXPECT_FALSE(a.Checked(i)) << i;
    EXPECT_EQ(a.Caption(i), "") << i;
  }
  EXPECT_TRUE(clicks.empty());
}

// The array lives in a shown window so that the simulated mouse click can reach its item.
TEST(CheckArray, EveryStateChangeReportsAClick) {
  QWidget window;
  auto* a = new TCheckArray(&window);
  window.show();
  Clicks clicks;
  a->SetOnCheckClick([&](QObject* s, int i) { clicks.emplace_back(s, i); });

  a->SetChecked(5, true);  // the program's change reports as well
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], std::make_pair(static_cast<QObject*>(a->Item(5)), 5));
  EXPECT_TRUE(a->Checked(5));
  a->SetChecked(5, true);  // no change, no click
  EXPECT_EQ(clicks.size(), 1u);

  // The point (6, 8) lies inside item 7's 96x16 rectangle; a mouse click reports the same index as
  // a change made by the program.
  QTest::mouseClick(a->Item(7), Qt::LeftButton, {}, QPoint(6, 8));
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[1].second, 7);
  EXPECT_TRUE(a->Checked(7));

  a->SetOnCheckClick(nullptr);
  a->SetChecked(7, false);  // nobody listens: nothing happens
  EXPECT_EQ(clicks.size(), 2u);
}

// The handler empties the array while item 10's change is still being reported; once the posted
// deferred deletions have run, the QPointer shows that the item is gone.
TEST(CheckArray, HandlerMayShrinkTheArray) {
  TCheckArray a;
  a.SetOnCheckClick([&](QObject*, int) { a.SetCount(0); });
  QPointer<QWidget> item = a.Item(10);
  a.SetChecked(10, true);
  EXPECT_EQ(a.Count(), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(item.isNull());
}

// ---------------------------------------------------------------------------
// TLEDArray and TLEDLabel

TEST(LEDArray, LedItemsAndStates) {
  // LEDs use the same layout as tick boxes, so LED 4 sits at y 16 * 4 = 64; unlike TCheckArray,
  // setting an LED in code reports no click, and only a mouse click does, with the LED itself as
  // the sender.
  QWidget window;
  auto* a = new TLEDArray(&window);
  window.show();
  EXPECT_EQ(a->Count(), 16);
  ASSERT_NE(a->Led(4), nullptr);
  EXPECT_EQ(a->Caption(4), "4");
  EXPECT_EQ(a->Item(4)->geometry(), QRect(0, 64, 96, 16));
  Clicks clicks;
  a->SetOnCheckClick([&](QObject* s, int i) { clicks.emplace_back(s, i); });

  a->SetChecked(4, true);
  EXPECT_TRUE(a->Checked(4));
  EXPECT_TRUE(a->Led(4)->Checked());
  EXPECT_TRUE(clicks.empty()) << "an LED is set, not clicked";

  QTest::mouseClick(a->Led(2), Qt::LeftButton);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].first, a->Led(2));
  EXPECT_EQ(clicks[0].second, 2);

  // The 32-item cap also applies to LEDs.
  a->SetCount(40);
  EXPECT_EQ(a->Count(), 32);
  EXPECT_NE(a->Led(31), nullptr);
}

// The blink timer runs only while some flag is set and ticks every 250 ms; flags at 40 and -1 fall
// outside the 32 indexes and are not stored.
TEST(LEDArray, BlinkFlagsToggleTheirLeds) {
  TLEDArray a;
  EXPECT_FALSE(a.BlinkTimer().isActive()) << "nothing blinks";
  a.SetBlink(2, true);
  a.SetBlink(40, true);  // ignored
  a.SetBlink(-1, true);
  EXPECT_TRUE(a.Blink(2));
  EXPECT_FALSE(a.Blink(3));
  EXPECT_FALSE(a.Blink(40));
  EXPECT_TRUE(a.BlinkTimer().isActive());
  EXPECT_EQ(a.BlinkTimer().interval(), 250);

  a.SetChecked(3, true);
  // Each step inverts the flagged LEDs only: LED 2 goes from off to on and back to off, while LED
  // 3, which has no flag, stays on.
  a.BlinkStep();
  EXPECT_TRUE(a.Checked(2));
  EXPECT_TRUE(a.Checked(3)) << "only LEDs with their flag change";
  a.BlinkStep();
  EXPECT_FALSE(a.Checked(2));

  a.SetBlink(20, true);  // a flag without an LED (Count 16) is kept, harmless
  a.BlinkStep();
  EXPECT_TRUE(a.Blink(20));

  // Clearing the last two flags stops the timer again.
  a.SetBlink(2, false);
  a.SetBlink(20, false);
  EXPECT_FALSE(a.BlinkTimer().isActive());
}

// With no manual steps, the running timer must toggle LED 1 twice; the loop polls every 20 ms and
// gives up after 10 s, and LED 0, which has no flag, stays off throughout.
TEST(LEDArray, TimerDrivesTheBlinking) {
  TLEDArray a;
  a.SetBlink(1, true);
  int changes = 0;
  bool last = a.Checked(1);
  QDeadlineTimer deadline(10000);  // generous: only the toggling counts
  while (changes < 2 && !deadline.hasExpired()) {
    QTest::qWait(20);
    if (a.Checked(1) != last) {
      last = a.Checked(1);
      ++changes;
    }
  }
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(a.Checked(0));
}

// The caption is mirrored in the widget's "text" property; the shown colour follows Checked, and
// the default on colour is mostly green.
TEST(LEDLabel, ColoursAndPainting) {
  TLEDLabel led("Endstufe");
  EXPECT_EQ(led.Caption(), "Endstufe");
  EXPECT_EQ(led.property("text").toString(), "Endstufe");
  EXPECT_FALSE(led.Checked());
  EXPECT_EQ(led.ShownColor(), TLEDLabel::kDefaultOffColor);
  led.SetChecked(true);
  EXPECT_EQ(led.ShownColor(), TLEDLabel::kDefaultOnColor);
  EXPECT_GT(TLEDLabel::kDefaultOnColor.green(), 200);

  led.resize(96, 16);
  // Samples the pixel at x 1 + 5 and y 8 of the 96x16 label; SetColor replaces the on colour, and
  // unchecking shows the default off colour even after that.
  auto ledCentre = [&] { return led.grab().toImage().pixelColor(1 + 5, 8); };
  EXPECT_EQ(ledCentre(), TLEDLabel::kDefaultOnColor);
  led.SetColor(Qt::red);
  EXPECT_EQ(ledCentre(), QColor(Qt::red));
  led.SetChecked(false);
  EXPECT_EQ(ledCentre(), TLEDLabel::kDefaultOffColor);
  // The size hint is wider than 11 pixels, which leaves room for the caption beside the LED.
  EXPECT_GT(led.sizeHint().width(), 11) << "room for the caption";
}

}  // namespace
