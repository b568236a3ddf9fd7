// The "Kette" and "Mäander" pages and the trigger and snapshot dialogs in the
// main window on the offscreen platform, against the controller emulator:
// chain teach-in, file round trip, a continuous run stopped with Escape,
// the limit question, a BG1 file with a bad record, a meander with its
// move back, one motion run at a time, the trigger mode and the snapshot
// copy into the chain. Message boxes are real: a timer reads and closes
// each one as the operator would.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/GD.h"
#include "app/MainPages.h"
#include "app/ui/ChainPage.h"
#include "app/ui/CommandsPage.h"
#include "automation/TriggerSnapshot.h"
#include "config_tree/ControlTree.h"
#include "config_tree/TreeSettings.h"
#include "app/ui/KeyJoystickPanel.h"
#include "app/ui/MaeanderPage.h"
#include "app/ui/MainForm.h"
#include "app/ui/ProgramPage.h"
#include "app/ui/SnapshotForm.h"
#include "app/ui/TriggerForm.h"
#include "app/ui/VKEdit.h"
#include "link/VKComm.h"
#include "platform/Paths.h"
#include "settings/Language.h"
#include "settings/ui/BForm.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"
#include "support/ui/QtWait.h"

namespace ortax {
namespace {

using test::WaitFor;

// One message box as the watcher saw it before closing it.
struct Shown {
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

class AutomationPagesTest : public ::testing::Test {
 protected:
  // The variable is set before TGD is created and removed in TearDown only after TGD is gone.
  void SetUp() override {
    ::setenv("ORTAX_DATA_DIR", data.path().c_str(), 1);
    gd = std::make_unique<TGD>(std::vector<std::string>{"/kennung=K"}, nullptr, platform::ProgramFolder());
    // The form settings are global. TearDown clears them before gd is reset, because they point
    // into gd's settings.
    TBForm::SetSettings(gd->Settings.get(), gd->BaseName);
    TLanguage::CreateInstance(gd->ProgramDir + "Ortax");
    // German is chosen, so the texts compared below are the German ones.
    TLanguage::Instance().SetLanguage("Deutsch", -1, false, false);
    gd->Settings->WriteInteger("TConnectForm", "Secure", 0);
    boxWatch.setInterval(20);
    // Every 20 ms the active modal widget is checked. A visible message box has its text and icon
    // recorded, then gets Yes or No as answerYes says, or is accepted if it has no Yes button.
    // Without this, each click that opens a modal box would not return.
    QObject::connect(&boxWatch, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      boxes.push_back({box->text(), box->icon()});
      if (box->button(QMessageBox::Yes)) {
        box->button(answerYes ? QMessageBox::Yes : QMessageBox::No)->click();
      } else {
        box->accept();
      }
    });
    boxWatch.start();
  }
  // The form goes first, while the watcher still runs and can answer boxes shown during closing.
  // Settings are cleared before gd is destroyed.
  void TearDown() override {
    form.reset();
    boxWatch.stop();
    TBForm::SetSettings(nullptr, "");
    gd.reset();
    ::unsetenv("ORTAX_DATA_DIR");
  }

