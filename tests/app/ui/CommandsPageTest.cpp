// The "Befehle" page against the controller emulator: moves by the axis
// ticks, a second click while a move waits, setting the position on the
// axes that exist, the calibration order and its failure, the power stages
// and their refresh while one waits, the position controller, software
// reset, and what only current controllers offer.
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/CheckArray.h"
#include "app/ui/CommandsPage.h"
#include "app/ui/FakeMainContext.h"
#include "app/ui/VKEdit.h"
#include "link/VKComm.h"
#include "link/ApiTypes.h"
#include "settings/Language.h"
#include "settings/ui/BForm.h"
#include "settings/ui/MessageBox.h"
#include "settings/ui/Tag.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

// The command lines the emulator received, in order, without "!"/"?" kept
// apart: each line as it came.
std::vector<std::string> ReceivedLines(const std::string& logFile) {
  // Keeps whatever follows the first " rx " in each log line, so "... rx !pos x 1.25" becomes
  // "!pos x 1.25"; lines without that marker are skipped, and a log that cannot be opened yields
  // an empty list.
  std::vector<std::string> lines;
  std::ifstream in(logFile);
  std::string line;
  while (std::getline(in, line)) {
    const size_t rx = line.find(" rx ");
    if (rx != std::string::npos) lines.push_back(line.substr(rx + 4));
  }
  return lines;
}

// Only whole-line matches count, so "!pos x" would not match "!pos x 1.25".
int CountLines(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const auto& l : lines) n += l == text ? 1 : 0;
  return n;
}

// Returns the first exact match at or after from, or -1 if there is none; the tests pass the index
// of an earlier line as from to prove that the second line came after it.
int IndexOf(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i) {
    if (lines[static_cast<size_t>(i)] == text) return i;
  }
  return -1;
}

// A message box the hook captured instead of showing it.
struct Box {
  TCommandsPage::TBoxKind kind;
  QString caption;
  QString text;
};

class CommandsPageTest : public ::testing::Test {
 protected:
  // Pumping events while the context waits lets the single-shot timers in the tests fire while a
  // click handler is still blocked on the controller; the hook records each box and answers it
  // with answerYes.
  void SetUp() override {
    ctx.PumpEventsWhileWaiting();
    SetMessageBoxHook([this](QWidget*, TBoxKind kind, const QString& caption, const QString& text) {
      boxes.push_back({kind, caption, text});
      return answerYes;
    });
    page = std::make_unique<TCommandsPage>(ctx);
    page->ResetWaitMs = 50;
    page->show();
  }
  // The page is released first, while the hook still captures any box.
  void TearDown() override {
    page.reset();
    SetMessageBoxHook(nullptr);
  }

  // Starts the emulator with its log, connects and tells the page.
  void Connect(std::vector<std::string> options) {
    // Every emulator writes its log to logFile, which is what Received() reads; the page is then
    // told the link is up, with the context's controller generation and the serial interface.
    options.insert(options.end(), {"--log", logFile});
    emu = std::make_unique<test::EmuProcess>(options);
    ASSERT_EQ(ctx.ConnectSerial(emu->path()), 0);
    page->SetConnected(true, ctx.CurrentGeneration(), kIfaceSerial);
  }
  // Everything the emulator received (a query answered after the rest makes
  // sure the log holds all of it).
  std::vector<std::string> Received() {
    // The reply is awaited for up to 5000 ms; because the emulator answers this query only after
    // the lines sent before it, those lines are already in the log when it is read.
    std::string reply;
    ctx.api.SendString("?ver\r", reply, true, 5000);
    return ReceivedLines(logFile);
  }
  void Tick(std::initializer_list<int> axes) {
    // Unticks all four axes (1 to 4, X to A) before ticking the listed ones, so ticks from an
    // earlier step never carry over.
    for (int axis = 1; axis <= 4; ++axis) page->EditPos->SetChecked(axis, false);
    for (int axis : axes) page->EditPos->SetChecked(axis, true);
  }
  // A failed read is reported as a test failure but still returns the zeroed vector.
  TAxisVector Position() {
    TAxisVector pos{};
    EXPECT_EQ(ctx.api.GetPos(pos), 0);
    return pos;
  }

