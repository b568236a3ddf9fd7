// The numeric edit and the axis vector editor on the offscreen platform:
// texts, typing, leaving with accepted and refused texts, what actions read
// after a refusal, ranges and factors, settings, rows, tick boxes and units
// taken from the API object.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/ui/VKEdit.h"
#include "link/VKComm.h"
#include "settings/MyIniFile.h"
#include "settings/ui/Tag.h"
#include "support/TempDir.h"

using namespace ortax;

namespace {

// Replaces the text as the operator would: select all, type.
void Type(QLineEdit& edit, const QString& text) {
  // Selecting everything first lets the following Backspace clear the whole text. The typed
  // characters then replace the old value instead of being appended to it, and each one passes
  // through the edit's key filter as a real key press.
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClicks(&edit, text);
}

// Compares the active text colour of the palette with pure red. A refused text is marked this way,
// and the tests below expect a colour other than red once a valid text is accepted again.
bool ShownRed(const QWidget& w) { return w.palette().color(QPalette::Active, QPalette::Text) == QColor(Qt::red); }

// A shown, active window with the edit and a second field to move the
// focus to.
struct FocusWindow {
  // The edit and the second field are children of this window, so both are deleted with the
  // struct. The raw pointers are valid only while it lives.
  QWidget window;
  TVKEdit* edit;
  QLineEdit* other;
  FocusWindow() {
    auto* layout = new QVBoxLayout(&window);
    edit = new TVKEdit(&window);
    other = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // Focus is only given to widgets in the active window, so the tests that leave the edit by
    // moving the focus depend on this wait.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // The edit starts with the focus, so moving it to `other` is a focus loss for the edit.
    edit->setFocus(Qt::TabFocusReason);
  }
};

// ---------------------------------------------------------------------------
// TVKEdit

TEST(VKEdit, DefaultsAndTexts) {
  TVKEdit e;
  // Float texts are padded with leading blanks to nine characters: "   0.0000" here, "      0.0"
  // with one digit, " 100.0000" after clamping. "1500.0000" already fills the width.
  EXPECT_EQ(e.text(), "   0.0000");
  EXPECT_EQ(e.MinRange(), -10000.0);
  EXPECT_EQ(e.MaxRange(), 10000.0);
  EXPECT_EQ(e.Digits(), 4);
  EXPECT_EQ(e.Factor(), 1.0);
  EXPECT_EQ(e.VarType(), vtFloat);
  // The message holds two %s places for the limits. Setting the property changes what RangeMessage
  // returns.
  EXPECT_EQ(e.property("rangeMessage").toString(),
            QString::fromUtf8("Wert ist nicht im Bereich zwischen %s und %s!"));
  e.setProperty("rangeMessage", QStringLiteral("Value is not in range of %s and %s!"));
  EXPECT_EQ(e.RangeMessage(), "Value is not in range of %s and %s!");

  e.SetDigits(1);
  EXPECT_EQ(e.text(), "      0.0");
  e.SetValue(-12.34);
  // -12.34 with one digit is rounded to -12.3 and padded to nine characters.
  EXPECT_EQ(e.text(), "    -12.3");
  e.SetVarType(vtInteger);
  e.SetIntValue(1000);
  // Integer texts carry three leading blanks whatever the length of the number, as "   42", "
  // 100" and "   8" below also show.
  EXPECT_EQ(e.text(), "   1000");
  EXPECT_EQ(e.IntValue(), 1000);
}

TEST(VKEdit, TypingFilterDropsOtherCharacters) {
  struct Case {
    TVarType type;
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {vtFloat, "1a2,3.-x e+", "12,3.-e+"},
      {vtInteger, "1a2,3.-x", "123-"},
      {vtText, "ab 1,5", "ab 1,5"},
  };
  for (const auto& c : cases) {
    TVKEdit e;
    e.SetVarType(c.type);
    Type(e, QString::fromLatin1(c.typed));
    EXPECT_EQ(e.text(), QString::fromLatin1(c.shown)) << c.typed;
  }
  // Editing keys are never filtered.
  TVKEdit e;
  // "123", then Backspace removes 3, Home moves to the start and Delete removes 1, leaving "2".
  // Were these keys filtered, the text would stay "123".
  Type(e, "123");
  QTest::keyClick(&e, Qt::Key_Backspace);
  QTest::keyClick(&e, Qt::Key_Home);
  QTest::keyClick(&e, Qt::Key_Delete);
  EXPECT_EQ(e.text(), "2");
}

TEST(VKEdit, LeavingStoresATypedNumberWithEitherSeparator) {
  // Comma and point both count as decimal separator, and a leading blank or trailing zero is
  // accepted. Each text must store 1.5 and be rewritten as "   1.5000".
  for (const char* typed : {"1,5", "1.5", " 1,50"}) {
    TVKEdit e;
    int exits = 0;
    // Both the OnExit handler and the exited signal fire once per Leave, and the handler gets the
    // edit itself as sender.
    e.OnExit = [&](TVKEdit* sender) {
      EXPECT_EQ(sender, &e);
      ++exits;
    };
    QSignalSpy spy(&e, &TVKEdit::exited);
    Type(e, QString::fromLatin1(typed));
    e.Leave();
    EXPECT_EQ(e.FloatValue(), 1.5) << typed;
    EXPECT_EQ(e.text(), "   1.5000") << typed;
    EXPECT_FALSE(e.TextRefused());
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(spy.count(), 1);
  }
}

TEST(VKEdit, RefusedTextKeepsTheLastAcceptedValue) {
  // Out of range, no number, or a quotient that is not finite.
  for (const char* typed : {"20000", "-10000,5", "-", ",", "1,2,3", "--1", "1-"}) {
    TVKEdit e;
    e.SetValue(2);
    int exits = 0;
    e.OnExit = [&](TVKEdit*) { ++exits; };
    Type(e, QString::fromLatin1(typed));
    e.Leave();
    EXPECT_EQ(e.FloatValue(), 2.0) << typed;
    // The refused text stays in the edit so it can be corrected, while the stored value stays 2.
    EXPECT_EQ(e.text(), QString::fromLatin1(typed)) << "the text stays as typed";
    EXPECT_TRUE(e.TextRefused()) << typed;
    EXPECT_TRUE(ShownRed(e)) << typed;
    EXPECT_EQ(exits, 1) << "the exit handler runs after a refusal too";

    // An action refuses while the text stands; Value() still gives the last
    // accepted value, never the text.
    EXPECT_FALSE(e.ActionValue()) << typed;
    EXPECT_EQ(e.Value(), 2.0) << typed;
    EXPECT_EQ(e.IntValue(), 2) << typed;
    EXPECT_EQ(e.FloatValue(), 2.0) << typed;

    // A valid entry takes the mark away.
    Type(e, "3");
    e.Leave();
    EXPECT_EQ(e.FloatValue(), 3.0);
    EXPECT_FALSE(e.TextRefused());
    EXPECT_FALSE(ShownRed(e));
  }
}

TEST(VKEdit, ValueTakesAValidTextBeforeLeaving) {
  TVKEdit e;
  // Typing sets TextEdited. Value parses the valid text, stores 3.25 and clears the flag but
  // leaves the text as typed; only Leave reformats it to "   3.2500".
  Type(e, "3,25");
  EXPECT_TRUE(e.TextEdited());
  EXPECT_EQ(e.Value(), 3.25);
  EXPECT_EQ(e.FloatValue(), 3.25);
  EXPECT_EQ(e.text(), "3,25") << "reading does not rewrite the text under the operator's hands";
  EXPECT_FALSE(e.TextEdited());
  e.Leave();
  EXPECT_EQ(e.text(), "   3.2500");

  // A text that is still being typed is no value yet.
  Type(e, "-");
  EXPECT_EQ(e.Value(), 3.25);
  EXPECT_TRUE(e.TextRefused());
}

TEST(VKEdit, TextPutInByOtherCodeCountsAsTyped) {
  // A calculator result lands with setText: actions take it as the value.
  TVKEdit e;
  e.SetValue(1);
  e.setText(QStringLiteral("12.5"));
  EXPECT_EQ(e.ActionValue(), 12.5);
  EXPECT_EQ(e.FloatValue(), 12.5);
  e.setText(QStringLiteral("20000"));
  EXPECT_FALSE(e.ActionValue()) << "out of range";
  EXPECT_TRUE(ShownRed(e));
}

TEST(VKEdit, ExponentsAreTakenWholeAndRangeChecked) {
  const struct {
    const char* typed;
    bool taken;
    double value;
  } cases[] = {{"2e2", true, 200}, {"1,5E3", true, 1500}, {"1e400", false, 0}, {"1e5", false, 0},
               {"2e", false, 0},   {"+3", true, 3}};
  for (const auto& c : cases) {
    TVKEdit e;
    Type(e, QString::fromLatin1(c.typed));
    EXPECT_EQ(e.text(), QString::fromLatin1(c.typed)) << "nothing typed is dropped";
    const auto v = e.ActionValue();
    EXPECT_EQ(v.has_value(), c.taken) << c.typed;
    if (c.taken) {
      EXPECT_EQ(*v, c.value) << c.typed;
    }
  }
}

TEST(VKEdit, PositiveOnlyRefusesZeroAndBelow) {
  // With PositiveOnly, zero in any spelling and negative numbers are refused. 1e9 is refused by
  // the upper limit of 10000, so the stored 7 stays.
  for (const char* typed : {"0", "-5", "0,0", "1e9"}) {
    TVKEdit e;
    e.SetPositiveOnly(true);
    e.SetValue(7);
    Type(e, QString::fromLatin1(typed));
    e.Leave();
    EXPECT_TRUE(e.TextRefused()) << typed;
    EXPECT_FALSE(e.ActionValue()) << typed;
    EXPECT_EQ(e.FloatValue(), 7) << typed;
  }
  TVKEdit e;
  e.SetPositiveOnly(true);
  // RangeText shows the open lower bound as "> 0" followed by the maximum.
  EXPECT_EQ(e.RangeText(), QStringLiteral("> 0 \u2026 10000"));
  Type(e, "0,5");
  EXPECT_EQ(e.ActionValue(), 0.5);
}

TEST(VKEdit, LimitsPullTheValueInside) {
  TVKEdit e;
  e.SetValue(500);
  // Lowering the maximum below the value 500 clamps the value to 100 and rewrites the text at
  // once.
  e.SetMaxRange(100);
  EXPECT_EQ(e.FloatValue(), 100.0);
  EXPECT_EQ(e.text(), " 100.0000");
  // A minimum of 200, above the maximum of 100, raises the maximum to 200 as well, and the value
  // 100 is pulled up to 200.
  e.SetMinRange(200);
  EXPECT_EQ(e.MinRange(), 200.0);
  EXPECT_EQ(e.MaxRange(), 200.0) << "a lower limit above the upper one moves it along";
  EXPECT_EQ(e.FloatValue(), 200.0);
  // SetRange orders its two limits, giving -50 to 50, and the value 200 is clamped to 50.
  e.SetRange(50, -50);  // the wrong way round
  EXPECT_EQ(e.MinRange(), -50.0);
  EXPECT_EQ(e.MaxRange(), 50.0);
  EXPECT_EQ(e.FloatValue(), 50.0);
  // -1e300 is clamped to the minimum of -50, while NaN is ignored and leaves -50 in place.
  e.SetValue(-1e300);
  EXPECT_EQ(e.FloatValue(), -50.0);
  e.SetValue(std::nan(""));
  EXPECT_EQ(e.FloatValue(), -50.0) << "not a number: ignored";
}

TEST(VKEdit, FactorScalesTextAndTypedValue) {
  TVKEdit e;
  // The text shows the value times the factor, so a stored 1.5 shows as 1500.0000. A typed 2500 is
  // divided by 1000 and stored as 2.5.
  e.SetFactor(1000);
  e.SetValue(1.5);
  EXPECT_EQ(e.text(), "1500.0000");
  Type(e, "2500");
  e.Leave();
  EXPECT_EQ(e.FloatValue(), 2.5);
  // The range applies to the stored value, not to the shown one.
  Type(e, "20000");
  e.Leave();
  EXPECT_EQ(e.FloatValue(), 20.0);
  // A factor of zero or infinity is ignored, and the factor stays 1000.
  e.SetFactor(0);
  EXPECT_EQ(e.Factor(), 1000.0) << "a zero factor would make every typed value unreadable";
  e.SetFactor(std::numeric_limits<double>::infinity());
  EXPECT_EQ(e.Factor(), 1000.0);
}

TEST(VKEdit, IntegerEditRoundsAndClamps) {
  TVKEdit e;
  e.SetVarType(vtInteger);
  e.SetRange(-100, 100);
  Type(e, "42");
  e.Leave();
  EXPECT_EQ(e.IntValue(), 42);
  EXPECT_EQ(e.text(), "   42");
  // 5000 is clamped to the maximum of 100.
  e.SetIntValue(5000);
  EXPECT_EQ(e.IntValue(), 100);
  EXPECT_EQ(e.text(), "   100");
  e.SetFactor(2);
  // With factor 2, the typed 7 divides to 3.5, which integer rounding takes to the even neighbour
  // 4. The text then shows 4 × 2 = 8.
  Type(e, "7");  // 3.5 rounds to the even neighbour
  e.Leave();
  EXPECT_EQ(e.FloatValue(), 4.0);
  EXPECT_EQ(e.text(), "   8");
}

TEST(VKEdit, SettingsByVarType) {
  ortax::test::TempDir dir;
  const std::string file = dir.file("edits.ini");
  {
    TMyIniFile ini(file);
    TVKEdit f;
    // With four decimals, 0.0000015 itself would read 0.0000, yet it must come back exactly from
    // the file.
    f.SetFactor(1000000);  // the text shows 1.5000; the value has more decimals
    f.SetValue(0.0000015);
    f.WriteToIni(ini, "Edits", "Float");
    TVKEdit i;
    i.SetVarType(vtInteger);
    i.SetIntValue(-7);
    i.WriteToIni(ini, "Edits", "Int");
    TVKEdit t;
    t.SetVarType(vtText);
    t.setText("Probe 1");
    t.WriteToIni(ini, "Edits", "Text");
    TVKEdit plain;
    plain.SetValue(2.5);
    plain.WriteToIni(ini, "Edits", "Plain");
    // UpdateFile writes the file, and the second TMyIniFile below reads it fresh from disk.
    ASSERT_TRUE(ini.UpdateFile()) << ini.LastError();
  }
  TMyIniFile ini(file);
  // A float edit with factor 1 is written with its four digits, an integer edit without decimals.
  EXPECT_EQ(ini.ReadString("Edits", "Plain", ""), "2.5000");
  EXPECT_EQ(ini.ReadString("Edits", "Int", ""), "-7");

  TVKEdit f;
  f.ReadFromIni(ini, "Edits", "Float");
  EXPECT_EQ(f.FloatValue(), 0.0000015);
  TVKEdit i;
  i.SetVarType(vtInteger);
  i.ReadFromIni(ini, "Edits", "Int");
  EXPECT_EQ(i.IntValue(), -7);
  TVKEdit t;
  t.SetVarType(vtText);
  t.ReadFromIni(ini, "Edits", "Text");
  // A text edit stores its text as is, blank included.
  EXPECT_EQ(t.text(), "Probe 1");

  // Missing keys and junk keep the value; a value read is pulled into range.
  ini.WriteString("Edits", "Junk", "abc");
  ini.WriteString("Edits", "Huge", "1e9");
  // A missing key or the unparsable "abc" leaves the preset 3 for both float and integer edits.
  // The 1e9 read back below is clamped to the default maximum of 10000.
  for (const char* key : {"Missing", "Junk"}) {
    TVKEdit e;
    e.SetValue(3);
    e.ReadFromIni(ini, "Edits", key);
    EXPECT_EQ(e.FloatValue(), 3.0) << key;
    TVKEdit n;
    n.SetVarType(vtInteger);
    n.SetIntValue(3);
    n.ReadFromIni(ini, "Edits", key);
    EXPECT_EQ(n.IntValue(), 3) << key;
  }
  TVKEdit huge;
  huge.ReadFromIni(ini, "Edits", "Huge");
  EXPECT_EQ(huge.FloatValue(), 10000.0);
}

TEST(VKEdit, FocusLossAndReturnLeaveTheEdit) {
  FocusWindow w;
  ASSERT_TRUE(w.edit->hasFocus());
  QSignalSpy spy(w.edit, &TVKEdit::exited);
  Type(*w.edit, "7,5");
  // Moving the focus away leaves the edit once: the signal fires, and the accepted text is
  // reformatted.
  w.other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(w.edit->FloatValue(), 7.5);
  EXPECT_EQ(w.edit->text(), "   7.5000");

  w.edit->setFocus(Qt::TabFocusReason);
  Type(*w.edit, "99999");
  // Return leaves the edit too. 99999 is out of range, so the exit still fires, but the value
  // stays 7.5 and the text is refused.
  QTest::keyClick(w.edit, Qt::Key_Return);
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(w.edit->FloatValue(), 7.5);
  EXPECT_TRUE(w.edit->TextRefused());
}

TEST(VKEdit, ExitHandlerMayFreeTheEdit) {
  FocusWindow w;
  // The handler schedules deletion of the edit during its own exit, and the QPointer shows whether
  // the edit was really destroyed afterwards.
  w.edit->OnExit = [](TVKEdit* e) { e->deleteLater(); };
  QPointer<TVKEdit> edit(w.edit);
  QTest::keyClicks(w.edit, "1");
  w.other->setFocus(Qt::TabFocusReason);
  // deleteLater only posts a DeferredDelete event, and sending the posted events of that type runs
  // it here without an event loop.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(edit.isNull());
}

// ---------------------------------------------------------------------------
// TVKVecEdit

TEST(VKVecEdit, DefaultsAndRows) {
  TVKVecEdit v;
  EXPECT_EQ(v.Axes(), 4);
  EXPECT_EQ(v.EditWidth(), 73);
  EXPECT_EQ(v.EditHeight(), 21);
  EXPECT_EQ(v.EditDistance(), 4);
  EXPECT_TRUE(v.ShowEdits());
  EXPECT_FALSE(v.ShowAxisLabels());
  EXPECT_EQ(v.AxisLabelWidth(), 30);
  EXPECT_FALSE(v.ShowUnitLabels());
  EXPECT_EQ(v.UnitLabelWidth(), 36);
  EXPECT_FALSE(v.ShowCheckBoxes());
  EXPECT_EQ(v.CheckBoxWidth(), 24);
  EXPECT_FALSE(v.ShowCaption());
  EXPECT_EQ(v.CaptionHeight(), 32);
  EXPECT_FALSE(v.HideDisabledAxes());
  for (int axis = 1; axis <= 4; ++axis) {
    ASSERT_NE(v.Edit(axis), nullptr);
    EXPECT_EQ(v.Edit(axis)->VarType(), vtFloat);
    // Rows are spaced by EditHeight 21 plus EditDistance 4, so axis n sits at y = (n - 1) × 25,
    // which puts axis 4 at 75.
    EXPECT_EQ(v.Edit(axis)->geometry(), QRect(0, (axis - 1) * 25, 73, 21));
    EXPECT_EQ(v.CheckBox(axis), nullptr);
    EXPECT_EQ(v.AxisLabel(axis), nullptr);
    // Before units are taken from an API object, each row reads "[?]". Axes are numbered 1 to 4,
    // so 0 and 5 give null.
    EXPECT_EQ(v.UnitText(axis), "[?]");
  }
  EXPECT_EQ(v.Edit(0), nullptr);
  EXPECT_EQ(v.Edit(5), nullptr);

  // Switching these on creates the labels and tick boxes at once. The axis letters are fixed X, Y,
  // Z and A, with tag 0.
  v.SetShowAxisLabels(true);
  v.SetShowUnitLabels(true);
  v.SetShowCheckBoxes(true);
  const char* names[] = {"X", "Y", "Z", "A"};
  for (int axis = 1; axis <= 4; ++axis) {
    ASSERT_NE(v.AxisLabel(axis), nullptr);
    EXPECT_EQ(v.AxisLabel(axis)->text(), names[axis - 1]);
    EXPECT_EQ(TagOf(v.AxisLabel(axis)), 0) << "axis letters are not translated";
    ASSERT_NE(v.UnitLabel(axis), nullptr);
    EXPECT_EQ(v.UnitLabel(axis)->text(), "[?]");
    ASSERT_NE(v.CheckBox(axis), nullptr);
  }
}

TEST(VKVecEdit, LayoutChangesKeepValuesRangesAndFactors) {
  TVKVecEdit v;
  v.SetFactor(2, 1000);
  // A range by dimension 0 also sets the edit's digits to 0, as checked below.
  v.SetRangeByDimension(2, 0);
  v.SetValue(2, 5);
  TVKEdit* before = v.Edit(2);
  v.SetEditWidth(100);
  v.SetShowCaption(true);
  v.SetCaption("vel");
  v.SetShowUnitLabels(true);
  // Width, caption and unit-label changes keep the same edit object, so its value, factor and
  // digits survive.
  ASSERT_EQ(v.Edit(2), before);
  EXPECT_EQ(v.Value(2), 5.0);
  EXPECT_EQ(v.Factor(2), 1000.0);
  EXPECT_EQ(v.Edit(2)->Digits(), 0);
  EXPECT_EQ(v.Edit(2)->width(), 100);
  // With a caption shown, the first row starts at CaptionHeight 32.
  EXPECT_EQ(v.Edit(1)->y(), 32) << "rows start below the caption";
  EXPECT_EQ(v.property("text").toString(), "vel");

  // Without edits, Edit returns null, Value and Factor read 0, and the setters do nothing.
  v.SetShowEdits(false);
  EXPECT_EQ(v.Edit(2), nullptr);
  EXPECT_EQ(v.Value(2), 0.0);
  EXPECT_EQ(v.Factor(2), 0.0);
  v.SetValue(2, 9);  // no effect, no crash
  v.SetFactor(2, 3);
}

TEST(VKVecEdit, AxesAboveTheCountAreDisabledOrHidden) {
  QWidget window;
  auto* v = new TVKVecEdit(&window);
  v->SetShowCheckBoxes(true);
  v->SetShowUnitLabels(true);
  // Axis 4 is given 7 before it is disabled, so the value can be checked after it is enabled
  // again.
  v->SetValue(4, 7);
  window.show();

  // With Axes at 3, row 4 stays visible but is disabled together with its tick box. Reading it
  // gives 0, setting it is ignored, and Vector reports 0 for it.
  v->SetAxes(3);
  ASSERT_NE(v->Edit(4), nullptr);
  EXPECT_TRUE(v->Edit(4)->isVisible());
  EXPECT_FALSE(v->Edit(4)->isEnabled());
  ASSERT_NE(v->CheckBox(4), nullptr);
  EXPECT_FALSE(v->CheckBox(4)->isEnabled());
  EXPECT_TRUE(v->Edit(3)->isEnabled());
  EXPECT_EQ(v->Value(4), 0.0) << "an axis above Axes reads 0";
  v->SetValue(4, 1);
  EXPECT_EQ(v->Edit(4)->FloatValue(), 7.0) << "and takes nothing";
  EXPECT_EQ(v->Vector(), (std::array<double, 4>{0, 0, 0, 0}));

  // Hiding disabled axes hides the edit of row 4 and removes its tick box and unit label, while
  // row 3 keeps its own.
  v->SetHideDisabledAxes(true);
  EXPECT_FALSE(v->Edit(4)->isVisible());
  EXPECT_EQ(v->CheckBox(4), nullptr);
  EXPECT_EQ(v->UnitLabel(4), nullptr);
  EXPECT_NE(v->CheckBox(3), nullptr);

  // The axis count is capped at 4. Raising it brings row 4 back with its widgets and its kept
  // value of 7.
  v->SetAxes(9);
  EXPECT_EQ(v->Axes(), 4);
  EXPECT_TRUE(v->Edit(4)->isVisible());
  EXPECT_TRUE(v->Edit(4)->isEnabled());
  ASSERT_NE(v->CheckBox(4), nullptr);
  EXPECT_EQ(v->Value(4), 7.0);
}

TEST(VKVecEdit, TickBoxEnablesItsRowEdit) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* v = new TVKVecEdit(&window);
  v->SetShowCheckBoxes(true);
  layout->addWidget(v);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  QCheckBox* box = v->CheckBox(2);
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isChecked()) << "rows start enabled and ticked";
  // A click unticks the box and disables only its own row. Ticking it again enables the edit and
  // gives it the focus.
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(v->Edit(2)->isEnabled());
  EXPECT_TRUE(v->Edit(1)->isEnabled());
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(v->Edit(2)->isEnabled());
  EXPECT_TRUE(v->Edit(2)->hasFocus());

  // SetChecked works the same without a click, and a rebuild caused by a width change keeps the
  // unticked state. Axes outside 1 to 4 read as unchecked.
  v->SetChecked(3, false);
  EXPECT_FALSE(v->Checked(3));
  EXPECT_FALSE(v->Edit(3)->isEnabled());
  v->SetEditWidth(90);  // a rebuilt row keeps the state of its tick box
  EXPECT_FALSE(v->Edit(3)->isEnabled());
  EXPECT_FALSE(v->Checked(3));
  EXPECT_FALSE(v->Checked(0));
  EXPECT_FALSE(v->Checked(5));
}