  // Starts an emulator and stores its path as the port with auto-connect on, then builds and shows
  // the main window. It waits up to 20 s until the window is connected and no modal widget is
  // left.
  TMainForm& StartConnected(const std::vector<std::string>& emuOptions, int page) {
    emu = std::make_unique<test::EmuProcess>(emuOptions);
    gd->Settings->WriteString("Vantik", "ComName", emu->path());
    gd->Settings->WriteInteger("Vantik", "InterfaceType", 1);
    gd->Settings->WriteBool("Options", "AutoConnect", true);
    form = std::make_unique<TMainForm>(*gd);
    EXPECT_TRUE(form->CreateOk());
    form->Translate();
    form->show();
    EXPECT_TRUE(WaitFor([&] { return form->Api().IsConnected() && !QApplication::activeModalWidget(); }, 20000));
    form->PageControl1->setCurrentIndex(page);
    // The file-name prompts return askedName, so Save and Open never show a dialog.
    Chain().AskFileName = [this](bool, const QString&) { return QString::fromStdString(askedName); };
    Mae().AskFileName = Chain().AskFileName;
    // Boxes from connecting are dropped, so each test counts only its own.
    boxes.clear();
    return *form;
  }
  TChainPage& Chain() { return *form->ChainPage; }
  TMaeanderPage& Mae() { return *form->MaeanderPage; }
  TAxisVector Pos() {
    TAxisVector p{};
    EXPECT_EQ(form->Api().GetPos(p), 0);
    return p;
  }
  // Row and axis are 1-based, while the grid is 0-based.
  QString Cell(int row, int axis) { return Chain().ChainGrid->item(row - 1, axis - 1)->text(); }
  std::string LogFile() const { return data.path() + "/emu.log"; }
  // The "!moa" targets the emulator received after `offset`.
  std::vector<std::string> Moves(size_t offset) {
    std::vector<std::string> moves;
    for (const std::string& c : test::EmuLogCommands(LogFile(), offset))
      if (c.rfind("!moa", 0) == 0 || c.rfind("!mor", 0) == 0) moves.push_back(c);
    return moves;
  }

  test::TempDir data;
  std::unique_ptr<TGD> gd;
  std::unique_ptr<test::EmuProcess> emu;
  std::unique_ptr<TMainForm> form;
  QTimer boxWatch;
  std::vector<Shown> boxes;
  bool answerYes = true;
  std::string askedName;
};

TEST_F(AutomationPagesTest, TaughtInChainSurvivesItsFileAndRunsUntilEscape) {
  TMainForm& f = StartConnected({"--axes", "2", "--speed", "50", "--log", LogFile()}, pgKette);
  TChainPage& c = Chain();
  // Teach-in switches the joystick on; Enter takes the position into the
  // current row and moves down; ending takes one more.
  ASSERT_EQ(f.Api().SetPos(TAxisVector{1, 2, 0, 0}), 0);
  c.btn_KetteTeachIn->click();
  ASSERT_TRUE(c.ChainTeachIn());
  EXPECT_TRUE(f.JoystickPanel->JoystickOn());
  // Enter takes (1, 2) into row 1; (3, 4) and (5, 1) follow as rows 2 and 3.
  QTest::keyClick(c.ChainGrid, Qt::Key_Return);
  ASSERT_EQ(f.Api().SetPos(TAxisVector{3, 4, 0, 0}), 0);
  QTest::keyClick(c.ChainGrid, Qt::Key_Return);
  ASSERT_EQ(f.Api().SetPos(TAxisVector{5, 1, 0, 0}), 0);
  c.btn_KetteTeachIn->click();
  EXPECT_FALSE(c.ChainTeachIn());
  EXPECT_FALSE(f.JoystickPanel->JoystickOn());
  // Cells are right-aligned to eight characters with four decimals.
  EXPECT_EQ(Cell(1, 1), QStringLiteral("  1.0000"));
  EXPECT_EQ(Cell(2, 2), QStringLiteral("  4.0000"));
  EXPECT_EQ(Cell(3, 1), QStringLiteral("  5.0000"));
  EXPECT_TRUE(Cell(4, 1).isEmpty());

  // Saved, emptied with "Neu", reloaded: the same rows, the caption names
  // the file.
  askedName = data.path() + "/taught";
  f.mnu_Save->trigger();
  EXPECT_EQ(c.FileName(), data.path() + "/taught.oxc");
  f.mnu_New->trigger();
  EXPECT_TRUE(Cell(1, 1).isEmpty());
  askedName = data.path() + "/taught.oxc";
  f.mnu_Open->trigger();
  EXPECT_EQ(Cell(3, 2), QStringLiteral("  1.0000"));
  EXPECT_TRUE(f.windowTitle().endsWith(QStringLiteral(" - taught.oxc")));

  // Continuously, waiting for nothing: the rows again and again until
  // Escape.
  ASSERT_EQ(f.Api().SetPos(TAxisVector{0, 0, 0, 0}), 0);
  // The pause lets commands still under way reach the log before its size is taken as the start.
  QTest::qWait(100);
  const size_t offset = test::ReadFileBytes(LogFile()).size();
  c.chk_KetteDauerAusgabe->setChecked(true);
  c.btn_ChainStart->click();
  ASSERT_TRUE(c.ChainRunning());
  EXPECT_FALSE(c.btn_ChainStart->isEnabled());
  EXPECT_FALSE(f.mnu_Save->isEnabled()) << "the file stays as it is while its chain runs";
  ASSERT_TRUE(WaitFor([&] { return Moves(offset).size() >= 5; }, 20000));
  // Escape is pressed on the page control, where the chain is shown.
  QTest::keyClick(f.PageControl1, Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return !c.ChainRunning(); }, 20000));
  const std::vector<std::string> moves = Moves(offset);
  ASSERT_GE(moves.size(), 5u);
  // With three rows, the fourth move equals the first.
  EXPECT_EQ(moves[0], moves[3]) << "after the last row the chain goes on at the first";
  EXPECT_NE(moves[0], moves[1]);
  const std::vector<std::string> received = test::EmuLogReceived(LogFile(), offset);
  EXPECT_NE(std::find(received.begin(), received.end(), "a"), received.end()) << "Escape stops the axes";
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().Icon, QMessageBox::Warning);
  EXPECT_EQ(boxes.back().Text, QStringLiteral("Die Kette wurde abgebrochen."));
  EXPECT_TRUE(c.btn_ChainStart->isEnabled());
  EXPECT_TRUE(f.mnu_Save->isEnabled());
}