  test::TempDir dir;
  const std::string logFile = dir.file("emu.log");
  std::unique_ptr<test::EmuProcess> emu;
  test::FakeMainContext ctx;
  std::unique_ptr<TCommandsPage> page;
  std::vector<Box> boxes;
  bool answerYes = true;
};

// Each button is found by its object name and must carry its numeric tag; cbPosZ must be the same
// widget as the third tick box of EditPos; btn_CalibPar only emits calibSettingsRequested.
TEST_F(CommandsPageTest, ControlsCarryTheirNamesAndTags) {
  const struct {
    const char* name;
    int tag;
  } controls[] = {{"btn_MoveRel", 201},          {"btn_MoveAbs", 202},         {"btn_MoveToHomePos", 203},
                  {"btn_SetPos", 204},           {"btn_SaveHomePos", 205},     {"btn_Calibrate", 211},
                  {"btn_RMeasure", 212},         {"AutoCom_btn", 226},         {"btn_CalibPar", 213},
                  {"SpeedButton_Lageregler", 246}, {"btn_SoftwareReset", 225}, {"Button_quitError", 228},
                  {"SpeedButton_EndStufe", 240}};
  for (const auto& c : controls) {
    auto* b = page->findChild<QPushButton*>(QString::fromLatin1(c.name));
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(TagOf(b), c.tag) << c.name;
  }
  for (const char* name : {"cbPosX", "cbPosY", "cbPosZ", "cbPosA"}) {
    EXPECT_NE(page->findChild<QCheckBox*>(QString::fromLatin1(name)), nullptr) << name;
  }
  EXPECT_EQ(page->cbPosZ, page->EditPos->CheckBox(3));
  for (const char* name : {"LEDArray_X", "LEDArray_Y", "LEDArray_Z", "LEDArray_A"}) {
    EXPECT_NE(page->findChild<TLEDArray*>(QString::fromLatin1(name)), nullptr) << name;
  }
  int asked = 0;
  QObject::connect(page.get(), &TCommandsPage::calibSettingsRequested, [&] { ++asked; });
  QTest::mouseClick(page->btn_CalibPar, Qt::LeftButton);
  EXPECT_EQ(asked, 1);
}

// Only X is ticked, so from the vector (5, 7, 9) only 5 is moved: twice relative gives 10; the
// absolute move with Y and Z ticked then leaves X at 10.
TEST_F(CommandsPageTest, MovesTakeOnlyTheTickedAxes) {
  Connect({"--axes", "3", "--speed", "0"});
  page->EditPos->SetVector(TAxisVector{5, 7, 9, 0});
  Tick({1});
  QTest::mouseClick(page->btn_MoveRel, Qt::LeftButton);
  EXPECT_EQ(Position(), (TAxisVector{5, 0, 0, 0}));
  QTest::mouseClick(page->btn_MoveRel, Qt::LeftButton);
  EXPECT_EQ(Position(), (TAxisVector{10, 0, 0, 0}));

  page->EditPos->SetVector(TAxisVector{1.5, -2, 3, 0});
  Tick({2, 3});
  QTest::mouseClick(page->btn_MoveAbs, Qt::LeftButton);
  EXPECT_EQ(Position(), (TAxisVector{10, -2, 3, 0}));
  EXPECT_TRUE(ctx.statusTexts.contains(QStringLiteral("Positioniere ...")));
  EXPECT_GE(ctx.refreshes, 3);
  EXPECT_FALSE(page->MoveBusy);
  EXPECT_TRUE(page->btn_MoveAbs->isEnabled());
}

