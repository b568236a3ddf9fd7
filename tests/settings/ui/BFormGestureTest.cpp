// Mouse gestures of the form base class (run-time text correction and the
// calculator), modal show and placement.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include "LanguageFixture.h"
#include "fake_calc/FakeCalcControl.h"
#include "platform/DynamicLibrary.h"
#include "settings/ui/Tag.h"

using namespace ortax;
using ortax::test::ReadFileBytes;
using ortax::test::TempDir;

namespace {

// A line edit that carries a rangeMessage property. The touch calculator test expects edits of
// this class, unlike a plain QLineEdit, to be sent to the touch library as well.
class NumericEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString rangeMessage MEMBER rangeMessage)
 public:
  using QLineEdit::QLineEdit;
  QString rangeMessage;
};

// Returns the same pointer it was given, so a widget can be created, tagged and kept in one
// expression.
template <class W>
W* Tagged(W* w, int tag) {
  SetTag(w, tag);
  return w;
}

// Records the questions of the run-time correction and answers them.
struct Prompts {
  // One question as the prompt callback received it; preset is the text passed in before the
  // callback overwrites it with an answer.
  struct Asked {
    QString caption, prompt, preset;
  };
  std::vector<Asked> asked;
  std::vector<QString> answers;  // taken in order; none left: cancelled

  // The lambda captures this, so the Prompts object must outlive every click that can prompt. The
  // fixture's TearDown clears the prompt again.
  void Install() {
    TBForm::SetTextPrompt([this](QWidget*, const QString& caption, const QString& prompt, QString& text) {
      asked.push_back({caption, prompt, text});
      // Each call is recorded before it is answered, so the nth question takes answers[n-1]. With
      // one answer, the second call finds 2 > 1 and returns false, which leaves text unchanged and
      // counts as a cancel.
      if (asked.size() > answers.size()) return false;
      text = answers[asked.size() - 1];
      return true;
    });
  }
};

class Gestures : public ortax::test::UiLanguageFixture {
 protected:
  // Waits until the window is exposed so that simulated clicks hit real geometry. An ASSERT inside
  // this void helper only leaves the helper, not the test.
  void Show(QWidget& w) {
    w.resize(400, 300);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  }
};

// The fake calculator: the form loads it from its folder; the test reaches
// its record through its own handle on the same library.
class Calculator : public Gestures {
 protected:
  void SetUp() override {
    // The language object is created first, and the library folder is set before any form is
    // built, so a new form finds both libraries there.
    Start();
    TBForm::SetCalcLibraryFolder(ORTAX_FAKE_CALC_DIR);
    ASSERT_TRUE(calc.Load(std::string(ORTAX_FAKE_CALC_DIR) + "/libcalc64.so"));
    ASSERT_TRUE(touch.Load(std::string(ORTAX_FAKE_CALC_DIR) + "/libBTouchCalc.so"));
    reset = calc.Function<TFakeCalcReset>("FakeCalcReset");
    record = calc.Function<TFakeCalcRecord>("FakeCalcRecord");
    touchReset = touch.Function<TFakeCalcReset>("FakeCalcReset");
    touchRecord = touch.Function<TFakeCalcRecord>("FakeCalcRecord");
    ASSERT_TRUE(reset && record && touchReset && touchRecord);
    // Null arguments zero each library's record and leave it without a result, so a later result
    // request returns 0 until a test sets one.
    reset(nullptr, nullptr);
    touchReset(nullptr, nullptr);
  }
  // The library copies at most 255 UTF-16 units into the record, followed by a terminator, so this
  // reads up to that terminator.
  static QString Sent(const TFakeCalcLastPut* r) { return QString::fromUtf16(r->text); }

  // One handle per library, because each loaded copy keeps its own record and result.
  platform::TDynamicLibrary calc, touch;
  TFakeCalcReset reset = nullptr, touchReset = nullptr;
  TFakeCalcRecord record = nullptr, touchRecord = nullptr;
};

}  // namespace

