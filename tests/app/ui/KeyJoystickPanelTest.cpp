// The key joystick, the analogue joystick's switch and the function keys in
// the main window on the offscreen platform, against the controller
// emulator: steps and continuous moves by mouse and number pad with the
// reversal and the software-limit clamp, the ways a continuous move ends
// (release outside the button, focus loss, a key's real release, a lost
// link), the switch with its state check and page rule, and function keys
// running a velocity, step widths, a macro and a program file. Message boxes
// are real: a timer reads and closes each one as the operator would.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/GD.h"
#include "app/KeyJoystick.h"
#include "app/MainMessages.h"
#include "app/MainPages.h"
#include "app/ui/AxisPanel.h"
#include "app/ui/ExtrasPage.h"
#include "app/ui/FKeyConfigForm.h"
#include "app/ui/FKeyPanel.h"
#include "app/ui/JoystickConfigForm.h"
#include "app/ui/KeyJoystickPanel.h"
#include "app/ui/MainForm.h"
#include "app/ui/ProgramPage.h"
#include "app/ui/VKEdit.h"
#include "link/VKComm.h"
#include "link/VantikConfigFakeApi.h"
#include "platform/Paths.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/BForm.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"
#include "support/ui/QtWait.h"

namespace ortax {
namespace {

using test::WaitFor;

// One message box as the watch timer found it, copied before the box is accepted so a test can
// still check caption, text and icon after the box has gone.
struct Shown {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Each test gets a fresh temporary data directory, TGD and box watcher; StartConnected starts the
// emulator and builds the main window only for the tests that need them, while the dialog tests
// further down use no fixture at all.
class KeyJoystickPanelTest : public ::testing::Test {
 protected:
  // The data directory variable is set before TGD is constructed, so anything read while it is
  // built sees the test's temporary directory.
  void SetUp() override {
    ::setenv("ORTAX_DATA_DIR", data.path().c_str(), 1);
    gd = std::make_unique<TGD>(std::vector<std::string>{"/kennung=J"}, nullptr, platform::ProgramFolder());
    // The forms read and write settings through TBForm, so it is pointed at TGD's settings object
    // before any form exists.
    TBForm::SetSettings(gd->Settings.get(), gd->BaseName);
    TLanguage::CreateInstance(gd->ProgramDir + "Ortax");
    // German is chosen because the tests compare German captions and texts such as "Fehler" and
    // "Joystick einschalten".
    TLanguage::Instance().SetLanguage("Deutsch", -1, false, false);
    gd->Settings->WriteInteger("TConnectForm", "Secure", 0);  // no login
    // Every 20 ms the timer looks for an open box; the wait loops and qWait calls keep the event
    // loop turning, so the timer fires even while a box blocks the code that opened it.
    boxWatch.setInterval(20);
    // Only a visible QMessageBox that is the active modal widget is recorded; accepting it lets
    // the code that showed it go on, and the hidden box is not recorded again on the next tick.
    QObject::connect(&boxWatch, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      boxes.push_back({box->windowTitle(), box->text(), box->icon()});
      box->accept();
    });
    boxWatch.start();
  }
  // The form goes first, while gd and the settings it uses still exist; the watcher stops only
  // afterwards, so a box shown while the form is torn down is still closed; TBForm drops its
  // settings pointer before gd, which owns that object, is destroyed.
  void TearDown() override {
    form.reset();
    boxWatch.stop();
    TBForm::SetSettings(nullptr, "");
    gd.reset();
    ::unsetenv("ORTAX_DATA_DIR");
  }