// Each text is refused in its own way: 99999 is out of range, "" is empty, "abc" is letters, 1e400
// overflows a double and "-" is a sign alone; the selection is deleted first so that the empty
// case really is empty.
TEST_F(CommandsPageTest, ActionsRefuseARowHoldingTextItDidNotAccept) {
  Connect({"--axes", "3", "--speed", "0"});
  // Typed texts that are no number in range: out of range, empty, letters,
  // beyond the double range. None may move or set anything.
  for (const char* typed : {"99999", "", "abc", "1e400", "-"}) {
    SCOPED_TRACE(typed);
    page->EditPos->SetVector(TAxisVector{-30, 0, 0, 0});
    Tick({1, 2});
    TVKEdit* x = page->EditPos->Edit(1);
    x->selectAll();
    QTest::keyClick(x, Qt::Key_Delete);
    QTest::keyClicks(x, QString::fromLatin1(typed));
    x->Leave();  // leaving the row refuses it
    ASSERT_TRUE(x->TextRefused());
    // Each of the three buttons must name the axis ("X: ") and say that nothing was sent, instead
    // of moving or setting anything.
    for (QPushButton* button : {page->btn_MoveAbs, page->btn_MoveRel, page->btn_SetPos}) {
      ctx.status.clear();
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_TRUE(ctx.status.startsWith(QStringLiteral("X: "))) << ctx.status.toStdString();
      EXPECT_TRUE(ctx.status.contains(QStringLiteral("nichts gesendet"))) << ctx.status.toStdString();
    }
  }
  // A result of rfind(prefix, 0) equal to 0 means the line starts with that prefix; none of the
  // lines may be a move or a set-position command.
  for (const auto& l : Received()) {
    EXPECT_NE(l.rfind("!mo", 0), 0u) << l;
    EXPECT_NE(l.rfind("!pos", 0), 0u) << l;
  }
  EXPECT_EQ(Position(), (TAxisVector{0, 0, 0, 0}));

  // A text with an exponent is taken whole, never with the letter dropped.
  TVKEdit* x = page->EditPos->Edit(1);
  x->selectAll();
  QTest::keyClick(x, Qt::Key_Delete);
  // "2e2" must reach X as 200; dropping the letter would give 22.
  QTest::keyClicks(x, QStringLiteral("2e2"));
  Tick({1});
  QTest::mouseClick(page->btn_MoveAbs, Qt::LeftButton);
  EXPECT_EQ(Position(), (TAxisVector{200, 0, 0, 0}));
}

// The emulator delays its replies by 700 ms, so the timer at 300 ms fires while the first relative
// move still waits; the button must be disabled then, and both calls made straight to the handlers
// must send nothing.
TEST_F(CommandsPageTest, ASecondClickWhileAMoveWaitsIsIgnored) {
  Connect({"--axes", "2", "--speed", "0"});
  ASSERT_TRUE(emu->ControlOk("delay 700"));
  page->EditPos->SetVector(TAxisVector{4, 0, 0, 0});
  Tick({1, 2});
  bool disabledWhileRunning = false;
  QTimer::singleShot(300, page.get(), [&] {
    disabledWhileRunning = !page->btn_MoveRel->isEnabled();
    page->btn_MoveRelClick();  // as a click that reached the handler
    page->btn_MoveAbsClick();
  });
  page->btn_MoveRelClick();
  ASSERT_TRUE(emu->ControlOk("delay 0"));
  EXPECT_TRUE(disabledWhileRunning);
  EXPECT_TRUE(page->btn_MoveRel->isEnabled());
  // Only X carried a value (4) and Y was 0, so one relative move gives (4, 0); the log must hold
  // exactly one "!mor" or "!moa" line.
  EXPECT_EQ(Position(), (TAxisVector{4, 0, 0, 0}));
  const auto lines = Received();
  int moves = 0;
  for (const auto& l : lines) moves += (l.rfind("!mor", 0) == 0 || l.rfind("!moa", 0) == 0) ? 1 : 0;
  EXPECT_EQ(moves, 1);
}

// With three axes, ticked A does not exist and Y is not ticked, so only X and Z are sent; the
// values appear without trailing zeros, as 1.25 and -3.
TEST_F(CommandsPageTest, SetPositionSendsOnlyExistingTickedAxes) {
  Connect({"--axes", "3", "--speed", "0"});
  page->EditPos->SetVector(TAxisVector{1.25, 2, -3, 4});
  Tick({1, 3, 4});
  QTest::mouseClick(page->btn_SetPos, Qt::LeftButton);
  const auto lines = Received();
  EXPECT_EQ(CountLines(lines, "!pos x 1.25"), 1);
  EXPECT_EQ(CountLines(lines, "!pos z -3"), 1);
  for (const auto& l : lines) {
    EXPECT_NE(l.rfind("!pos y", 0), 0u) << l;
    EXPECT_NE(l.rfind("!pos a", 0), 0u) << l;
  }
  const TAxisVector pos = Position();
  EXPECT_EQ(pos[0], 1.25);
  EXPECT_EQ(pos[2], -3);
  EXPECT_TRUE(ctx.statusTexts.contains(QStringLiteral("Position wird gesetzt ...")));
}