// Teach-in here switches the power stages soft off instead of the joystick.
TEST_F(AutomationPagesTest, TeachInByPowerStagesFreesTheAxesAndTakesThemBack) {
  TMainForm& f = StartConnected({"--axes", "2", "--log", LogFile()}, pgKette);
  TChainPage& c = Chain();
  c.RadioButton_Teach_use_Enstufe_aus->setChecked(true);
  QTest::qWait(100);
  const size_t offset = test::ReadFileBytes(LogFile()).size();
  c.btn_KetteTeachIn->click();
  ASSERT_TRUE(c.ChainTeachIn());
  EXPECT_FALSE(f.JoystickPanel->JoystickOn());
  // The operator moves the axes by hand while their stages are soft off.
  ASSERT_TRUE(emu->ControlOk("stick x 2"));
  ASSERT_TRUE(emu->ControlOk("stick y 3"));
  // Enter takes (2, 3) into row 1, and ending teach-in adds the same position as row 2.
  QTest::keyClick(c.ChainGrid, Qt::Key_Return);
  c.btn_KetteTeachIn->click();
  EXPECT_EQ(Cell(1, 2), QStringLiteral("  3.0000"));
  EXPECT_EQ(Cell(2, 1), QStringLiteral("  2.0000"));
  // The commands go without a reply: the emulator logs them a moment later.
  const auto powerStageCommands = [&](size_t count) {
    std::vector<std::string> pa;
    WaitFor([&] {
      pa.clear();
      for (const std::string& cmd : test::EmuLogCommands(LogFile(), offset))
        if (cmd.rfind("!pa", 0) == 0) pa.push_back(cmd);
      return pa.size() >= count;
    }, 3000);
    return pa;
  };
  // Starting teach-in sends one "!pa" and ending it the other, once per teach-in, whatever the
  // number of rows taken.
  EXPECT_EQ(powerStageCommands(2), (std::vector<std::string>{"!pa 2 2", "!pa 1 1"})) << "sent once each, not per position";

  // Closing the window during teach-in gives the power stages back.
  c.btn_KetteTeachIn->click();
  ASSERT_TRUE(c.ChainTeachIn());
  EXPECT_TRUE(f.close());
  EXPECT_EQ(powerStageCommands(4), (std::vector<std::string>{"!pa 2 2", "!pa 1 1", "!pa 2 2", "!pa 1 1"}));
}