TEST(VKVecEdit, VectorsAndExitHandler) {
  TVKVecEdit v;
  std::vector<TVKEdit*> exited;
  // Edits created later by SetShowEdits get the handler as well, so exited[0] is edit 3 and
  // exited[1] is the new edit 1.
  v.SetOnEditExit([&](TVKEdit* e) { exited.push_back(e); });
  // 20000 on axis 4 is clamped to the default maximum of 10000 before GetVector copies the four
  // values into the plain array.
  v.SetVector(std::array<double, 4>{1, -2, 3.5, 20000});
  double out[4] = {9, 9, 9, 9};
  v.GetVector(out);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], -2.0);
  EXPECT_EQ(out[2], 3.5);
  EXPECT_EQ(out[3], 10000.0) << "pulled into the edit's range";

  v.Edit(3)->Leave();
  v.SetShowEdits(false);
  v.SetShowEdits(true);  // new edits get the handler too
  v.Edit(1)->Leave();
  ASSERT_EQ(exited.size(), 2u);
  EXPECT_EQ(exited[1], v.Edit(1));
}

TEST(VKVecEdit, ReadOnlyForDisplay) {
  TVKVecEdit v;
  // Read-only also applies to edits created later, and typed keys then leave the text at "
  // 0.0000".
  v.SetReadOnly(true);
  for (int axis = 1; axis <= 4; ++axis) EXPECT_TRUE(v.Edit(axis)->isReadOnly());
  v.SetShowEdits(false);
  v.SetShowEdits(true);
  EXPECT_TRUE(v.Edit(1)->isReadOnly()) << "edits created later are read-only too";
  QTest::keyClicks(v.Edit(1), "5");
  EXPECT_EQ(v.Edit(1)->text(), "   0.0000");
}