// Saving the home position stores the current position (3, 4) as HomePos in the control
// parameters; moving home then takes only the ticked axes, so with just Y ticked X stays at -1.
TEST_F(CommandsPageTest, HomePositionIsStoredAndApproached) {
  Connect({"--axes", "2", "--speed", "0"});
  ASSERT_EQ(ctx.api.MoveAbs(TAxisVector{3, 4, 0, 0}, true), 0);
  QTest::mouseClick(page->btn_SaveHomePos, Qt::LeftButton);
  TControlPars pars{};
  ctx.api.GetControlPars(pars);
  // The record is packed: its fields are copied before they are compared.
  double home[2] = {pars.Axis[0].HomePos, pars.Axis[1].HomePos};
  EXPECT_EQ(home[0], 3);
  EXPECT_EQ(home[1], 4);
  ASSERT_EQ(ctx.api.MoveAbs(TAxisVector{-1, -1, 0, 0}, true), 0);
  Tick({1, 2});
  QTest::mouseClick(page->btn_MoveToHomePos, Qt::LeftButton);
  EXPECT_EQ(Position(), (TAxisVector{3, 4, 0, 0}));
  // Only the ticked axes go home.
  ASSERT_EQ(ctx.api.MoveAbs(TAxisVector{-1, -1, 0, 0}, true), 0);
  Tick({2});
  QTest::mouseClick(page->btn_MoveToHomePos, Qt::LeftButton);
  EXPECT_EQ(Position(), (TAxisVector{-1, 4, 0, 0}));

  // Without a connection nothing is read, so nothing is stored.
  ctx.api.Disconnect();
  QTest::mouseClick(page->btn_SaveHomePos, Qt::LeftButton);
  ctx.api.GetControlPars(pars);
  home[0] = pars.Axis[0].HomePos;
  EXPECT_EQ(home[0], 3);
}

// The masks are per step: step 1 is 4, bit 2, so Z is sent as "!cal z"; step 2 is 3, X and Y,
// which must appear as a bare "!cal" line after it, never as "!cal x" alone.
TEST_F(CommandsPageTest, CalibrationRunsTheStepsInOrderAndRestoresTheVelocity) {
  Connect({"--axes", "3", "--speed", "0", "--cal-time", "0"});
  ctx.settings.CalibStep = {4, 3, 0, 0};
  int asked = 0;
  page->VelAccelProvider = [&] {
    ++asked;
    return TCommandsPage::TVelAccel{{7, 7, 7, 7}, {0.5, 0.5, 0.5, 0.5}};
  };
  EXPECT_TRUE(page->btn_CalibrateClick());
  EXPECT_TRUE(boxes.empty());
  // The velocity provider is asked once, the context is suspended once and resumed (back to 0),
  // and the button is enabled again.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ctx.suspended, 0);
  EXPECT_EQ(ctx.suspendCalls, 1);
  EXPECT_TRUE(page->btn_Calibrate->isEnabled());
  EXPECT_TRUE(ctx.statusTexts.contains(QStringLiteral("Kalibriere ...")));
  const auto lines = Received();
  const int z = IndexOf(lines, "!cal z");
  ASSERT_GE(z, 0);
  const int xy = IndexOf(lines, "!cal", z);
  EXPECT_GT(xy, z);
  for (const auto& l : lines) EXPECT_NE(l, "!cal x") << "X ran alone";
  // An older controller calibrates at the axes' calibration velocity and
  // gets the panel's values back afterwards.
  const int calVel = IndexOf(lines, "!vel 10 10 10");
  EXPECT_GE(calVel, 0);
  EXPECT_LT(calVel, z);
  EXPECT_GT(IndexOf(lines, "!vel 7 7 7", xy), xy);
  EXPECT_GT(IndexOf(lines, "!accel 0.5 0.5 0.5", xy), xy);
}