TEST_F(AutomationPagesTest, ASecondMotionRunIsRefusedWhileOneExists) {
  TMainForm& f = StartConnected({"--axes", "2"}, pgKette);
  TChainPage& c = Chain();
  TChainTable t;
  t.SetValue(1, 1, 1.0);
  t.SetValue(1, 2, 1.0);
  c.SetTable(t);
  // Key mode makes the chain stop at row 1 until the operator steps it, so it stays running while
  // the other starts are tried.
  c.rbo_KetteTaste->setChecked(true);  // waits at row 1 for the operator
  c.btn_ChainStart->click();
  ASSERT_TRUE(c.ChainRunning());
  ASSERT_TRUE(WaitFor([&] { return Pos()[0] == 1.0; }, 20000));

  boxes.clear();
  // While the chain runs, the meander and the program both refuse to start, and each refusal shows
  // a box.
  f.PageControl1->setCurrentIndex(pgMaeander);
  Mae().btn_MaeStart->click();
  EXPECT_FALSE(Mae().MaeanderRunning());
  f.ProgramPage->SetLines({"MoveAbs X 7"});
  f.ProgramPage->btn_ProgStart->click();
  EXPECT_FALSE(f.ProgramPage->ProgRunning());
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[0].Text.startsWith(QStringLiteral("Es läuft bereits: Kette."))) << boxes[0].Text.toStdString();

  // Escape on another page leaves the chain alone (it stops only where it
  // is shown); the arrow key still steps it.
  QTest::keyClick(f.PageControl1, Qt::Key_Right);
  ASSERT_TRUE(WaitFor([&] { return !c.ChainRunning(); }, 20000)) << "row 2 is empty: the chain ends";
  EXPECT_EQ(boxes.back().Text, QStringLiteral("Die Kette ist beendet."));
  EXPECT_EQ(Pos()[0], 1.0) << "the program never ran";
}

TEST_F(AutomationPagesTest, TheLimitQuestionComesOnceAndYesClampsEveryCell) {
  TMainForm& f = StartConnected({"--axes", "2", "--log", LogFile()}, pgKette);
  std::string ignored;
  // Gives x soft limits of -5 to 5 and switches them on.
  f.Api().SendString("!lim x -5 5\r\n", ignored, false, 1000);
  f.Api().SendString("!limctr x 1\r\n", ignored, false, 1000);
  TChainTable t;
  for (int row = 1; row <= 3; ++row) t.SetValue(row, 2, 0.0);
  t.SetValue(1, 1, 9.0);
  t.SetValue(2, 1, -7.0);
  t.SetValue(3, 1, 2.0);
  TChainPage& c = Chain();
  c.SetTable(t);
  // No cancels the start, and the table keeps its 9.
  answerYes = false;
  c.btn_ChainStart->click();
  EXPECT_FALSE(c.ChainRunning()) << "No cancels the start";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Icon, QMessageBox::Question);
  // The question names the first row out of range, the value, the axis and the limits.
  EXPECT_TRUE(boxes[0].Text.startsWith(QString::fromUtf8(
      "Zeile 1: Der Wert 9 der Achse X liegt außerhalb der Software-Endschalter [-5 .. 5].")))
      << boxes[0].Text.toStdString();
  EXPECT_EQ(Cell(1, 1), QStringLiteral("  9.0000"));

  boxes.clear();
  answerYes = true;
  // Yes after the single question clamps 9 to 5 and -7 to -5, and 2 stays. The chain then runs to
  // its end at x = 2.
  c.btn_ChainStart->click();
  ASSERT_TRUE(WaitFor([&] { return !c.ChainRunning(); }, 20000));
  ASSERT_EQ(boxes.size(), 2u) << "one question, then the end";
  EXPECT_EQ(Cell(1, 1), QStringLiteral("  5.0000"));
  EXPECT_EQ(Cell(2, 1), QStringLiteral(" -5.0000"));
  EXPECT_EQ(Cell(3, 1), QStringLiteral("  2.0000"));
  EXPECT_EQ(Pos()[0], 2.0);
}