TEST_F(Gestures, CtrlShiftClickCorrectsTheTextsUnderTheMouseAndSavesThem) {
  // The language file must exist before Start(), because creating the language object loads
  // "deutsch" at that point.
  Lang("deu", "deutsch", "[TTestForm]\r\n120=Achse\r\n");
  Start();
  Prompts prompts;
  // The answer holds a backslash and an n, not a newline. The label later shows a real line break,
  // while the file keeps the escaped form.
  prompts.answers = {"Achse X\\nneu"};
  prompts.Install();
  TBForm form("TTestForm");
  auto* label = Tagged(new QLabel("Axis", &form), 120);
  label->setGeometry(10, 10, 100, 20);
  auto* button = Tagged(new QPushButton("Go", &form), 121);
  button->setGeometry(10, 50, 100, 30);
  QSignalSpy clicked(button, &QAbstractButton::clicked);
  Show(form);
  form.Translate();

  // The preset is the translated "Achse", not the designed "Axis", so the question offers the text
  // the control currently shows.
  QTest::mouseClick(label, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(5, 5));
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0].caption, "Change text");
  EXPECT_EQ(prompts.asked[0].prompt, "New text:");
  EXPECT_EQ(prompts.asked[0].preset, "Achse");
  EXPECT_EQ(label->text(), "Achse X\nneu") << "the form is translated again";
  // The correction is saved in the form's section under the label's tag, as an escaped line ending
  // in CRLF.
  EXPECT_NE(ReadFileBytes(LangFile("deu")).find("120=Achse X\\nneu\r\n"), std::string::npos);

  // On a button the gesture corrects instead of clicking; a cancelled
  // question writes nothing.
  QTest::mouseClick(button, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(5, 5));
  // No answers are left, so this question counts as cancelled. The file then gets no key 121, and
  // the button's clicked signal stays silent.
  ASSERT_EQ(prompts.asked.size(), 2u);
  EXPECT_EQ(prompts.asked[1].preset, "Go");
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(ReadFileBytes(LangFile("deu")).find("121="), std::string::npos);

  // Without modifiers the same button clicks normally and asks nothing.
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(prompts.asked.size(), 2u);
}

TEST_F(Gestures, WithoutALanguageFileThereIsNoCorrection) {
  Start();
  Prompts prompts;
  prompts.Install();
  TBForm form("TTestForm");
  auto* button = Tagged(new QPushButton("Go", &form), 121);
  QSignalSpy clicked(button, &QAbstractButton::clicked);
  Show(form);
  // No language file is loaded, so Ctrl+Shift falls through to an ordinary click.
  QTest::mouseClick(button, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(5, 5));
  EXPECT_TRUE(prompts.asked.empty());
  EXPECT_EQ(clicked.count(), 1);
}

