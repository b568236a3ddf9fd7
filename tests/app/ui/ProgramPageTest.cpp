// The "Programm" page in the main window on the offscreen platform, against
// the controller emulator: runs to the end, syntax errors, stopping with
// Escape, pause and continue, single steps, the program lock, teach-in, the
// program file with the caption, and closing while a program runs. Message
// boxes are real: a timer reads and closes each one as the operator would.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/GD.h"
#include "app/MainPages.h"
#include "app/Passwords.h"
#include "app/ui/AxisPanel.h"
#include "app/ui/MainForm.h"
#include "app/ui/PasswordDlgs.h"
#include "app/ui/ProgramPage.h"
#include "automation/ProgEditing.h"
#include "link/VKComm.h"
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

// A box as the operator saw it.
struct Shown {
  QString Caption;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  Qt::TextFormat Format = Qt::AutoText;
};

class ProgramPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("ORTAX_DATA_DIR", data.path().c_str(), 1);
    gd = std::make_unique<TGD>(std::vector<std::string>{"/kennung=P"}, nullptr, platform::ProgramFolder());
    TBForm::SetSettings(gd->Settings.get(), gd->BaseName);
    TLanguage::CreateInstance(gd->ProgramDir + "Ortax");
    TLanguage::Instance().SetLanguage("Deutsch", -1, false, false);
    gd->Settings->WriteInteger("TConnectForm", "Secure", 0);  // no login
    // Every message box is read and closed (a question is answered with
    // `answerYes`); the asking password dialog is left to the test.
    boxWatch.setInterval(20);
    QObject::connect(&boxWatch, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->textFormat()});
      if (escapeQuestions && box->button(QMessageBox::Yes)) {
        QTest::keyClick(box, Qt::Key_Escape);
      } else if (box->button(QMessageBox::Yes)) {
        box->button(answerYes ? QMessageBox::Yes : QMessageBox::No)->click();
      } else {
        box->accept();
      }
    });
    boxWatch.start();
  }
  void TearDown() override {
    form.reset();
    boxWatch.stop();
    TBForm::SetSettings(nullptr, "");
    gd.reset();
    ::unsetenv("ORTAX_DATA_DIR");
  }

  // The main window, connected to the emulator, on the program page.
  TMainForm& StartConnected(const std::vector<std::string>& emuOptions) {
    emu = std::make_unique<test::EmuProcess>(emuOptions);
    gd->Settings->WriteString("Vantik", "ComName", emu->path());
    gd->Settings->WriteInteger("Vantik", "InterfaceType", 1);
    gd->Settings->WriteBool("Options", "AutoConnect", true);
    TMainForm& f = Start(true);
    EXPECT_TRUE(WaitFor([&] { return f.Api().IsConnected() && !QApplication::activeModalWidget(); }, 20000));
    f.PageControl1->setCurrentIndex(pgProgramm);
    boxes.clear();
    return f;
  }
  TMainForm& Start(bool connect = false) {
    form = std::make_unique<TMainForm>(*gd);
    EXPECT_TRUE(form->CreateOk());
    form->ConnectAtShow = connect;
    form->Translate();
    form->show();
    QCoreApplication::processEvents();
    return *form;
  }
  TProgramPage& Page() { return *form->ProgramPage; }
  bool RunEnded() { return !Page().ProgRunning(); }
  double X() {
    TAxisVector p{};
    EXPECT_EQ(form->Api().GetPos(p), 0);
    return p[0];
  }
  // Runs `lines` and waits for the end (and its box).
  void Run(const std::vector<std::string>& lines) {
    Page().SetLines(lines);
    Page().btn_ProgStart->click();
    ASSERT_TRUE(Page().ProgRunning());
    ASSERT_TRUE(WaitFor([&] { return RunEnded(); }, 20000));
  }
  std::string LogFile() const { return data.path() + "/emu.log"; }

  test::TempDir data;
  std::unique_ptr<TGD> gd;
  std::unique_ptr<test::EmuProcess> emu;
  std::unique_ptr<TMainForm> form;
  QTimer boxWatch;
  std::vector<Shown> boxes;
  bool answerYes = true;
  bool escapeQuestions = false;  // a question is closed with Escape
};