TEST_F(AutomationPagesTest, ABg1FileReportsItsBadRecordAndTheRowsBeyond999) {
  StartConnected({"--axes", "2"}, pgKette);
  // 1001 good records (type 10), a NaN position between them, a type 9.
  std::string bytes;
  // A 13-byte record: a type byte, then x and y as floats in host byte order, then zeros.
  auto record = [&bytes](uint8_t type, float x, float y) {
    char r[13] = {};
    r[0] = static_cast<char>(type);
    std::memcpy(r + 1, &x, 4);
    std::memcpy(r + 5, &y, 4);
    bytes.append(r, 13);
  };
  record(10, 1.5f, 2.5f);
  // Neither the type 9 record nor the NaN record becomes a row, so row 2 holds the first value of
  // the loop, 0.
  record(9, 7.0f, 7.0f);
  record(11, std::nanf(""), 0.0f);
  for (int i = 0; i < 1000; ++i) record(12, static_cast<float>(i), 0.0f);
  // The two stray bytes make no row.
  bytes += "xy";  // a cut record at the end
  const std::string file = data.path() + "/points.bg1";
  test::WriteFileBytes(file, bytes);
  TChainPage& c = Chain();
  EXPECT_TRUE(c.OpenChain(file));
  EXPECT_EQ(Cell(1, 1), QStringLiteral("  1.5000"));
  EXPECT_EQ(Cell(2, 1), QStringLiteral("  0.0000"));
  // Row 999 holds i = 997. The last two records lie beyond the last row and are reported as such
  // in the same box as the bad record 3.
  EXPECT_EQ(Cell(999, 1), QStringLiteral("997.0000"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Icon, QMessageBox::Warning);
  EXPECT_TRUE(boxes[0].Text.contains(QStringLiteral("Datensatz 3"))) << boxes[0].Text.toStdString();
  EXPECT_TRUE(boxes[0].Text.contains(QStringLiteral("nach Zeile 999"))) << boxes[0].Text.toStdString();
  // Saving proposes the name under ".oxc".
  QString proposed;
  // The prompt returns an empty name, so nothing is saved; only the proposal is captured.
  c.AskFileName = [&proposed](bool, const QString& proposal) {
    proposed = proposal;
    return QString();
  };
  c.SaveChainClick();
  EXPECT_EQ(proposed.toStdString(), data.path() + "/points.oxc");
}

TEST_F(AutomationPagesTest, AMeanderVisitsItsPointsAndItsEndButtonMovesBack) {
  TMainForm& f = StartConnected({"--axes", "2", "--speed", "0"}, pgMaeander);
  TMaeanderPage& m = Mae();
  ASSERT_EQ(f.Api().MoveAbs(TAxisVector{10, 20, 0, 0}, true), 0);
  // Two steps of 1.0 in X and one of 0.5 in Y, starting from (10, 20).
  m.sed_MaeAnzX->setValue(2);
  m.sed_MaeAnzY->setValue(1);
  m.edt_LenX->SetValue(1.0);
  m.edt_LenY->SetValue(0.5);
  m.rbo_MaePause->setChecked(true);
  m.edt_MaePause->setValue(0.0);
  m.btn_MaeStart->click();
  ASSERT_TRUE(m.MaeanderRunning());
  ASSERT_TRUE(WaitFor([&] { return !m.MaeanderRunning(); }, 20000));
  EXPECT_EQ(boxes.back().Text, QString::fromUtf8("Der Mäander ist beendet."));
  // Standard: (1,0), (2,0), (2,1), (1,1), (0,1): it ends on the start's X.
  EXPECT_EQ(Pos()[0], 10.0);
  EXPECT_EQ(Pos()[1], 20.5);

  // Waiting for the key, "next" once, then the end button: back to the
  // start.
  ASSERT_EQ(f.Api().MoveAbs(TAxisVector{10, 20, 0, 0}, true), 0);
  m.chk_MaeMoveBack->setChecked(true);
  m.rbo_MaeTaste->setChecked(true);
  boxes.clear();
  m.btn_MaeStart->click();
  // The first point is X 11. Right steps to X 12, and after that step the previous-point button is
  // enabled.
  ASSERT_TRUE(WaitFor([&] { return Pos()[0] == 11.0; }, 20000));
  QTest::keyClick(f.PageControl1, Qt::Key_Right);
  ASSERT_TRUE(WaitFor([&] { return Pos()[0] == 12.0; }, 20000));
  EXPECT_TRUE(m.btn_MaePrev->isEnabled());
  // A press and a release on the end button end the run; with move back set, the axes return to
  // (10, 20).
  QTest::mousePress(m.btn_MaeEnd, Qt::LeftButton);
  QTest::mouseRelease(m.btn_MaeEnd, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !m.MaeanderRunning(); }, 20000));
  EXPECT_EQ(Pos()[0], 10.0);
  EXPECT_EQ(Pos()[1], 20.0);
}