// Unit texts, ranges and factors come from the API object's settings.
class VKVecEditUnits : public ::testing::Test {
 protected:
  // Writes the controller type into the connection parameters, then each axis's dimension,
  // displayed velocity unit and pitch into the control parameters, with the Size fields filled
  // before SetControlPars.
  void SetModel(int32_t controllerType, const uint8_t dims[4], const uint8_t velUnits[4], double pitch) {
    TConnectPars cp;
    api.GetConnectPars(cp);
    cp.ControllerType = controllerType;
    api.SetConnectPars(cp);
    TControlPars pars{};
    api.GetControlPars(pars);
    pars.Size = kControlParsSize;
    for (int i = 0; i < 4; ++i) {
      pars.Axis[i].Size = kAxisParsSize;
      pars.Axis[i].Dimension = dims[i];
      pars.Axis[i].DisplayVelUnit = velUnits[i];
      pars.Axis[i].Pitch = pitch;
    }
    api.SetControlPars(pars);
  }
  TVantikControl api;
  TVKVecEdit v;
};

TEST_F(VKVecEditUnits, PositionUnitsAndRanges) {
  const uint8_t dims[4] = {0, 1, 2, 5};
  const uint8_t vel[4] = {0, 0, 0, 0};
  // Under controller type 8, dimensions 0, 1, 2 and 5 give digits 0, 1, 4 and 0 and limits ±5e9,
  // ±1e7, ±1e4 and ±1e10. With 0 digits, axis 1 shows "        0", padded to nine characters.
  SetModel(8, dims, vel, 1.0);
  v.SetShowUnitLabels(true);
  v.SetPositionUnits(api);
  const char* units[] = {"[Ink]", "[\xC2\xB5m]", "[mm]", "[nm]"};
  const int digits[] = {0, 1, 4, 0};
  const double limits[] = {5e9, 1e7, 1e4, 1e10};
  for (int axis = 1; axis <= 4; ++axis) {
    EXPECT_EQ(v.UnitLabel(axis)->text(), QString::fromUtf8(units[axis - 1])) << axis;
    EXPECT_EQ(v.Edit(axis)->Digits(), digits[axis - 1]) << axis;
    EXPECT_EQ(v.Edit(axis)->MaxRange(), limits[axis - 1]) << axis;
    EXPECT_EQ(v.Edit(axis)->MinRange(), -limits[axis - 1]) << axis;
  }
  EXPECT_EQ(v.Edit(1)->text(), "        0");
}