TEST_F(ProgramPageTest, AProgramRunsToItsEndAndTheStartButtonComesBack) {
  TMainForm& f = StartConnected({"--axes", "2", "--speed", "20"});
  TProgramPage& p = Page();
  EXPECT_EQ(p.btn_ProgStart->text(), QStringLiteral("Programm starten"));
  EXPECT_FALSE(p.btn_ProgBreak->isEnabled());
  // The box of the program shows its text as it is, never as markup.
  p.SetLines({"MoveRel X 2", "Choice \"<b>Weiter?</b> & mehr\" Ende", "MoveAbs X 0.5", "Ende:"});
  p.btn_ProgStart->click();
  ASSERT_TRUE(p.ProgRunning());
  // While it runs nothing changes the program, and the start button stops.
  EXPECT_EQ(p.btn_ProgStart->text(), QStringLiteral("Abbrechen"));
  EXPECT_TRUE(p.btn_ProgBreak->isEnabled());
  EXPECT_TRUE(p.ProgMemo->isReadOnly());
  EXPECT_FALSE(p.btn_ProgInsLine->isEnabled());
  EXPECT_FALSE(p.btn_ProgTeachIn->isEnabled());
  EXPECT_FALSE(p.ProgCmdLb->isEnabled());
  EXPECT_FALSE(f.mnu_Open->isEnabled());
  EXPECT_FALSE(f.mnu_New->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }, 20000));

  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Caption, QStringLiteral("Ortax Programm"));
  EXPECT_EQ(boxes[0].Text, QStringLiteral("<b>Weiter?</b> & mehr"));
  EXPECT_EQ(boxes[0].Format, Qt::PlainText);
  EXPECT_EQ(boxes[0].Icon, QMessageBox::Question);
  EXPECT_EQ(boxes[1].Text, QStringLiteral("Das Programm ist beendet."));
  EXPECT_EQ(boxes[1].Icon, QMessageBox::Information);
  EXPECT_EQ(X(), 0.5) << "Yes goes on with the next line";
  // The move's end was shown as the main window shows positions.
  EXPECT_EQ(f.RightPanel->LastPositions()[0], 0.5);

  EXPECT_EQ(p.btn_ProgStart->text(), QStringLiteral("Programm starten"));
  EXPECT_TRUE(p.btn_ProgStart->isEnabled());
  EXPECT_FALSE(p.btn_ProgBreak->isEnabled());
  EXPECT_FALSE(p.ProgMemo->isReadOnly());
  EXPECT_TRUE(p.btn_ProgInsLine->isEnabled());
  EXPECT_TRUE(p.ProgCmdLb->isEnabled());
  EXPECT_TRUE(f.mnu_Open->isEnabled());
  EXPECT_FALSE(p.ProgMemo->textCursor().hasSelection());
  EXPECT_TRUE(p.ProgMemo->extraSelections().isEmpty());

  // No jumps to the label on No: the move is skipped.
  answerYes = false;
  boxes.clear();
  Run({"MoveAbs X 3", "Choice \"Weiter?\" Ende", "MoveAbs X 1", "Ende:"});
  EXPECT_EQ(X(), 3.0);
}