TEST_F(AutomationPagesTest, AMeanderOutsideTheLimitsDoesNotStartAndTheMCommandTakesTwoOptions) {
  TMainForm& f = StartConnected({"--axes", "2"}, pgMaeander);
  std::string ignored;
  f.Api().SendString("!lim x -5 5\r\n", ignored, false, 1000);
  f.Api().SendString("!limctr x 1\r\n", ignored, false, 1000);
  TMaeanderPage& m = Mae();
  m.sed_MaeAnzX->setValue(10);
  m.edt_LenX->SetValue(1.0);
  // Ten steps of 1.0 from 0 would pass the x limit of 5, so the start is refused with a critical
  // box naming X+ (10).
  m.btn_MaeStart->click();
  EXPECT_FALSE(m.MaeanderRunning());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Icon, QMessageBox::Critical);
  EXPECT_TRUE(boxes[0].Text.contains(QStringLiteral("X+ (10) [-5 .. 5]"))) << boxes[0].Text.toStdString();

  // Checking the M command unchecks and disables the joystick option and unchecks the status
  // position. Unchecking it brings the joystick check back and enables the status position again.
  m.chk_MaeJoystick->setChecked(true);
  m.chk_MaeMCmd->setChecked(true);
  EXPECT_FALSE(m.chk_MaeJoystick->isChecked());
  EXPECT_FALSE(m.chk_MaeJoystick->isEnabled());
  EXPECT_FALSE(m.chk_MaeStatusPos->isChecked());
  m.chk_MaeMCmd->setChecked(false);
  EXPECT_TRUE(m.chk_MaeJoystick->isChecked());
  EXPECT_TRUE(m.chk_MaeStatusPos->isEnabled());

  // ".mdr": saved, changed, loaded back.
  askedName = data.path() + "/scan";
  f.mnu_Save->trigger();
  EXPECT_EQ(m.FileName(), data.path() + "/scan.mdr");
  m.sed_MaeAnzX->setValue(3);
  f.mnu_Save->trigger();  // the remembered file is overwritten, nothing asked
  m.sed_MaeAnzX->setValue(7);
  askedName = data.path() + "/scan.mdr";
  f.mnu_Open->trigger();
  // Opening brings back the 3 of the second save, not the unsaved 7.
  EXPECT_EQ(m.sed_MaeAnzX->value(), 3);
}