// A 600 ms calibration lets the timer at 200 ms see every move and calibration button disabled,
// while the position controller button stays enabled.
TEST_F(CommandsPageTest, ButtonsThatCannotActAreDisabledWhileACalibrationRuns) {
  Connect({"--axes", "2", "--speed", "0", "--cal-time", "600"});
  bool movesDisabled = false, powerFree = false;
  QTimer::singleShot(200, page.get(), [&] {
    movesDisabled = !page->btn_MoveRel->isEnabled() && !page->btn_MoveAbs->isEnabled() &&
                    !page->btn_SetPos->isEnabled() && !page->btn_MoveToHomePos->isEnabled() &&
                    !page->btn_RMeasure->isEnabled() && !page->btn_Calibrate->isEnabled();
    powerFree = page->SpeedButton_Lageregler->isEnabled();
  });
  EXPECT_TRUE(page->btn_CalibrateClick());
  EXPECT_TRUE(movesDisabled) << "a click there would be dropped";
  EXPECT_TRUE(powerFree) << "actions with a guard of their own stay available";
  EXPECT_TRUE(page->btn_MoveRel->isEnabled());
  EXPECT_TRUE(page->btn_Calibrate->isEnabled());
}

// After the link drops, each move or set button must report only the no-connection status;
// statusTexts is cleared before each click, so a second text would show up.
TEST_F(CommandsPageTest, WithoutAConnectionActionsSaySoAndDoNothingElse) {
  Connect({"--axes", "2", "--speed", "0"});
  ctx.api.Disconnect();
  page->SetConnected(false, false, 0);
  for (QPushButton* b : {page->btn_MoveRel, page->btn_MoveAbs, page->btn_SetPos, page->btn_MoveToHomePos}) {
    ctx.statusTexts.clear();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(ctx.statusTexts, QStringList{QStringLiteral("Keine Verbindung zur Steuerung.")})
        << b->objectName().toStdString();
  }
}

// Mask 4 puts Z first, and the emulator fails it; no "!rm" line may follow "!rm z", exactly one
// "Fehler" box appears, and the busy flag, the button and the suspend count are all restored.
TEST_F(CommandsPageTest, AFailedCalibrationStepStopsTheOrderWithAMessage) {
  Connect({"--axes", "3", "--speed", "0", "--cal-time", "0"});
  ctx.settings.RMStep = {4, 3, 0, 0};
  ASSERT_TRUE(emu->ControlOk("calfail z"));
  EXPECT_FALSE(page->btn_RMeasureClick());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Fehler"));
  EXPECT_EQ(boxes[0].text, QStringLiteral("Kalibrieren bzw. Tischhub messen ist fehlgeschlagen!"));
  const auto lines = Received();
  const int z = IndexOf(lines, "!rm z");
  ASSERT_GE(z, 0);
  EXPECT_EQ(IndexOf(lines, "!rm", z), -1) << "the next step ran after the failure";
  EXPECT_FALSE(page->MoveBusy);
  EXPECT_TRUE(page->btn_RMeasure->isEnabled());
  EXPECT_EQ(ctx.suspended, 0);
}

// The identity "PE" makes the controller current; axis state 1 on Y yields a box that joins the
// axis, its state text and the hint, the hint as status, disabled pages, and no "!cal" command.
TEST_F(CommandsPageTest, AnAxisNotConfiguredStopsTheCalibrationBeforeItStarts) {
  Connect({"--axes", "2", "--identity", "PE", "--speed", "0", "--cal-time", "0"});
  ASSERT_TRUE(ctx.CurrentGeneration());
  ASSERT_TRUE(emu->ControlOk("axisstate y 1"));
  EXPECT_FALSE(page->btn_CalibrateClick());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            QStringLiteral("Achse nicht bereit: y - axis: not Konfigured Bitte den Achszustand prüfen!"));
  EXPECT_EQ(ctx.status, QStringLiteral("Bitte den Achszustand prüfen!"));
  EXPECT_FALSE(ctx.pagesEnabled);
  for (const auto& l : Received()) EXPECT_NE(l.rfind("!cal", 0), 0u) << l;
}