TEST_F(ProgramPageTest, ASyntaxErrorIsShownAndNothingIsSent) {
  StartConnected({"--axes", "2", "--log", LogFile()});
  TProgramPage& p = Page();
  QTest::qWait(200);
  const size_t offset = test::ReadFileBytes(LogFile()).size();
  p.SetLines({"MoveAbs X 1", "Frobnicate 3", "Loop 2"});
  p.btn_ProgStart->click();
  EXPECT_FALSE(p.ProgRunning());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(boxes[0].Caption, QString::fromUtf8("Syntaxprüfung des Programms"));
  EXPECT_EQ(boxes[0].Format, Qt::PlainText);
  EXPECT_TRUE(boxes[0].Text.startsWith(
      QString::fromUtf8("Das Programm enthält Syntaxfehler und wird nicht ausgeführt.\nFehler\n\n")))
      << boxes[0].Text.toStdString();
  EXPECT_TRUE(boxes[0].Text.contains(QStringLiteral("[Syntax-Fehler] (2) Unbekannter Befehl: Frobnicate.")))
      << boxes[0].Text.toStdString();
  EXPECT_TRUE(boxes[0].Text.contains(QStringLiteral("EndLoop fehlt!!"))) << boxes[0].Text.toStdString();

  // "Syntaxprüfung" shows the same errors and runs nothing either.
  p.btn_ProgSyntax->click();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].Text, boxes[0].Text);
  // A clean program: the check is done, nothing ran.
  p.SetLines({"MoveAbs X 1", "Delay 10"});
  p.btn_ProgSyntax->click();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].Icon, QMessageBox::Information);
  EXPECT_EQ(boxes[2].Caption, QString::fromUtf8("Syntaxprüfung abgeschlossen."));
  EXPECT_FALSE(p.ProgRunning());
  QTest::qWait(200);
  EXPECT_TRUE(test::EmuLogCommands(LogFile(), offset).empty());
  EXPECT_EQ(X(), 0.0);
}

TEST_F(ProgramPageTest, EscapeEndsADelayAtOnceWithTheStoppedText) {
  TMainForm& f = StartConnected({"--axes", "2"});
  TProgramPage& p = Page();
  p.SetLines({"Delay 600000", "MoveAbs X 1"});
  p.btn_ProgStart->click();
  // The running line is marked.
  ASSERT_TRUE(WaitFor([&] { return !p.ProgMemo->extraSelections().isEmpty(); }));
  EXPECT_EQ(p.ProgMemo->textCursor().selectedText(), QStringLiteral("Delay 600000"));
  QTest::keyClick(f.PageControl1, Qt::Key_Escape);
  // Far less than the delay: the stop wakes it.
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }, 20000));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Icon, QMessageBox::Warning);
  EXPECT_EQ(boxes[0].Text, QStringLiteral("Das Programm wurde abgebrochen."));
  EXPECT_EQ(X(), 0.0) << "the line after the delay never ran";
  EXPECT_EQ(p.btn_ProgBreak->text(), QStringLiteral("Programm unterbrechen"));

  // The start button is the stop button while a program runs.
  boxes.clear();
  p.btn_ProgStart->click();
  ASSERT_TRUE(WaitFor([&] { return !p.ProgMemo->extraSelections().isEmpty(); }));
  p.btn_ProgStart->click();
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }, 20000));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, QStringLiteral("Das Programm wurde abgebrochen."));
  EXPECT_EQ(p.btn_ProgStart->text(), QStringLiteral("Programm starten"));
  EXPECT_TRUE(p.btn_ProgStart->isEnabled());
}

TEST_F(ProgramPageTest, EscapeOnAProgramsQuestionStopsTheRunInsteadOfAnsweringNo) {
  StartConnected({"--axes", "2"});
  escapeQuestions = true;
  Run({"Choice \"Weiter?\" Nein", "Halt", "Nein:", "MoveAbs X 1"});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].Text, QStringLiteral("Das Programm wurde abgebrochen."));
  EXPECT_EQ(X(), 0.0) << "the No branch never ran";
}

TEST_F(ProgramPageTest, SpacePausesTheRunAndTheBreakButtonContinuesIt) {
  TMainForm& f = StartConnected({"--axes", "2", "--speed", "5"});
  TProgramPage& p = Page();
  p.SetLines({"Loop 1000", "MoveRel X 0.2", "EndLoop"});
  p.btn_ProgStart->click();
  ASSERT_TRUE(WaitFor([&] { return X() > 0.3; }));
  QTest::keyClick(p.ProgMemo, Qt::Key_Space);
  EXPECT_TRUE(p.ProgPaused());
  EXPECT_EQ(p.btn_ProgBreak->text(), QStringLiteral("Programm fortsetzen"));
  EXPECT_EQ(p.ProgMemo->toPlainText(), QStringLiteral("Loop 1000\nMoveRel X 0.2\nEndLoop")) << "no blank typed";
  // The move under way ends; then the run waits before its next line.
  ASSERT_TRUE(WaitFor([&] {
    const double before = X();
    QTest::qWait(150);
    return X() == before;
  }));
  const double pausedAt = X();
  QTest::qWait(400);
  EXPECT_EQ(X(), pausedAt);

  p.btn_ProgBreak->click();
  EXPECT_FALSE(p.ProgPaused());
  EXPECT_EQ(p.btn_ProgBreak->text(), QStringLiteral("Programm unterbrechen"));
  EXPECT_TRUE(WaitFor([&] { return X() > pausedAt; }));

  // Space on another page does not reach the run, nor type a blank.
  f.PageControl1->setCurrentIndex(pgBefehle);
  QTest::keyClick(f.PageControl1, Qt::Key_Space);
  EXPECT_FALSE(p.ProgPaused());
  QTest::keyClick(f.PageControl1, Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }, 20000));
}