TEST_F(AutomationPagesTest, TriggerModeTenRoundTripsAndAnOutOfRangeModeIsReported) {
  TMainForm& f = StartConnected({"--axes", "2", "--log", LogFile()}, pgBefehle);
  TControlPars pars{};
  f.Api().GetControlPars(pars);
  // The emulator gets mode 10 on axis 2, which the dialog should show as axis index 1.
  pars.TriggerMode = 10;
  pars.TriggerAxis = 2;
  f.Api().SetControlPars(pars);
  {
    TTriggerForm dlg(f.Api(), &f);
    dlg.LoadFromApi();
    // The axis list holds only the emulator's two axes.
    EXPECT_EQ(dlg.cbo_TriggerAchse->count(), 2);
    EXPECT_EQ(dlg.cbo_TriggerAchse->currentIndex(), 1);
    EXPECT_EQ(dlg.cbo_TriggerMode->currentIndex(), 1);  // positive and negative
    EXPECT_TRUE(dlg.spb_TriggerLow->isChecked());
    EXPECT_TRUE(dlg.rbo_TrigHalf->isChecked());
    EXPECT_TRUE(dlg.lbl_TriggerNote->isHidden());
    // OK writes the dialog's settings back, and mode 10 survives the round trip.
    dlg.btn_OKClick();
    f.Api().GetControlPars(pars);
    const int32_t mode = pars.TriggerMode;  // a copy: the block is packed
    EXPECT_EQ(mode, 10);
  }
  // Mode 23 is shown in the note, and the dialog falls back to mode 11.
  pars.TriggerMode = 23;
  f.Api().SetControlPars(pars);
  TTriggerForm dlg(f.Api(), &f);
  dlg.LoadFromApi();
  EXPECT_FALSE(dlg.lbl_TriggerNote->isHidden());
  EXPECT_TRUE(dlg.lbl_TriggerNote->text().contains(QStringLiteral("Trigger-Modus 23")))
      << dlg.lbl_TriggerNote->text().toStdString();
  EXPECT_EQ(dlg.ChosenMode(), 11);

  EXPECT_FALSE(f.mnu_Trigger->isVisible()) << "the trigger dialog's entry is hidden";
  EXPECT_TRUE(f.mnu_Snapshot->isEnabled());

  // The trigger button sends "!trig 1", the tick while it is down "!trig 0"
  // and "!trig 2", the button up "!trig 0".
  QTest::qWait(100);
  const size_t offset = test::ReadFileBytes(LogFile()).size();
  // The tree keeps the trigger in force, unmodified (the controller has
  // it already).
  TControlTree* tree = f.TreeSettings().Tree();
  ASSERT_NE(tree, nullptr);
  // The Activate leaf under the TTrigger node follows each click below.
  auto* activate = dynamic_cast<TTreeEntryBlatt*>(FindChild(*FindChild(*tree, "TTrigger"), "Activate"));
  ASSERT_NE(activate, nullptr);
  f.CommandsPage->SpeedButton_Trigger_on->click();
  EXPECT_EQ(activate->GetValueRaw(), "1");
  f.CommandsPage->chk_TriggerErweitert->click();
  EXPECT_EQ(activate->GetValueRaw(), "2");
  // The tree value changes without being marked as modified.
  EXPECT_FALSE(activate->Modified);
  f.CommandsPage->SpeedButton_Trigger_on->click();
  EXPECT_EQ(activate->GetValueRaw(), "0");
  // The pause lets the emulator log the last "!trig".
  QTest::qWait(200);
  std::vector<std::string> trig;
  for (const std::string& c : test::EmuLogCommands(LogFile(), offset))
    if (c.rfind("!trig", 0) == 0) trig.push_back(c);
  EXPECT_EQ(trig, (std::vector<std::string>{"!trig 1", "!trig 0", "!trig 2", "!trig 0"}));
  EXPECT_EQ(f.CommandsPage->SpeedButton_Trigger_on->text(), QStringLiteral("Trigger einschalten"));
}