  // The main window connected to the emulator (three axes, moving 4 units
  // a second), on the "Befehle" page.
  TMainForm& StartConnected(std::vector<std::string> emuOptions) {
    // The test's options are appended after these defaults; the log file is what LogSize,
    // Received, Count and Logged read.
    std::vector<std::string> all = {"--axes", "3", "--speed", "4", "--log", LogFile()};
    all.insert(all.end(), emuOptions.begin(), emuOptions.end());
    emu = std::make_unique<test::EmuProcess>(all);
    // These settings are written before TMainForm is constructed, so the new form finds the
    // emulator's path and connects on its own.
    gd->Settings->WriteString("Vantik", "ComName", emu->path());
    gd->Settings->WriteInteger("Vantik", "InterfaceType", 1);
    gd->Settings->WriteBool("Options", "AutoConnect", true);
    form = std::make_unique<TMainForm>(*gd);
    // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(form->CreateOk());
    form->ConnectAtShow = true;
    form->Translate();
    form->show();
    // The window is made active so focus-driven behaviour, such as a continuous move ending on
    // focus loss, starts from a known state.
    QApplication::setActiveWindow(form.get());
    // Up to 20 s are allowed for the connection, and the test waits until no modal window is left
    // open from connecting.
    EXPECT_TRUE(WaitFor([&] { return form->Api().IsConnected() && !QApplication::activeModalWidget(); }, 20000));
    // The connection's own exchanges are over before a test looks.
    QTest::qWait(300);
    // Boxes shown while connecting are forgotten, so each test counts only the ones its own
    // actions raise.
    boxes.clear();
    // A left press held longer than 150 ms turns into a continuous move; the focus-loss test
    // relies on this short delay.
    Panel().HoldDelayMs = 150;
    return *form;
  }
  TKeyJoystickPanel& Panel() { return *form->JoystickPanel; }
  TKeyJoystick& Keys() { return Panel().KeyJoystick(); }
  TMainSettings& Settings() { return form->MainSettings(); }
  // Axes are numbered from 1 here, so Pos(2) reads element 1 of the position vector; a failed read
  // is reported but the test goes on with the vector's zero value.
  double Pos(int axis) {
    TAxisVector p{};
    EXPECT_EQ(form->Api().GetPos(p), 0);
    return p[static_cast<size_t>(axis - 1)];
  }
  std::string LogFile() const { return data.path() + "/emu.log"; }
  // A byte offset into the log: taken before an action, it lets Received, Count and Logged look
  // only at lines the emulator received after that point.
  size_t LogSize() const { return test::ReadFileBytes(LogFile()).size(); }
  std::vector<std::string> Received(size_t from) const { return test::EmuLogReceived(LogFile(), from); }
  // Counts whole lines that match exactly, so "a" does not match a line such as "!mor x 1000".
  int Count(size_t from, const std::string& line) const {
    const auto lines = Received(from);
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  // The emulator logs a line a moment after it arrived.
  bool Logged(size_t from, const std::string& line) {
    return WaitFor([&] { return Count(from, line) > 0; }, 5000);
  }
  // The axis stands: two reads a while apart agree.
  bool Stands(int axis) {
    // At 4 units a second a moving axis would cover 1.2 units in 300 ms, so two equal reads show
    // it has stopped.
    const double a = Pos(axis);
    QTest::qWait(300);
    return Pos(axis) == a;
  }
  // Every event gets the keypad modifier so it comes as a number pad key; it is sent straight to
  // the page control, so it is handled before this call returns.
  void NumPad(QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers mods, bool autoRepeat = false,
              ulong time = 0) {
    QKeyEvent e(type, key, mods | Qt::KeypadModifier, QString(), autoRepeat);
    // A time of zero means "the next tick": the clock is incremented so each event gets a new,
    // rising stamp, while an explicit time lets a release and a press share one stamp.
    e.setTimestamp(time ? time : ++clock);
    QApplication::sendEvent(form->PageControl1, &e);
  }
  // Starts above zero because zero is the value that asks NumPad for the next tick.
  ulong clock = 1000;

  test::TempDir data;
  std::unique_ptr<TGD> gd;
  std::unique_ptr<test::EmuProcess> emu;
  std::unique_ptr<TMainForm> form;
  QTimer boxWatch;
  std::vector<Shown> boxes;
};

// A right press starts a continuous move at once, without the hold delay, and its release still
// ends the move even when it lands far from the button.
TEST_F(KeyJoystickPanelTest, ARightPressMovesUntilItsReleaseOutsideTheButton) {
  TMainForm& f = StartConnected({"--identity", "PE"});
  QPushButton* xPos = Panel().KeyJS_XPos;
  size_t from = LogSize();
  QTest::mousePress(xPos, Qt::RightButton);
  EXPECT_TRUE(Keys().KeyMoveContinuous());
  EXPECT_TRUE(Logged(from, "!mor x 1000"));
  EXPECT_NE(QApplication::overrideCursor(), nullptr) << "the hourglass while it moves";
  // Past 0.4 the axis is clearly under way before the release.
  ASSERT_TRUE(WaitFor([&] { return Pos(1) > 0.4; }));
  // Let go far away from the button: the move ends all the same.
  from = LogSize();
  QTest::mouseRelease(xPos, Qt::RightButton, {}, QPoint(-300, 500));
  EXPECT_FALSE(Keys().KeyMoveActive());
  EXPECT_TRUE(Logged(from, "a")) << "the axes were stopped";
  EXPECT_TRUE(Stands(1));
  // The relative target of 1000 was never reached; the stop ended the move.
  EXPECT_LT(Pos(1), 100.0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(xPos->isDown());
  EXPECT_TRUE(f.RightPanel->PositionCaption(1).startsWith(QStringLiteral("X = "))) << "positions shown";
}

// A negative width in KeyJSVec reverses that axis: X's -2 moves X to -2 on a "+" click, while Y's
// 0.5 on "-" gives -0.5.
TEST_F(KeyJoystickPanelTest, LeftClicksStepAndAHeldLeftPressEndsWhenTheWindowLosesFocus) {
  StartConnected({"--identity", "PE"});
  Settings().KeyJSVec = {-2, 0.5, 1, 1};
  QTest::mouseClick(Panel().KeyJS_XPos, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(Pos(1), -2.0) << "the reversed width moves X the other way";
  QTest::mouseClick(Panel().KeyJS_YNeg, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(Pos(2), -0.5);
  // Released outside the button before the delay: nothing.
  QTest::mousePress(Panel().KeyJS_YPos, Qt::LeftButton);
  QTest::mouseRelease(Panel().KeyJS_YPos, Qt::LeftButton, {}, QPoint(-50, -50));
  EXPECT_DOUBLE_EQ(Pos(2), -0.5);
  EXPECT_FALSE(Keys().KeyMoveActive());

  // Held past the delay: continuous, in the reversed direction too.
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(form->isActiveWindow());
  size_t from = LogSize();
  QTest::mousePress(Panel().KeyJS_XPos, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Keys().KeyMoveContinuous(); }, 5000));
  EXPECT_TRUE(Logged(from, "!mor x -1000"));
  // Below -2.4 the axis has gone past the -2 of the first click, so the continuous move is clearly
  // running.
  ASSERT_TRUE(WaitFor([&] { return Pos(1) < -2.4; }));
  // Another window takes the focus; the release never reaches the button.
  QWidget other;
  other.show();
  from = LogSize();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(WaitFor([&] { return !Keys().KeyMoveActive(); }, 5000));
  EXPECT_TRUE(Logged(from, "a"));
  EXPECT_TRUE(Stands(1));
  EXPECT_FALSE(Panel().KeyJS_XPos->isDown());
  // The late release starts and stops nothing.
  QApplication::setActiveWindow(form.get());
  from = LogSize();
  QTest::mouseRelease(Panel().KeyJS_XPos, Qt::LeftButton);
  QTest::qWait(200);
  EXPECT_EQ(Count(from, "a"), 0);
  EXPECT_FALSE(Keys().KeyMoveActive());
}

// Key 6 moves X by +1.5 and key 2 moves Y by -1, the width of 1 taken as set.
TEST_F(KeyJoystickPanelTest, CtrlAndTheNumberPadMoveUntilTheKeysRealRelease) {
  StartConnected({"--identity", "PE"});
  Settings().KeyJSVec = {1.5, 1, 1, 1};
  NumPad(QEvent::KeyPress, Qt::Key_6, {});
  NumPad(QEvent::KeyRelease, Qt::Key_6, {});
  EXPECT_DOUBLE_EQ(Pos(1), 0.0) << "the number pad drives nothing until it is switched on";

  Settings().KeyJSNumPad = true;
  NumPad(QEvent::KeyPress, Qt::Key_6, {});
  NumPad(QEvent::KeyRelease, Qt::Key_6, {});
  EXPECT_DOUBLE_EQ(Pos(1), 1.5) << "without Ctrl: one step";
  NumPad(QEvent::KeyPress, Qt::Key_Down, {});  // the 2 key without NumLock
  NumPad(QEvent::KeyRelease, Qt::Key_Down, {});
  EXPECT_DOUBLE_EQ(Pos(2), -1.0);
  // The key is let go while its step still runs: one step all the same.
  QTimer::singleShot(50, form.get(), [&] { NumPad(QEvent::KeyRelease, Qt::Key_4, {}); });
  NumPad(QEvent::KeyPress, Qt::Key_4, {});
  QTest::qWait(600);
  EXPECT_DOUBLE_EQ(Pos(1), 0.0);

  size_t from = LogSize();
  // With Ctrl the key starts a continuous move at once.
  NumPad(QEvent::KeyPress, Qt::Key_6, Qt::ControlModifier);
  EXPECT_TRUE(Keys().KeyMoveContinuous());
  EXPECT_TRUE(Logged(from, "!mor x 1000"));
  // The key is held: its auto-repeat sends releases and presses, marked as
  // such or not (then a release and a press with one time stamp), or
  // presses alone.
  for (int i = 0; i < 5; ++i) {
    NumPad(QEvent::KeyRelease, Qt::Key_6, Qt::ControlModifier, true);
    NumPad(QEvent::KeyPress, Qt::Key_6, Qt::ControlModifier, true);
    QTest::qWait(30);
    NumPad(QEvent::KeyRelease, Qt::Key_6, Qt::ControlModifier, false, ++clock);
    NumPad(QEvent::KeyPress, Qt::Key_6, Qt::ControlModifier, false, clock);
    QTest::qWait(30);
    NumPad(QEvent::KeyPress, Qt::Key_6, Qt::ControlModifier);
    QTest::qWait(30);
  }
  // Other keys let go meanwhile do not end it either.
  NumPad(QEvent::KeyRelease, Qt::Key_8, Qt::ControlModifier);
  EXPECT_TRUE(Keys().KeyMoveContinuous());
  EXPECT_EQ(Count(from, "a"), 0);
  EXPECT_EQ(Count(from, "!mor x 1000"), 1) << "started once";
  ASSERT_TRUE(WaitFor([&] { return Pos(1) > 2.0; }));
  from = LogSize();
  // Only this release, not marked as a repeat and with a stamp of its own, is the key really let
  // go; that Ctrl is no longer held does not matter.
  NumPad(QEvent::KeyRelease, Qt::Key_6, {});
  EXPECT_TRUE(Logged(from, "a"));
  EXPECT_FALSE(Keys().KeyMoveActive());
  EXPECT_TRUE(Stands(1));
}

// The soft limit is set through the API, and a continuous move is then sent as an absolute move to
// the limit, "!moa x 2", instead of a relative 1000; going from 0 to 2 at 4 units a second takes
// about half a second.
TEST_F(KeyJoystickPanelTest, AContinuousMoveStopsAtTheSoftLimit) {
  StartConnected({"--identity", "PE"});
  ASSERT_TRUE(form->Api().IsConnected());
  std::string reply;
  form->Api().SendString("!limctr x 1\r", reply, false, 1000);
  form->Api().SendString("!lim x -1 2\r", reply, false, 1000);
  const size_t from = LogSize();
  QTest::mousePress(Panel().KeyJS_XPos, Qt::RightButton);
  EXPECT_TRUE(Logged(from, "!moa x 2"));
  ASSERT_TRUE(WaitFor([&] { return Pos(1) == 2.0; }, 10000)) << "runs to the limit and stays there";
  QTest::mouseRelease(Panel().KeyJS_XPos, Qt::RightButton);
  EXPECT_FALSE(Keys().KeyMoveActive());
  EXPECT_DOUBLE_EQ(Pos(1), 2.0);
  EXPECT_TRUE(boxes.empty());
}

// The emulator runs without an identity here; after it is killed, the test waits for two boxes, of
// which the first must be the warning about the continuous move.
TEST_F(KeyJoystickPanelTest, ALostLinkEndsAContinuousMoveAndSaysSo) {
  TMainForm& f = StartConnected({});
  QTest::mousePress(Panel().KeyJS_ZNeg, Qt::RightButton);
  ASSERT_TRUE(Keys().KeyMoveContinuous());
  emu->Kill();
  // The position display fails and the link is found gone.
  ASSERT_TRUE(WaitFor([&] { return !f.Api().IsConnected(); }, 15000));
  ASSERT_TRUE(WaitFor([&] { return boxes.size() >= 2; }, 5000));
  EXPECT_FALSE(Keys().KeyMoveActive());
  EXPECT_EQ(boxes[0].Icon, QMessageBox::Warning);
  EXPECT_TRUE(boxes[0].Text.contains(QStringLiteral("Dauerfahrt"))) << boxes[0].Text.toStdString();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The release that comes after the link is lost starts and stops nothing.
  QTest::mouseRelease(Panel().KeyJS_ZNeg, Qt::RightButton);
  EXPECT_FALSE(Keys().KeyMoveActive());
}

// Closing must send the stop "a" while the link is still up, and only then disconnect.
TEST_F(KeyJoystickPanelTest, ClosingTheWindowStopsAContinuousMoveFirst) {
  TMainForm& f = StartConnected({"--identity", "PE"});
  QTest::mousePress(Panel().KeyJS_XNeg, Qt::RightButton);
  ASSERT_TRUE(Keys().KeyMoveContinuous());
  const size_t from = LogSize();
  f.close();
  EXPECT_TRUE(Logged(from, "a")) << "stopped before the link went";
  EXPECT_FALSE(Keys().KeyMoveActive());
  EXPECT_FALSE(f.Api().IsConnected());
}

// The emulator's control channel puts Y into an error state; the switch then shows an error box
// naming the axis and its state, stays off and sends no "!joy 1".
TEST_F(KeyJoystickPanelTest, TheSwitchChecksAxisStatesAndFollowsTheController) {
  TMainForm& f = StartConnected({"--identity", "PE"});
  QPushButton* on = Panel().btn_JoyOn;
  EXPECT_EQ(on->text(), QStringLiteral("Joystick einschalten"));
  EXPECT_TRUE(on->isEnabled());
  ASSERT_TRUE(emu->ControlOk("axisstate y 10"));
  size_t from = LogSize();
  on->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Caption, QStringLiteral("Fehler"));
  EXPECT_TRUE(boxes[0].Text.contains(QStringLiteral("y - axis: Error-Power-Off"))) << boxes[0].Text.toStdString();
  EXPECT_FALSE(on->isChecked());
  EXPECT_EQ(Count(from, "!joy 1"), 0);

  ASSERT_TRUE(emu->ControlOk("axisstate y auto"));
  from = LogSize();
  on->click();
  EXPECT_TRUE(Logged(from, "!joy 1"));
  EXPECT_TRUE(on->isChecked());
  EXPECT_TRUE(Panel().JoystickOn());
  EXPECT_EQ(on->text(), QStringLiteral("Joystick ausschalten"));
  EXPECT_EQ(Panel().lbl_JoyState->text(), QStringLiteral("Joystick: Ein"));
  EXPECT_TRUE(f.RightPanel->FollowingJoystick());
  EXPECT_TRUE(f.RightPanel->Polling()) << "positions follow the joystick";
  // A current controller keeps its joystick on other pages.
  f.PageControl1->setCurrentIndex(pgZusaetze);
  EXPECT_TRUE(on->isChecked());
  QWidget* focused = f.focusWidget();
  EXPECT_TRUE(focused == f.PageZusaetze->cbo_CmdLine || focused == f.PageZusaetze->cbo_CmdLine->lineEdit())
      << "the command line takes the focus";
  f.PageControl1->setCurrentIndex(pgBefehle);

  from = LogSize();
  on->click();
  EXPECT_TRUE(Logged(from, "!joy 0"));
  EXPECT_FALSE(Panel().JoystickOn());
  EXPECT_FALSE(f.RightPanel->Polling()) << "periodic polling is not ticked";
  EXPECT_EQ(f.StatusText(), QStringLiteral("Joystick ist ausgeschaltet."));

  // Switched on at the controller itself: the message of a failed command
  // brings the switch down.
  ASSERT_TRUE(emu->ControlOk("joymanual 1"));
  f.PostMsg(TMainForm::TMsg{WM_REFRESHJOYSTATE, 0, {}, {}});
  ASSERT_TRUE(WaitFor([&] { return on->isChecked(); }));
  EXPECT_EQ(f.StatusText(), QStringLiteral("Joystick ist eingeschaltet."));
}

// Without an identity the switch sends "!joy 2", and leaving the commands page switches the
// joystick off again.
TEST_F(KeyJoystickPanelTest, AnOlderControllersJoystickGoesOffWithTheCommandsPage) {
  TMainForm& f = StartConnected({});
  size_t from = LogSize();
  Panel().btn_JoyOn->click();
  EXPECT_TRUE(Logged(from, "!joy 2"));
  bool directions = false;
  // rfind with position 0 only matches at the start of the line, so this is a prefix test for
  // "!joydir".
  for (const std::string& line : Received(from)) directions = directions || line.rfind("!joydir", 0) == 0;
  EXPECT_TRUE(directions) << "the reversals go first";
  from = LogSize();
  f.PageControl1->setCurrentIndex(pgProgramm);
  EXPECT_TRUE(Logged(from, "!joy 0"));
  EXPECT_FALSE(Panel().btn_JoyOn->isChecked());
  EXPECT_EQ(Panel().lbl_JoyState->text(), QStringLiteral("Joystick: Aus"));
}

// F1 to F4 get kinds 0 to 3: velocity, macro, step widths and program file; with its name hidden,
// F1 shows its first velocity with four decimals and F2 shows "Makro 2".
TEST_F(KeyJoystickPanelTest, FunctionKeysRunVelocityStepWidthMacroAndProgram) {
  TMainForm& f = StartConnected({"--identity", "PE"});
  const std::string program = data.path() + "/fkey.oxp";
  std::ofstream(program) << "MoveAbs Y 1.25\n";
  auto& keys = Settings().FKeys;
  keys[0].FKeyType = 0;
  keys[0].ShowFKeyName = false;
  keys[0].Vel = {5, 6, 7, 8};
  keys[1].FKeyType = 1;
  keys[1].ShowFKeyName = false;
  // Macro lines are split at "\r"; "!pos x 3" followed by "!mor x 1" leaves X at 4.
  keys[1].Macro = "?ver\r?\r!pos x 3\r!mor x 1\r?pos x";
  keys[2].FKeyType = 2;
  keys[2].KeyJSVec = {4, 4, 4, 4};
  keys[3].FKeyType = 3;
  keys[3].ProgramFN = program;
  f.FKeyPanel->RefreshFKeyCaptions();
  EXPECT_EQ(f.FKeyPanel->FKeyButtons[0]->text(), QStringLiteral("5.0000"));
  EXPECT_EQ(f.FKeyPanel->FKeyButtons[1]->text(), QStringLiteral("Makro 2"));
  EXPECT_EQ(f.FKeyPanel->FKeyButtons[2]->text(), QStringLiteral("F3"));

  size_t from = LogSize();
  QTest::keyClick(f.PageControl1, Qt::Key_F1);
  EXPECT_TRUE(f.FKeyPanel->FKeyButtons[0]->isChecked()) << "a velocity key stays down";
  EXPECT_DOUBLE_EQ(f.RightPanel->EditVel->Value(1), 5.0);
  EXPECT_DOUBLE_EQ(f.RightPanel->EditVel->Value(3), 7.0);
  bool velocitySent = false;
  for (const std::string& line : Received(from)) velocitySent = velocitySent || line.rfind("!vel", 0) == 0;
  EXPECT_TRUE(velocitySent);

  from = LogSize();
  QTest::keyClick(f.PageControl1, Qt::Key_F2);
  EXPECT_TRUE(Logged(from, "!pos x 3"));
  EXPECT_EQ(Count(from, "?ver"), 1) << "the \"?\" line reads the answer, it sends nothing";
  EXPECT_FALSE(f.FKeyPanel->MacroRunning());
  // The move's end-of-move line and the last query's answer were read by
  // the macro: the next exchanges get their own answers.
  EXPECT_DOUBLE_EQ(Pos(1), 4.0);
  std::string reply;
  // The exact reply shows that no line left over from the macro is read in place of this answer.
  ASSERT_EQ(f.Api().SendString("?pa\r", reply, true, 1000), 0);
  EXPECT_EQ(reply, "1 1 1\r");

  // A width key takes over its widths but keeps each axis's sign: X's -1 becomes -4, Y's 2 becomes
  // 4.
  Settings().KeyJSVec = {-1, 2, 1, 1};
  f.FKeyPanel->FKeyButtons[2]->click();
  EXPECT_EQ(Settings().KeyJSVec, (TAxisVector{-4, 4, 4, 4})) << "the reversal stays";
  EXPECT_TRUE(f.FKeyPanel->FKeyButtons[2]->isChecked());
  EXPECT_TRUE(f.FKeyPanel->FKeyButtons[0]->isChecked()) << "another group";

  // The editor holds a different program, so X staying at 4 shows F4 ran the file rather than the
  // editor.
  f.ProgramPage->SetLines({"MoveAbs X 9"});
  QTest::keyClick(f.PageControl1, Qt::Key_F4);
  ASSERT_TRUE(WaitFor([&] { return !f.ProgramPage->ProgRunning() && !boxes.empty(); }, 20000));
  EXPECT_DOUBLE_EQ(Pos(2), 1.25);
  EXPECT_DOUBLE_EQ(Pos(1), 4.0) << "the editor's program did not run";
  EXPECT_EQ(f.ProgramPage->Lines(), std::vector<std::string>{"MoveAbs X 9"}) << "the editor is untouched";
  EXPECT_EQ(boxes.back().Text, QStringLiteral("Das Programm ist beendet."));
  // With Shift the key is not a function key.
  from = LogSize();
  QTest::keyClick(f.PageControl1, Qt::Key_F2, Qt::ShiftModifier);
  QTest::qWait(200);
  EXPECT_EQ(Count(from, "?ver"), 0);
}

// The dialogs on their own, with a recording API.
TEST(JoystickConfigFormTest, WidthsReversalsAndTheJoystickColumns) {
  test::TRecordingApi api;
  api.AxisCount = 3;
  TJoystickConfigForm dlg(api);
  TJoystickConfigForm::TValues v;
  v.KeyJSVec = {-2, 3, 0.5, 7};
  v.Tree[0] = {true, false, 2, true, false};
  v.Tree[1] = {true, true, 1, false, false};
  dlg.SetValues(v);
  dlg.show();
  // X's -2 is shown as a width of 2 with its sign box ticked.
  EXPECT_DOUBLE_EQ(dlg.EditKeyJSVec->Value(1), 2.0) << "shown without its sign";
  EXPECT_TRUE(dlg.EditKeyJSVZ->Checked(1));
  EXPECT_FALSE(dlg.EditKeyJSVZ->Checked(2));
  EXPECT_TRUE(dlg.chk_AnJSLock->Checked(1)) << "\"2\" is enabled";
  EXPECT_FALSE(dlg.chk_AnJSRedCurr->CheckBox(2)->isEnabled()) << "no current reduction on a servo axis";
  EXPECT_FALSE(dlg.chk_AnJSVZ->CheckBox(3)->isEnabled()) << "no joystick node";
  EXPECT_EQ(dlg.focusWidget(), dlg.EditKeyJSVec->Edit(1));

  // With "all equal" the first width, 1.5, is copied to every axis; the signs come from the sign
  // boxes: X was ticked from -2, Y is ticked next, Z is not, giving -1.5, -1.5, 1.5, and the
  // fourth value 7 stays as it was.
  dlg.EditKeyJSVec->SetValue(1, 1.5);
  dlg.chk_KeyJSAllEqual->click();
  EXPECT_DOUBLE_EQ(dlg.EditKeyJSVec->Value(3), 1.5) << "the first width for all";
  dlg.EditKeyJSVZ->SetChecked(2, true);
  dlg.chk_AnJSLock->SetChecked(1, false);
  dlg.chk_AnJSLock->SetChecked(2, true);
  dlg.chk_AnJSVZ->SetChecked(1, true);
  dlg.chk_AnJSRedCurr->SetChecked(1, true);
  dlg.chk_KeyJSNumPad->setChecked(true);
  ASSERT_TRUE(dlg.btn_OKClick());
  const TJoystickConfigForm::TValues& r = dlg.Values();
  EXPECT_EQ(r.KeyJSVec, (TAxisVector{-1.5, -1.5, 1.5, 7})) << "the fourth axis is not the controller's";
  EXPECT_TRUE(r.AllEqual);
  EXPECT_TRUE(r.NumPadKeys);
  EXPECT_EQ(r.Tree[0].Enabled, 0) << "unticked: \"Nein\"";
  EXPECT_TRUE(r.Tree[0].Reverse);
  EXPECT_TRUE(r.Tree[0].RedCur);
  EXPECT_EQ(r.Tree[1].Enabled, 1);
  EXPECT_FALSE(r.Tree[2].Present);
}

// Switching tabs stores the shown controls into the current key's record and loads the other
// key's, so F1's edits survive going to F2 and back, and F2's macro turns its "\r" separators into
// lines in the memo and back to "\r" on storing.
TEST(FKeyConfigFormTest, TabsStoreAndLoadTheirRecords) {
  test::TRecordingApi api;
  TFKeyConfigForm dlg(api);
  TFKeyConfigForm::TKeys keys = TMainSettings::DefaultFKeys();
  keys[1].FKeyType = 1;
  keys[1].Macro = "?ver\r?";
  dlg.SetKeys(keys);
  dlg.SetAxisFactors({2, 0, 1, 1});
  dlg.show();
  EXPECT_TRUE(dlg.rbn_SetVel->isChecked()) << "F1's kind";
  EXPECT_EQ(dlg.edt_FKeyName->text(), QStringLiteral("F1"));
  EXPECT_TRUE(dlg.lbl_Sample->text().contains(QLatin1Char('\n')));
  // F1 becomes a program key with its own caption.
  dlg.rbn_Program->setChecked(true);
  dlg.edt_ProgFN->setText(QStringLiteral("/tmp/a.oxp"));
  dlg.chk_FKeyName->setChecked(false);
  dlg.TabButtons[1]->click();
  EXPECT_EQ(dlg.CurrentTab(), 1);
  EXPECT_TRUE(dlg.rbn_Macro->isChecked());
  EXPECT_EQ(dlg.Memo1->toPlainText(), QStringLiteral("?ver\n?"));
  dlg.Memo1->setPlainText(QStringLiteral("!pos x 0\n?pos"));
  dlg.TabButtons[0]->click();
  EXPECT_TRUE(dlg.rbn_Program->isChecked());
  EXPECT_FALSE(dlg.edt_FKeyName->isEnabled());
  dlg.btn_OKClick();
  EXPECT_EQ(dlg.ModalResult(), TBForm::mrOk);
  EXPECT_EQ(dlg.Keys()[0].FKeyType, 3);
  EXPECT_EQ(dlg.Keys()[0].ProgramFN, "/tmp/a.oxp");
  EXPECT_FALSE(dlg.Keys()[0].ShowFKeyName);
  EXPECT_EQ(dlg.Keys()[1].Macro, "!pos x 0\r?pos");
  EXPECT_EQ(dlg.Keys()[2].FKeyType, keys[2].FKeyType) << "a tab never shown stays";
}

}  // namespace
}  // namespace ortax