TEST_F(Gestures, CtrlShiftOnAMenuItemCorrectsItInsteadOfRunningIt) {
  Lang("deu", "deutsch", "[TTestForm]\r\n200=Speichern\\tSTRG+S\r\n");
  Start();
  Prompts prompts;
  prompts.answers = {"Sichern\\tSTRG+S"};
  prompts.Install();
  TBForm form("TTestForm");
  auto* menu = new QMenu(&form);
  QAction* save = Tagged(menu->addAction("Save"), 200);
  QSignalSpy triggered(save, &QAction::triggered);
  Show(form);
  form.Translate();
  menu->popup(form.mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  // The click point is the centre of the item's rectangle, in the menu's own coordinates.
  const QPoint at = menu->actionGeometry(save).center();

  QTest::mouseClick(menu, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, at);
  ASSERT_EQ(prompts.asked.size(), 1u);
  // The file's "STRG+S" is offered as "Ctrl+S". After the answer, only the part before the tab
  // stays as the item text, the item is not triggered, and the menu closes.
  EXPECT_EQ(prompts.asked[0].preset, "Speichern\\tCtrl+S");
  EXPECT_EQ(triggered.count(), 0);
  EXPECT_EQ(save->text(), "Sichern");
  EXPECT_FALSE(menu->isVisible());
}

TEST_F(Gestures, AltWithCtrlShiftTellsTheMainWindowFirst) {
  Lang("deu", "deutsch", "[TTestForm]\r\n120=Achse\r\n");
  Start();
  Prompts prompts;
  prompts.Install();
  std::vector<std::string> order;
  // The order pointer is set only after construction, so this hook must not run before then.
  struct Noticing : TBForm {
    using TBForm::TBForm;
    std::vector<std::string>* order = nullptr;
    void MainWindowTextNotice() override { order->push_back("notice"); }
  } form("TTestForm");
  form.order = &order;
  // Replaces the lambda that prompts.Install() just registered, so prompts.asked stays empty.
  // Returning false cancels the question.
  TBForm::SetTextPrompt([&](QWidget*, const QString&, const QString&, QString&) {
    order.push_back("prompt");
    return false;
  });
  auto* label = Tagged(new QLabel("Axis", &form), 120);
  Show(form);
  // Translate() is not called in this test, so the label's "Achse" comes from the form itself. The
  // notice has to come before the prompt.
  QTest::mouseClick(label, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, QPoint(2, 2));
  EXPECT_EQ(order, (std::vector<std::string>{"notice", "prompt"}));
  EXPECT_EQ(label->text(), "Achse") << "the form translated itself";
}

TEST_F(Calculator, CtrlClickSendsTheTextAndTheEditsScreenRectangle) {
  TBForm form("TTestForm");
  ASSERT_TRUE(form.CalcLoaded());
  auto* edit = new QLineEdit("3.25", &form);
  edit->setGeometry(30, 40, 120, 24);
  auto* combo = new QComboBox(&form);
  combo->addItems({"1.5", "2.5"});
  combo->setGeometry(30, 100, 120, 24);
  Show(form);

  QTest::mouseClick(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
  const TFakeCalcLastPut* r = record();
  ASSERT_EQ(r->calls, 1);
  EXPECT_EQ(Sent(r), "3.25");
  EXPECT_EQ(form.CalcText(), "3.25");
  EXPECT_EQ(r->formWindow, form.WindowHandle());
  EXPECT_EQ(r->targetWindow, TBForm::WindowHandleOf(edit));
  // The rectangle uses the edit's global top-left plus its size. At (130, 140) with 120 x 24 it is
  // Left 130, Top 140, Right 250, Bottom 164.
  const QPoint topLeft = edit->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(r->targetRect.Left, topLeft.x());
  EXPECT_EQ(r->targetRect.Top, topLeft.y());
  EXPECT_EQ(r->targetRect.Right, topLeft.x() + 120);
  EXPECT_EQ(r->targetRect.Bottom, topLeft.y() + 24);

  // The combo box sends its current text, which is the first item added.
  QTest::mouseClick(combo, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
  // r points at the library's own record, so reading it again shows the updated counts without
  // calling record() again.
  EXPECT_EQ(r->calls, 2);
  EXPECT_EQ(Sent(r), "1.5");
  EXPECT_EQ(r->targetWindow, TBForm::WindowHandleOf(combo));

  QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(r->calls, 2) << "a plain click sends nothing";
}

TEST_F(Calculator, AltClickTakesTheResultIntoAWritableEditOnly) {
  TBForm form("TTestForm");
  auto* edit = new QLineEdit("3.25", &form);
  edit->setGeometry(10, 10, 100, 24);
  auto* readOnly = new QLineEdit("7", &form);
  readOnly->setReadOnly(true);
  readOnly->setGeometry(10, 50, 100, 24);
  auto* disabled = new QLineEdit("8", &form);
  disabled->setEnabled(false);
  disabled->setGeometry(10, 90, 100, 24);
  auto* combo = new QComboBox(&form);
  combo->setEditable(true);
  combo->setGeometry(10, 130, 100, 24);
  Show(form);

  QTest::mouseClick(edit, Qt::LeftButton, Qt::AltModifier, QPoint(5, 5));
  EXPECT_EQ(edit->text(), "3.25") << "no result yet: the edit keeps its text";
  EXPECT_FALSE(edit->isModified());

  // This sets the result that the next Alt-click takes. It also zeroes the record of the main
  // library.
  reset(u"12.5", nullptr);
  QTest::mouseClick(edit, Qt::LeftButton, Qt::AltModifier, QPoint(5, 5));
  EXPECT_EQ(edit->text(), "12.5");
  // A taken result marks the edit as modified. Without a result, the Alt-click above left both the
  // text and the flag alone.
  EXPECT_TRUE(edit->isModified());
  QTest::mouseClick(readOnly, Qt::LeftButton, Qt::AltModifier, QPoint(5, 5));
  EXPECT_EQ(readOnly->text(), "7");
  // Called directly with a control's handle. The disabled edit keeps its text, and the editable
  // combo box takes the result.
  form.CalcResultReady(TBForm::WindowHandleOf(disabled));
  EXPECT_EQ(disabled->text(), "8");
  form.CalcResultReady(TBForm::WindowHandleOf(combo));
  EXPECT_EQ(combo->currentText(), "12.5");
  form.CalcResultReady(12345);  // not a control of this form: nothing happens
}

TEST_F(Calculator, TheTouchCalculatorGetsNumericEditsAndMergesItsResult) {
  TBForm form("TTestForm");
  form.SetTouchCalc(true);
  auto* numeric = new NumericEdit("3", &form);
  numeric->setGeometry(10, 10, 100, 24);
  auto* plain = new QLineEdit("4", &form);
  plain->setGeometry(10, 50, 100, 24);
  Show(form);

  // One click on a numeric edit reaches both libraries: the main calls and the touch calls both
  // become 1.
  QTest::mouseClick(numeric, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));  // always sent with the touch calculator
  EXPECT_EQ(record()->calls, 1);
  EXPECT_EQ(touchRecord()->touchCalls, 1);
  EXPECT_EQ(Sent(touchRecord()), "3");
  QTest::mouseClick(plain, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(record()->calls, 2);
  EXPECT_EQ(touchRecord()->touchCalls, 1) << "only numeric edits go to the touch calculator";

  reset(u"99", nullptr);
  // The main library would give 99 and the touch library 5. The expected "35" is the current "3"
  // with "5" appended by ParseTouch, so the main result is not used.
  touchReset(nullptr, u"5");
  QTest::mouseClick(numeric, Qt::LeftButton, Qt::AltModifier, QPoint(5, 5));
  EXPECT_EQ(numeric->text(), "35") << "the touch result, merged by the library, takes the place of the other";
}

TEST_F(Calculator, TheCalculatorHearsWhenTheFormGoes) {
  // With the touch calculator enabled, destroying the form calls WinkeWinke once in the main
  // library and BeendeTouch once in the touch library.
  auto form = std::make_unique<TBForm>("TTestForm");
  form->SetTouchCalc(true);
  form.reset();
  EXPECT_EQ(record()->winkeCalls, 1);
  EXPECT_EQ(touchRecord()->beendeCalls, 1);
}

TEST_F(Gestures, WithoutTheCalculatorLibraryTheGesturesDoNothing) {
  Start();
  TempDir empty;
  // The folder holds no libraries, so CalcLoaded() is false. Both gestures and the direct result
  // call leave the edit's text and modified flag untouched.
  TBForm::SetCalcLibraryFolder(empty.path());
  TBForm form("TTestForm");
  form.SetTouchCalc(true);
  EXPECT_FALSE(form.CalcLoaded());
  auto* edit = new QLineEdit("3.25", &form);
  edit->setGeometry(10, 10, 100, 24);
  Show(form);
  QTest::mouseClick(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
  QTest::mouseClick(edit, Qt::LeftButton, Qt::AltModifier, QPoint(5, 5));
  form.CalcResultReady(TBForm::WindowHandleOf(edit));
  EXPECT_EQ(edit->text(), "3.25");
  EXPECT_FALSE(edit->isModified());
}

TEST_F(Gestures, AModalDialogIsCentredOnItsOwnerControlAndKeepsTheModalStack) {
  Lang("deu", "deutsch", "[TDlg]\r\nCaption=Dialog\r\n");
  Start();
  QWidget main;
  main.move(100, 80);
  auto* owner = new QPushButton("Owner", &main);
  owner->setGeometry(50, 60, 120, 30);
  Show(main);

  int closedWithOk = 0;
  // The user pointer comes back to the callback unchanged. Here it counts how many modal shows
  // ended through SetModalResult(mrOk).
  TBForm::SetModalCloseCallback([](void* user) { ++*static_cast<int*>(user); }, &closedWithOk);
  auto* dialog = new TBForm("TDlg", owner);
  dialog->Position = TBForm::poOwnerFormCenter;
  dialog->resize(200, 100);

  TBForm* seen = nullptr;
  QRect placed;
  QString title;
  // A zero timer with the dialog as context runs inside ShowModal's event loop. That is the only
  // point where the dialog is the current modal form, and setting the result ends the loop.
  QTimer::singleShot(0, dialog, [&] {
    seen = TBForm::CurrentModalForm();
    placed = dialog->geometry();
    title = dialog->windowTitle();
    dialog->SetModalResult(TBForm::mrOk);
  });
  EXPECT_EQ(dialog->ShowModal(), TBForm::mrOk);
  EXPECT_EQ(seen, dialog);
  EXPECT_EQ(title, "Dialog") << "translated before it was shown";
  EXPECT_EQ(dialog->OwnerWindow, owner);
  // The owner is 120 x 30 and the dialog is 200 x 100, so only the centres can match. The dialog
  // overhangs the button on every side.
  EXPECT_EQ(placed.center(), QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()).center());
  EXPECT_EQ(TBForm::CurrentModalForm(), nullptr);
  // After ShowModal returns, the modal stack is empty again and the callback has run once.
  EXPECT_EQ(closedWithOk, 1);
  EXPECT_FALSE(dialog->isVisible());

  // Closed by the window's close button: cancel, and no callback. A second
  // dialog shown from within the first one stacks on it.
  TBForm inner("TDlg", dialog);
  TBForm* innerPrevious = nullptr;
  // Two nested timers: the outer one runs inside the dialog's loop and shows the inner form. The
  // inner one records the form it stacked on and then closes.
  QTimer::singleShot(0, dialog, [&] {
    QTimer::singleShot(0, &inner, [&] {
      innerPrevious = inner.PreviousModalForm;
      inner.close();
    });
    EXPECT_EQ(inner.ShowModal(), TBForm::mrCancel);
    EXPECT_EQ(TBForm::CurrentModalForm(), dialog);
    dialog->close();
  });
  EXPECT_EQ(dialog->ShowModal(), TBForm::mrCancel);
  EXPECT_EQ(innerPrevious, dialog);
  // Both shows ended through close(), so each returned mrCancel and the callback count stayed at
  // 1.
  EXPECT_EQ(closedWithOk, 1);
}

TEST_F(Gestures, PlacementOnTheScreenAndTheMainWindow) {
  Start();
  QWidget main;
  main.move(40, 30);
  Show(main);  // 400 x 300
  auto* child = new QWidget(&main);
  child->setGeometry(10, 10, 50, 50);
  TBForm form("TDlg");
  form.resize(100, 60);
  // The owner is a child widget, while poMainFormCenter centres the form on the child's top-level
  // window, main.
  form.OwnerWindow = child;

  form.Position = TBForm::poMainFormCenter;
  form.PlaceForm();
  EXPECT_EQ(form.geometry().center(), QRect(main.mapToGlobal(QPoint(0, 0)), main.size()).center());

  form.Position = TBForm::poScreenCenter;
  form.PlaceForm();
  // Screen centring uses the available geometry of the owner's screen, not of the form.
  EXPECT_EQ(form.geometry().center(), child->screen()->availableGeometry().center());

  form.Position = TBForm::poDesigned;
  form.move(3, 4);
  // poDesigned keeps the position set by hand.
  form.PlaceForm();
  EXPECT_EQ(form.pos(), QPoint(3, 4));
}

#include "BFormGestureTest.moc"