TEST_F(VKVecEditUnits, VelocityUnitsOfTheCurrentGeneration) {
  const uint8_t dims[4] = {2, 2, 1, 2};
  const uint8_t vel[4] = {0, 1, 2, 0};
  SetModel(9, dims, vel, 2.0);
  v.SetShowUnitLabels(true);
  // Without factors every axis keeps factor 1. With factors and pitch 2, axis 1 gets 0.5, axis 2
  // stays 1 and axis 3 gets 1e6.
  v.SetVelocityUnits(api, false);
  EXPECT_EQ(v.UnitText(1), "[mm/s]");
  EXPECT_EQ(v.UnitText(3), QString::fromUtf8("[\xC2\xB5m/s]"));
  EXPECT_EQ(v.Edit(3)->Digits(), 1);
  for (int axis = 1; axis <= 4; ++axis) EXPECT_EQ(v.Factor(axis), 1.0) << "no factors asked for";

  v.SetVelocityUnits(api, true);
  EXPECT_EQ(v.Factor(1), 0.5);
  EXPECT_EQ(v.Factor(2), 1.0);
  EXPECT_EQ(v.Factor(3), 1e6);
}

TEST_F(VKVecEditUnits, VelocityUnitsOfOlderModels) {
  const uint8_t dims[4] = {2, 2, 2, 2};
  const uint8_t vel[4] = {0, 1, 2, 1};
  SetModel(2, dims, vel, 0.5);
  v.SetFactor(4, 3);
  // On this model, the factors are set even without asking for them: with pitch 0.5, velocity
  // units 0, 1 and 2 give 1, 0.5 and 500000, and axis 4 loses its preset 3.
  v.SetVelocityUnits(api, false);
  EXPECT_EQ(v.UnitText(1), "[U/s]");
  EXPECT_EQ(v.UnitText(2), "[mm/s]");
  EXPECT_EQ(v.UnitText(3), "[nm/s]");
  EXPECT_EQ(v.Factor(1), 1.0);
  EXPECT_EQ(v.Factor(2), 0.5);
  EXPECT_EQ(v.Factor(3), 500000.0);

  // An unset pitch leaves the factors alone rather than zeroing them.
  SetModel(2, dims, vel, 0.0);
  // With pitch 0, the factors keep their earlier 0.5 on axes 2 and 4.
  v.SetVelocityUnits(api, true);
  EXPECT_EQ(v.Factor(2), 0.5);
  EXPECT_EQ(v.Factor(4), 0.5);
}

}  // namespace