// After a refresh the three existing axes show their stage on, and A shows none with its button
// disabled; each axis button is captioned with the action it would take, so an axis that is on
// shows "Aus".
TEST_F(CommandsPageTest, PowerStagesFollowTheControllerAndTheButton) {
  Connect({"--axes", "3", "--identity", "PE", "--settle", "0"});
  ASSERT_TRUE(ctx.CurrentGeneration());
  page->RefreshPowerStage();
  for (int axis = 0; axis < 3; ++axis) {
    TLEDArray* led = std::array{page->LEDArray_X, page->LEDArray_Y, page->LEDArray_Z}[axis];
    EXPECT_TRUE(led->Checked(0)) << axis;
    EXPECT_FALSE(led->Blink(0)) << axis;
  }
  EXPECT_FALSE(page->LEDArray_A->Checked(0));
  EXPECT_FALSE(page->aLED_btn->isEnabled());
  EXPECT_EQ(page->xLED_btn->text(), QStringLiteral("Aus"));
  EXPECT_FALSE(page->SpeedButton_EndStufe->isChecked());
  EXPECT_EQ(page->SpeedButton_EndStufe->text(), QStringLiteral("Endstufe Ein"));

  // One axis off by its own button: mixed, the stage button stays up.
  QTest::mouseClick(page->yLED_btn, Qt::LeftButton);
  EXPECT_FALSE(page->LEDArray_Y->Checked(0));
  EXPECT_EQ(page->yLED_btn->text(), QStringLiteral("Ein"));
  EXPECT_FALSE(page->SpeedButton_EndStufe->isChecked());

  // All off through standby, then on again.
  QTest::mouseClick(page->SpeedButton_EndStufe, Qt::LeftButton);
  EXPECT_TRUE(page->SpeedButton_EndStufe->isChecked());
  EXPECT_EQ(page->SpeedButton_EndStufe->text(), QStringLiteral("Endstufe Aus"));
  EXPECT_FALSE(page->LEDArray_X->Checked(0));
  QTest::mouseClick(page->SpeedButton_EndStufe, Qt::LeftButton);
  EXPECT_FALSE(page->SpeedButton_EndStufe->isChecked());
  EXPECT_TRUE(page->LEDArray_Y->Checked(0));
  const auto lines = Received();
  EXPECT_EQ(CountLines(lines, "!pa y 2"), 1);
  EXPECT_EQ(CountLines(lines, "!standby 1"), 1);
  EXPECT_EQ(CountLines(lines, "!standby 0"), 1);

  // An axis in an error state blinks until it leaves it or the link ends.
  ASSERT_TRUE(emu->ControlOk("axisstate z 10"));
  page->RefreshPowerStage();
  EXPECT_TRUE(page->LEDArray_Z->Blink(0));
  EXPECT_FALSE(page->LEDArray_X->Blink(0));
  QTest::mouseClick(page->Button_quitError, Qt::LeftButton);  // "!quit" acknowledges it
  EXPECT_FALSE(page->LEDArray_Z->Blink(0));
  EXPECT_EQ(CountLines(Received(), "!quit"), 1);
  ASSERT_TRUE(emu->ControlOk("axisstate z 12"));
  page->RefreshPowerStage();
  EXPECT_TRUE(page->LEDArray_Z->Blink(0));
  page->SetConnected(false, false, kIfaceSerial);
  EXPECT_FALSE(page->LEDArray_Z->Blink(0));
  EXPECT_FALSE(page->LEDArray_Z->Checked(0));
}

// A 600 ms reply delay keeps the first refresh waiting; the timer at 200 ms sees it busy, and its
// two calls return without starting a pass of their own.
TEST_F(CommandsPageTest, APowerStageRefreshDuringARefreshReturnsAtOnce) {
  Connect({"--axes", "2", "--identity", "PE"});
  ASSERT_TRUE(emu->ControlOk("delay 600"));
  bool busySeen = false;
  int countDuring = -1;
  QTimer::singleShot(200, page.get(), [&] {
    busySeen = page->PowerStageRefreshBusy();
    page->RefreshPowerStage();
    page->RefreshPowerStage();
    countDuring = page->PowerStageRefreshCount();
  });
  page->RefreshPowerStage();
  ASSERT_TRUE(emu->ControlOk("delay 0"));
  EXPECT_TRUE(busySeen);
  EXPECT_EQ(countDuring, 1) << "the refresh ran inside itself";
  // The calls made meanwhile are served by one more pass afterwards.
  EXPECT_EQ(page->PowerStageRefreshCount(), 2);
  EXPECT_FALSE(page->PowerStageRefreshBusy());
  // Two passes mean exactly two "?pa" queries reached the emulator.
  EXPECT_EQ(CountLines(Received(), "?pa"), 2);
}