TEST_F(ProgramPageTest, SingleStepPausesBeforeEachLine) {
  StartConnected({"--axes", "2"});
  TProgramPage& p = Page();
  p.chk_SingleStep->setChecked(true);
  p.SetLines({"MoveAbs X 1", "Rem zwei", "MoveAbs X 2"});
  p.btn_ProgStart->click();
  ASSERT_TRUE(WaitFor([&] { return p.ProgPaused(); }));
  EXPECT_EQ(p.ProgMemo->textCursor().selectedText(), QStringLiteral("MoveAbs X 1"));
  EXPECT_EQ(X(), 0.0);
  p.btn_ProgBreak->click();
  ASSERT_TRUE(WaitFor([&] { return p.ProgPaused() && p.ProgMemo->textCursor().blockNumber() == 2; }));
  EXPECT_EQ(X(), 1.0);
  // Steps become a plain run again.
  p.chk_SingleStep->setChecked(false);
  p.btn_ProgBreak->click();
  ASSERT_TRUE(WaitFor([&] { return RunEnded(); }, 20000));
  EXPECT_EQ(X(), 2.0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, QStringLiteral("Das Programm ist beendet."));
}

TEST_F(ProgramPageTest, TheLockBlocksEditsAndAClickAsksForThePassword) {
  {
    TPasswordStore store(*gd->Settings, THashLimits{1, 8192});
    ASSERT_TRUE(store.Set(TPasswordStore::TKind::Prog, "prog"));
  }
  TMainForm& f = Start();
  f.PageControl1->setCurrentIndex(pgProgramm);
  TProgramPage& p = Page();
  p.SetLines({"Rem alt"});
  ASSERT_TRUE(p.ProgLock());
  EXPECT_TRUE(p.ProgMemo->isReadOnly());
  EXPECT_FALSE(p.btn_ProgInsLine->isEnabled());
  EXPECT_FALSE(p.btn_ProgDelLine->isEnabled());
  EXPECT_FALSE(p.btn_ProgTeachIn->isEnabled());
  EXPECT_FALSE(p.ProgCmdLb->isEnabled());
  QTest::keyClicks(p.ProgMemo, QStringLiteral("x"));
  EXPECT_EQ(p.ProgMemo->toPlainText(), QStringLiteral("Rem alt"));

  // A click asks; cancelled, the editor stays locked (602).
  int asked = 0;
  auto answer = [&](bool right) {
    auto* timer = new QTimer(&f);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, right, &asked] {
      auto* dlg = qobject_cast<TEnterPasswordDlg*>(TBForm::CurrentModalForm());
      if (!dlg || !dlg->isVisible()) return;
      timer->deleteLater();
      timer->stop();
      ++asked;
      if (!right) {
        dlg->btn_Cancel->click();
        return;
      }
      dlg->PasswordEdit->setText(QStringLiteral("prog"));
      dlg->btn_OKClick();
    });
    timer->start();
  };
  answer(false);
  QTest::mouseClick(p.ProgMemo->viewport(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return boxes.size() == 1; }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(boxes[0].Text, QStringLiteral("Der Programm-Editor bleibt gesperrt."));
  EXPECT_TRUE(p.ProgLock());
  EXPECT_TRUE(p.ProgMemo->isReadOnly());

  answer(true);
  QTest::mouseClick(p.ProgMemo->viewport(), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return boxes.size() == 2; }));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(boxes[1].Text, QStringLiteral("Der Programm-Editor ist freigegeben."));
  EXPECT_FALSE(p.ProgLock());
  EXPECT_FALSE(p.ProgMemo->isReadOnly());
  EXPECT_TRUE(p.btn_ProgInsLine->isEnabled());
  EXPECT_TRUE(p.ProgCmdLb->isEnabled());
  // Unlocked, a click asks nothing more.
  QTest::mouseClick(p.ProgMemo->viewport(), Qt::LeftButton);
  QTest::qWait(100);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(ProgramPageTest, TeachInAndTheCommandListInsertLines) {
  TMainForm& f = StartConnected({"--axes", "2"});
  TProgramPage& p = Page();
  ASSERT_EQ(f.Api().MoveAbs(TAxisVector{1.5, -2, 0, 0}, true), 0);
  // A click on a command inserts its word and a blank.
  QTreeWidgetItem* loop = p.ProgCmdLb->findItems(QStringLiteral("Loop"), Qt::MatchExactly, 0).value(0);
  ASSERT_NE(loop, nullptr);
  p.ProgCmdLb->scrollToItem(loop);
  QTest::mouseClick(p.ProgCmdLb->viewport(), Qt::LeftButton, {}, p.ProgCmdLb->visualItemRect(loop).center());
  EXPECT_EQ(p.ProgMemo->toPlainText(), QStringLiteral("Loop "));

  p.btn_ProgTeachIn->click();
  EXPECT_TRUE(p.ProgTeachIn());
  EXPECT_EQ(p.btn_ProgTeachIn->text(), QStringLiteral("Teach-In ENDE (Position übernehmen)"));
  // Enter takes the position and stays in teach-in; the line is indented
  // inside the open loop.
  QTest::keyClick(p.ProgMemo, Qt::Key_Return);
  EXPECT_TRUE(p.ProgTeachIn());
  const std::string line = TeachInLine(TAxisVector{1.5, -2, 0, 0}, 2);
  EXPECT_EQ(p.ProgMemo->toPlainText().toStdString(), "Loop \n\t" + line);
  // The second click takes the position and ends teach-in.
  p.btn_ProgTeachIn->click();
  EXPECT_FALSE(p.ProgTeachIn());
  EXPECT_EQ(p.btn_ProgTeachIn->text(), QStringLiteral("Teach-In START (Pos. mit Joystick ermitteln)"));
  EXPECT_EQ(p.ProgMemo->toPlainText().toStdString(), "Loop \n\t" + line + "\n\t" + line);
  // Out of teach-in, Enter is a line break of the editor again.
  QTest::keyClick(p.ProgMemo, Qt::Key_Return);
  EXPECT_EQ(p.ProgMemo->document()->blockCount(), 4);

  // The line buttons work at the caret.
  QTextCursor c(p.ProgMemo->document()->findBlockByNumber(1));
  p.ProgMemo->setTextCursor(c);
  p.btn_ProgDelLine->click();
  EXPECT_EQ(p.ProgMemo->document()->blockCount(), 3);
  p.btn_ProgInsLine->click();
  EXPECT_EQ(p.ProgMemo->document()->findBlockByNumber(1).text(), QString());
  EXPECT_EQ(p.ProgMemo->textCursor().blockNumber(), 1);
}