TEST_F(AutomationPagesTest, SnapshotsAreReadAndCopiedIntoTheChain) {
  TMainForm& f = StartConnected({"--axes", "2", "--speed", "0"}, pgKette);
  ASSERT_EQ(f.Api().MoveAbs(TAxisVector{1, 2, 0, 0}, true), 0);
  // The emulator stores the current position as a snapshot, here (1, 2) and then (3, 4).
  ASSERT_TRUE(emu->ControlOk("snapshot"));
  ASSERT_EQ(f.Api().MoveAbs(TAxisVector{3, 4, 0, 0}, true), 0);
  ASSERT_TRUE(emu->ControlOk("snapshot"));
  // Four filled rows show which rows the copy overwrites and which it empties.
  TChainTable old;
  for (int row = 1; row <= 4; ++row) old.SetValue(row, 1, 9.0);
  Chain().SetTable(old);
  TSnapshotForm dlg(f.Api(), &f);
  // The copy goes into a copy of the chain's table, which is then set back on the page.
  dlg.CopyToChain = [&f](const std::vector<TAxisVector>& positions, int axes) {
    TChainTable t = f.ChainPage->Table();
    CopySnapshotsToChain(positions, axes, t);
    f.ChainPage->SetTable(t);
  };
  dlg.LoadFromApi();
  dlg.btn_Lesen->click();
  ASSERT_EQ(dlg.Positions().size(), 2u);
  // Row 1, column 1 is the second snapshot's y, 4.
  EXPECT_EQ(dlg.SnsGrid->item(1, 1)->text(), QStringLiteral("  4.0000"));
  EXPECT_EQ(dlg.SnsGrid->item(0, 2), nullptr) << "only the controller's two axes";
  dlg.btn_InKetteKopieren->click();
  EXPECT_EQ(Cell(1, 1), QStringLiteral("  1.0000"));
  EXPECT_EQ(Cell(2, 2), QStringLiteral("  4.0000"));
  // Rows 3 and 4 lose their 9.
  EXPECT_TRUE(Cell(3, 1).isEmpty()) << "the rows after the snapshots are emptied";
}

TEST_F(AutomationPagesTest, TheSnapshotMenuKeepsTheSettingsInTheTreeAndWritesTheNode) {
  TMainForm& f = StartConnected({"--axes", "2", "--log", LogFile()}, pgBefehle);
  TControlTree* tree = f.TreeSettings().Tree();
  ASSERT_NE(tree, nullptr);
  TTreeEntry* snap = FindChild(*tree, "TSnapShot");
  ASSERT_NE(snap, nullptr);
  QTest::qWait(100);
  const size_t offset = test::ReadFileBytes(LogFile()).size();
  // The operator switches the snapshot on, high-active, and closes with OK.
  QTimer::singleShot(300, [] {
    auto* dlg = qobject_cast<TSnapshotForm*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->spb_SnapOn->click();
    dlg->spb_SnapHigh->click();
    dlg->btn_OK->click();
  });
  f.mnu_Snapshot->trigger();
  // Both leaves read 1 after OK and are not marked as modified.
  for (const char* name : {"Active", "Polarity"}) {
    auto* leaf = dynamic_cast<TTreeEntryBlatt*>(FindChild(*snap, name));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->GetValueRaw(), "1") << name;
    EXPECT_FALSE(leaf->Modified) << name;
  }
  // The node went to the controller after the dialog: switched off first,
  // "sns" last.
  const std::vector<std::string> sent = test::EmuLogCommands(LogFile(), offset);
  // "!snsm 0" is sent first, and "!sns 1" follows somewhere after it.
  const auto node = std::find(sent.begin(), sent.end(), "!snsm 0");
  ASSERT_NE(node, sent.end());
  EXPECT_NE(std::find(node, sent.end(), "!sns 1"), sent.end());
}

}  // namespace
}  // namespace ortax