// The emulator's starting state is not assumed: the button is brought to off first; its caption
// names the next action, so off reads "Lageregler Ein", and a click sends "!poscon 1" once.
TEST_F(CommandsPageTest, PositionControllerButtonSwitchesAndFollowsTheController) {
  Connect({"--axes", "2", "--identity", "PE"});
  page->RefreshPosController();
  const bool initiallyOn = page->SpeedButton_Lageregler->isChecked();
  if (initiallyOn) QTest::mouseClick(page->SpeedButton_Lageregler, Qt::LeftButton);
  ASSERT_FALSE(page->SpeedButton_Lageregler->isChecked());
  EXPECT_EQ(page->SpeedButton_Lageregler->text(), QStringLiteral("Lageregler Ein"));
  QTest::mouseClick(page->SpeedButton_Lageregler, Qt::LeftButton);
  EXPECT_TRUE(page->SpeedButton_Lageregler->isChecked());
  EXPECT_EQ(page->SpeedButton_Lageregler->text(), QStringLiteral("Lageregler Aus"));
  EXPECT_EQ(CountLines(Received(), "!poscon 1"), 1);
  std::string reply;
  // A change made around the page is picked up only by the next RefreshPosController.
  ASSERT_EQ(ctx.api.SendString("!poscon 0\r", reply, false, 1000), 0);
  page->RefreshPosController();
  EXPECT_FALSE(page->SpeedButton_Lageregler->isChecked());
  EXPECT_EQ(page->SpeedButton_Lageregler->text(), QStringLiteral("Lageregler Ein"));

  // Without a connection the button does not move.
  ctx.api.Disconnect();
  QTest::mouseClick(page->SpeedButton_Lageregler, Qt::LeftButton);
  EXPECT_FALSE(page->SpeedButton_Lageregler->isChecked());
}

// Answering no leaves one question box, no reconnect and no "reset" line; answering yes sends
// "reset" once, without a "!", reconnects once and clears ActionBusy.
TEST_F(CommandsPageTest, SoftwareResetAsksFirstAndThenReconnects) {
  Connect({"--axes", "2"});
  answerYes = false;
  QTest::mouseClick(page->btn_SoftwareReset, Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, TCommandsPage::TBoxKind::Question);
  EXPECT_EQ(boxes[0].text, QStringLiteral("Soll ein Software-Reset der Steuerung ausgeführt werden?"));
  EXPECT_EQ(ctx.reconnects, 0);
  EXPECT_EQ(CountLines(Received(), "reset"), 0);

  answerYes = true;
  QTest::mouseClick(page->btn_SoftwareReset, Qt::LeftButton);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(ctx.reconnects, 1);
  EXPECT_TRUE(ctx.statusTexts.contains(QStringLiteral("Software-Reset ...")));
  EXPECT_EQ(CountLines(Received(), "reset"), 1);
  EXPECT_FALSE(page->ActionBusy);
}