TEST_F(ProgramPageTest, AProgramFileIsOpenedAndSavedInItsEncodingAndNamesTheCaption) {
  TMainForm& f = Start();
  TProgramPage& p = Page();
  // "Neu" on the chain and program pages; open and save on the meander,
  // chain and program pages.
  for (int page = 0; page < kMainPageCount; ++page) {
    f.PageControl1->setCurrentIndex(page);
    const bool documents = page == pgMaeander || page == pgKette || page == pgProgramm;
    EXPECT_EQ(f.mnu_New->isEnabled(), page == pgKette || page == pgProgramm) << page;
    EXPECT_EQ(f.mnu_Open->isEnabled(), documents) << page;
    EXPECT_EQ(f.mnu_Save->isEnabled(), documents) << page;
    EXPECT_EQ(f.mnu_SaveAs->isEnabled(), documents) << page;
  }
  f.PageControl1->setCurrentIndex(pgProgramm);

  const std::string file = data.path() + "/Kaese.oxp";
  {
    std::ofstream out(file, std::ios::binary);
    out << "Rem K\xE4se\r\nMoveAbs X 1\r\n";  // Windows-1252
  }
  QString asked;
  p.AskFileName = [&](bool forSave, const QString& proposal) {
    asked = proposal;
    return forSave ? QString::fromStdString(data.path() + "/neu") : QString::fromStdString(file);
  };
  f.mnu_Open->trigger();
  EXPECT_EQ(p.ProgMemo->toPlainText(), QString::fromUtf8("Rem Käse\nMoveAbs X 1"));
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Ortax 6.0.8.0 - Kaese.oxp"));
  f.PageControl1->setCurrentIndex(pgBefehle);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Ortax 6.0.8.0"));
  f.PageControl1->setCurrentIndex(pgProgramm);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Ortax 6.0.8.0 - Kaese.oxp"));

  // "Speichern" writes back to the same file in its encoding.
  p.SetLines({"Rem K\xC3\xA4se", "MoveAbs X 2"});
  f.mnu_Save->trigger();
  EXPECT_EQ(test::ReadFileBytes(file), "Rem K\xE4se\r\nMoveAbs X 2\r\n");
  // "Speichern unter..." asks from the remembered name; the ending is added.
  f.mnu_SaveAs->trigger();
  EXPECT_EQ(asked.toStdString(), file);
  EXPECT_EQ(test::ReadFileBytes(data.path() + "/neu.oxp"), "Rem K\xE4se\r\nMoveAbs X 2\r\n");
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Ortax 6.0.8.0 - neu.oxp"));

  f.mnu_New->trigger();
  EXPECT_TRUE(p.ProgMemo->toPlainText().isEmpty());
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Ortax 6.0.8.0"));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ProgramPageTest, ARefusedFileOrAFailedSaveChangesNothing) {
  TMainForm& f = Start();
  f.PageControl1->setCurrentIndex(pgProgramm);
  TProgramPage& p = Page();
  EXPECT_FALSE(p.OpenProgram(data.path() + "/none.oxp"));
  ASSERT_EQ(boxes.size(), 1u);
  boxes.clear();

  const std::string good = data.path() + "/gut.oxp";
  {
    std::ofstream out(good, std::ios::binary);
    out << "Delay 10\r\n";
  }
  ASSERT_TRUE(p.OpenProgram(good));
  p.SetLines({"Rem bearbeitet"});
  const std::string binary = data.path() + "/bild.oxp";
  {
    std::ofstream out(binary, std::ios::binary);
    out << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  }
  EXPECT_FALSE(p.OpenProgram(binary));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Icon, QMessageBox::Warning);
  EXPECT_FALSE(boxes[0].Text.isEmpty());
  EXPECT_EQ(p.ProgMemo->toPlainText(), QStringLiteral("Rem bearbeitet"));
  EXPECT_EQ(p.FileName(), good);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Ortax 6.0.8.0 - gut.oxp"));

  // A save that fails is reported and never taken for done.
  boxes.clear();
  EXPECT_FALSE(p.SaveProgram(data.path() + "/fehlt/neu.oxp"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(p.FileName(), good);
  EXPECT_EQ(test::ReadFileBytes(good), "Delay 10\r\n");
}

TEST_F(ProgramPageTest, ClosingWhileAProgramTalksToTheWindowEndsItAndCloses) {
  TMainForm& f = StartConnected({"--axes", "2"});
  TProgramPage& p = Page();
  // The worker keeps asking the window for status and positions.
  p.SetLines({"Loop 1000000", "UpdateDisplay", "EndLoop"});
  const int shown = f.RightPanel->PositionsShown();
  p.btn_ProgStart->click();
  ASSERT_TRUE(WaitFor([&] { return f.RightPanel->PositionsShown() > shown + 3; }));
  EXPECT_TRUE(f.close());
  EXPECT_FALSE(p.ProgRunning());
  EXPECT_TRUE(boxes.empty()) << "closing reports no end";
  EXPECT_FALSE(f.Api().IsConnected());
}

}  // namespace
}  // namespace ortax