// Disconnected: shown but disabled. Connected to an older controller: hidden. Current controller
// over serial: all enabled. Current controller over Ethernet: everything but auto-commutation.
// Absolute moves stay enabled in every case.
TEST_F(CommandsPageTest, OlderControllersDoNotOfferWhatOnlyCurrentOnesHave) {
  const struct {
    bool connected, current;
    int iface;
    bool shown, autoKomm, stages;
  } cases[] = {
      {false, false, kIfaceSerial, true, false, false},
      {true, false, kIfaceSerial, false, false, false},
      {true, true, kIfaceSerial, true, true, true},
      {true, true, kIfaceEthernet, true, false, true},
  };
  for (const auto& c : cases) {
    page->SetConnected(c.connected, c.current, c.iface);
    // Labels each case by its three values, for example "110" followed by the interface number.
    const std::string at = std::to_string(c.connected) + std::to_string(c.current) + std::to_string(c.iface);
    EXPECT_EQ(!page->AutoCom_btn->isHidden(), c.shown) << at;
    EXPECT_EQ(!page->grp_Endstufen->isHidden(), c.shown) << at;
    EXPECT_EQ(!page->Button_quitError->isHidden(), c.shown) << at;
    EXPECT_EQ(page->AutoCom_btn->isEnabled(), c.autoKomm) << at;
    EXPECT_EQ(page->SpeedButton_EndStufe->isEnabled(), c.stages) << at;
    EXPECT_EQ(page->Button_quitError->isEnabled(), c.stages) << at;
    EXPECT_TRUE(page->btn_MoveAbs->isEnabled()) << at;
  }
}

// Mask 1 (X) must run before mask 2 (Y); the last status must report the end, with no box and a
// balanced suspend count.
TEST_F(CommandsPageTest, AutoCommutationRunsItsStepsAndReportsTheEnd) {
  Connect({"--axes", "2", "--identity", "PE", "--settle", "100"});
  ctx.settings.AKStep = {1, 2, 0, 0};
  QTest::mouseClick(page->AutoCom_btn, Qt::LeftButton);
  EXPECT_TRUE(ctx.statusTexts.contains(QStringLiteral("Autokommutierung läuft ...")));
  EXPECT_EQ(ctx.status, QStringLiteral("Autokommutierung abgeschlossen."));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ctx.suspended, 0);
  EXPECT_TRUE(page->AutoCom_btn->isEnabled());
  const auto lines = Received();
  const int x = IndexOf(lines, "!autokomm x");
  ASSERT_GE(x, 0);
  EXPECT_GT(IndexOf(lines, "!autokomm y", x), x);
}

// The captions that follow a state keep it when the window's texts change
// language.
TEST(CommandsPageLanguageTest, StateCaptionsSurviveALanguageSwitch) {
  // CreateInstance takes the base name "Test", beside which "Testdeu.txt" and "Testeng.txt" are
  // written; [TMainForm] holds the plain caption for 246, and [Messages] holds 246 for on and 247
  // for off.
  test::TempDir dir;
  test::WriteFileBytes(dir.file("Testdeu.txt"),
                       "[VersionInfo]\nLanguage=Deutsch\n[TMainForm]\n246=Lageregler Ein\n"
                       "[Messages]\n246=Lageregler Ein\n247=Lageregler Aus\n");
  test::WriteFileBytes(dir.file("Testeng.txt"),
                       "[VersionInfo]\nLanguage=English\n[TMainForm]\n246=Position control on\n"
                       "[Messages]\n246=Position control on\n247=Position control off\n");
  TLanguage::CreateInstance(dir.file("Test"));
  TLanguage& lang = TLanguage::Instance();
  ASSERT_TRUE(lang.SetLanguage("Deutsch", -1, false, false));
  {
    test::FakeMainContext ctx;
    // The host form is named TMainForm, so the page's captions are taken from that section of the
    // language file.
    TBForm host(QStringLiteral("TMainForm"));
    auto* page = new TCommandsPage(ctx, &host);
    page->SpeedButton_Lageregler->setChecked(true);
    page->ApplyStateCaptions();
    EXPECT_EQ(page->SpeedButton_Lageregler->text(), QStringLiteral("Lageregler Aus"));
    // The switch itself keeps the state caption: the checked button shows the English 247 text,
    // not the plain 246 caption from [TMainForm].
    ASSERT_TRUE(lang.SetLanguage("English", -1, false, false));
    EXPECT_EQ(page->SpeedButton_Lageregler->text(), QStringLiteral("Position control off"));
    page->SpeedButton_Lageregler->setChecked(false);
    page->ApplyStateCaptions();
    EXPECT_EQ(page->SpeedButton_Lageregler->text(), QStringLiteral("Position control on"));
  }
  // The page and its host are already destroyed by the end of the block, before the language
  // instance is reset.
  TLanguage::ResetInstance();
}

}  // namespace
}  // namespace ortax
