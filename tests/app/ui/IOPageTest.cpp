// The "Eingänge/Ausgänge" page in the main window on the offscreen
// platform, against the controller emulator: inputs set on the emulator
// reach the LEDs and fields, ticks switch outputs (the emulator's log shows
// the commands), the upper bank, test mode, analogue scaling at both full
// scales, replies that do not parse, the names dialog, failed writes, and
// leaving or closing while a reading cycle waits for the controller.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/GD.h"
#include "app/MainPages.h"
#include "app/MainSettings.h"
#include "app/Passwords.h"
#include "app/ui/CheckArray.h"
#include "app/ui/DigIONamesForm.h"
#include "app/ui/IOPage.h"
#include "app/ui/MainForm.h"
#include "app/ui/PasswordDlgs.h"
#include "link/VKComm.h"
#include "link/ui/ApiWindows.h"
#include "link/ui/ProtU.h"
#include "platform/Paths.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "settings/ui/BForm.h"
#include "settings/ui/MessageBox.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"
#include "support/ui/QtWait.h"

namespace ortax {
namespace {

using test::WaitFor;

// Fixture for the I/O page: each test gets a temporary data folder, a TGD built with
// "/kennung=IO", German texts, no login, and every message box text recorded in `boxes` instead of
// being shown.
class IOPageTest : public ::testing::Test {
 protected:
  // The data folder is set in the environment before TGD is made. German is chosen because the
  // tests compare German captions. Secure 0 keeps the login dialog away. The hook answers false to
  // every box.
  void SetUp() override {
    ::setenv("ORTAX_DATA_DIR", data.path().c_str(), 1);
    gd = std::make_unique<TGD>(std::vector<std::string>{"/kennung=IO"}, nullptr, platform::ProgramFolder());
    TBForm::SetSettings(gd->Settings.get(), gd->BaseName);
    TLanguage::CreateInstance(gd->ProgramDir + "Ortax");
    TLanguage::Instance().SetLanguage("Deutsch", -1, false, false);
    gd->Settings->WriteInteger("TConnectForm", "Secure", 0);  // no login
    SetMessageBoxHook([this](QWidget*, TBoxKind, const QString&, const QString& text) {
      boxes.push_back(text);
      return false;
    });
  }
  // The window goes first, while the emulator it talks to still runs. TBForm is detached before
  // `gd` is destroyed because it was handed `gd->Settings`.
  void TearDown() override {
    form.reset();
    emu.reset();
    SetMessageBoxHook(nullptr);
    TBForm::SetSettings(nullptr, "");
    gd.reset();
    ::unsetenv("ORTAX_DATA_DIR");
  }

  // The main window connected to the emulator (a controller of the current
  // generation unless `options` say otherwise), on the inputs page.
  TMainForm& StartConnected(std::vector<std::string> options = {"--identity", "PE"}) {
    // The log option is appended to whatever options are given. Options passed in replace the
    // default set, so {"--axes", "3"} runs without "--identity PE".
    options.push_back("--log");
    options.push_back(LogFile());
    emu = std::make_unique<test::EmuProcess>(options);
    // Stored connection parameters plus AutoConnect make the main window connect by itself once
    // shown. No test drives the connect dialog here.
    gd->Settings->WriteString("Vantik", "ComName", emu->path());
    gd->Settings->WriteInteger("Vantik", "InterfaceType", 1);
    gd->Settings->WriteBool("Options", "AutoConnect", true);
    form = std::make_unique<TMainForm>(*gd);
    EXPECT_TRUE(form->CreateOk());
    form->Translate();
    form->show();
    // Connected and no modal widget left means the automatic connect dialog has closed. The 20 s
    // allows for the emulator's start.
    EXPECT_TRUE(WaitFor([&] { return form->Api().IsConnected() && !QApplication::activeModalWidget(); }, 20000));
    // Selecting the page is what starts its reading thread, checked on the next line.
    form->PageControl1->setCurrentIndex(pgIO);
    EXPECT_TRUE(Page().ThreadRunning());
    return *form;
  }
  TIOPage& Page() { return *form->PageIO; }
  std::string LogFile() const { return data.path() + "/emu.log"; }
  // Used as an offset, so later log checks see only commands sent after that moment.
  size_t LogSize() const { return test::ReadFileBytes(LogFile()).size(); }
  // The commands the emulator received after `offset`, once `command` is
  // among them.
  bool Received(size_t offset, const std::string& command) {
    return WaitFor([&] {
      const auto c = test::EmuLogCommands(LogFile(), offset);
      return std::find(c.begin(), c.end(), command) != c.end();
    });
  }
  // Null if the check array's item k is not a QCheckBox.
  QCheckBox* Tick(int k) { return qobject_cast<QCheckBox*>(Page().CheckArray1->Item(k)); }
  // Waits until a reading taken after now was shown.
  bool FreshReading() {
    // Two signals are needed because the first may come from a cycle that began before the call.
    // The second must come from a cycle started afterwards. The connection is removed before
    // returning because the lambda refers to the local `shown`.
    int shown = 0;
    auto c = QObject::connect(&Page(), &TIOPage::readingShown, [&] { ++shown; });
    const bool ok = WaitFor([&] { return shown >= 2; });
    QObject::disconnect(c);
    return ok;
  }

  test::TempDir data;
  std::unique_ptr<TGD> gd;
  std::unique_ptr<test::EmuProcess> emu;
  std::unique_ptr<TMainForm> form;
  std::vector<QString> boxes;
};

TEST_F(IOPageTest, AnInputLightsItsLedAndATickSwitchesItsOutput) {
  StartConnected();
  TIOPage& p = Page();
  EXPECT_FALSE(p.btnDigitalLow->isEnabled());
  EXPECT_TRUE(p.btnDigitalHigh->isEnabled());
  EXPECT_EQ(p.LEDArray1->Caption(0), QStringLiteral("0"));
  EXPECT_EQ(p.CheckArray1->Caption(15), QStringLiteral("15"));

  // Character k stands for input k. The '1's at positions 2 and 15 light LEDs 2 and 15 only.
  ASSERT_TRUE(emu->ControlOk("digin 0010000000000001"));
  ASSERT_TRUE(WaitFor([&] { return p.LEDArray1->Checked(2) && p.LEDArray1->Checked(15); }));
  EXPECT_FALSE(p.LEDArray1->Checked(0));

  const size_t offset = LogSize();
  Tick(3)->click();
  EXPECT_TRUE(Received(offset, "!digout 3 1"));
  Tick(3)->click();
  EXPECT_TRUE(Received(offset, "!digout 3 0"));
  // The tick ends unchecked after two clicks. A failed write would put "Ausgang" into the status
  // text (see the failed-write test).
  EXPECT_FALSE(Tick(3)->isChecked());
  EXPECT_FALSE(form->StatusText().contains(QStringLiteral("Ausgang")));
}

TEST_F(IOPageTest, TheUpperBankRelabelsReadsItsOwnInputsAndReadsItsOutputsBack) {
  // In17 is the upper bank's second input (caption index 1), and Out16 is its first output (tick
  // 0).
  gd->Settings->WriteString("DigIONames", "In17", "Lampe");
  gd->Settings->WriteString("DigIONames", "Out16", "Ventil");
  StartConnected();
  TIOPage& p = Page();
  // Position 1 of the upper bank is input 17, the LED with the "Lampe" caption.
  ASSERT_TRUE(emu->ControlOk("diginext 0100000000000000"));
  p.btnDigitalHigh->click();
  EXPECT_TRUE(p.High());
  EXPECT_TRUE(p.btnDigitalLow->isEnabled());
  EXPECT_FALSE(p.btnDigitalHigh->isEnabled());
  EXPECT_EQ(p.LEDArray1->Caption(0), QStringLiteral("16"));
  EXPECT_EQ(p.LEDArray1->Caption(1), QStringLiteral("Lampe"));
  EXPECT_EQ(p.LEDArray1->Caption(15), QStringLiteral("31"));
  EXPECT_EQ(p.CheckArray1->Caption(0), QStringLiteral("Ventil"));
  ASSERT_TRUE(WaitFor([&] { return p.LEDArray1->Checked(1); }));

  const size_t offset = LogSize();
  Tick(0)->click();
  // A tick k in the upper bank is sent as output 16 + k: tick 0 → 16, tick 2 → 18.
  EXPECT_TRUE(Received(offset, "!digoutext 16 1"));
  Tick(2)->click();
  EXPECT_TRUE(Received(offset, "!digoutext 18 1"));

  // Back to 0-15: its own labels and outputs (none switched); the inputs
  // of the lower bank again.
  p.btnDigitalLow->click();
  EXPECT_EQ(p.LEDArray1->Caption(1), QStringLiteral("1"));
  // The lower bank's ticks show its own outputs, none of which was switched.
  EXPECT_FALSE(Tick(0)->isChecked());
  ASSERT_TRUE(WaitFor([&] { return !p.LEDArray1->Checked(1); }));
  // The controller tells the upper bank's outputs when it comes back.
  p.btnDigitalHigh->click();
  // The ticks come from the controller's read-back of the upper outputs, not from state kept on
  // the page.
  EXPECT_TRUE(Tick(0)->isChecked());
  EXPECT_FALSE(Tick(1)->isChecked());
  EXPECT_TRUE(Tick(2)->isChecked());

  // Entering the page again starts with 0-15.
  form->PageControl1->setCurrentIndex(pgBefehle);
  EXPECT_FALSE(p.ThreadRunning());
  form->PageControl1->setCurrentIndex(pgIO);
  EXPECT_FALSE(p.High());
  EXPECT_EQ(p.LEDArray1->Caption(1), QStringLiteral("1"));
}

TEST_F(IOPageTest, AnalogueInputsScaleWithTheControllerGeneration) {
  struct Case {
    std::vector<std::string> options;
    const char* raw;
    int32_t fullScale;
    const char* volts;
    const char* motor;
  } cases[] = {
      {{"--identity", "PE"}, "2048", 4095, "   2.50 V", "  37.5 V"},
      {{"--axes", "3"}, "1023", 1023, "   5.00 V", "  30.0 V"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullScale);
    StartConnected(c.options);
    TIOPage& p = Page();
    EXPECT_EQ(p.AnalogFullScale(), c.fullScale);
    ASSERT_TRUE(emu->ControlOk(std::string("anain 7 ") + c.raw));
    ASSERT_TRUE(emu->ControlOk(std::string("motorvolt ") + c.raw));
    ASSERT_TRUE(WaitFor([&] { return p.edt_AnalogIn[1]->text() == QString::fromLatin1(c.volts); }))
        << p.edt_AnalogIn[1]->text().toStdString();
    // Only the field at index 1 follows the value set, and index 0 stays at zero.
    EXPECT_EQ(p.edt_AnalogIn[0]->text(), QStringLiteral("   0.00 V"));
    ASSERT_TRUE(WaitFor([&] { return p.edt_InMotorCurrent->text() == QString::fromLatin1(c.motor); }))
        << p.edt_InMotorCurrent->text().toStdString();
    // Window before emulator, as in TearDown, so the next case starts a fresh window and process.
    form.reset();
    emu.reset();
  }
}

TEST_F(IOPageTest, PT100SwitchesAndStopInputAndRepliesThatDoNotParse) {
  TMainForm& f = StartConnected();
  TIOPage& p = Page();
  // Opens the log window whose lines are searched further down.
  f.mnu_ShowProt->trigger();  // the log lines are shown there
  // 418 is shown as the hexadecimal 01A2 (1·256 + 10·16 + 2), padded to six characters.
  ASSERT_TRUE(emu->ControlOk("pt100 418"));
  ASSERT_TRUE(emu->ControlOk("pt100res 108.53 Ohm"));
  ASSERT_TRUE(emu->ControlOk("switch y max 1"));
  ASSERT_TRUE(emu->ControlOk("switch a min 1"));
  ASSERT_TRUE(emu->ControlOk("stopstatus 1"));
  // One reading cycle may have read the switches before the emulator had
  // them and the stop input after: wait until a cycle has seen all of it.
  ASSERT_TRUE(WaitFor([&] {
    return p.edt_InPT100Res->text() == QStringLiteral("108.53 Ohm") && p.StoppStatusLED->Checked(0) &&
           p.Endschalter[1]->Checked(1) && p.Endschalter[3]->Checked(0) &&
           p.edt_InPT100->text() == QStringLiteral("  01A2");
  }));
  // Switch "y max" shows as Endschalter[1], item 1. "a min" shows as Endschalter[3], item 0. The
  // other items stay dark.
  EXPECT_EQ(p.edt_InPT100->text(), QStringLiteral("  01A2"));
  EXPECT_TRUE(p.Endschalter[1]->Checked(1));
  EXPECT_FALSE(p.Endschalter[1]->Checked(0));
  EXPECT_TRUE(p.Endschalter[3]->Checked(0));
  EXPECT_FALSE(p.Endschalter[0]->Checked(0));
  // The caption stays empty while the reply parses. It becomes "?" only for a reply that does not.
  EXPECT_EQ(p.StoppStatusLED->Caption(0), QString());

  // Replies that are no numbers show "?" and a line in the log.
  ASSERT_TRUE(emu->ControlOk("stopstatus kaputt"));
  ASSERT_TRUE(emu->ControlOk("pt100res ERR 5"));
  ASSERT_TRUE(WaitFor([&] { return p.StoppStatusLED->Caption(0) == QStringLiteral("?"); }));
  ASSERT_TRUE(WaitFor([&] { return p.edt_InPT100Res->text() == QStringLiteral("?"); }));
  ASSERT_TRUE(WaitFor([&] {
    // The log line names the reading ("stop status") and carries the raw reply.
    const QStringList lines = f.ApiWindows().Prot()->Lines();
    return std::any_of(lines.begin(), lines.end(), [](const QString& l) {
      return l.contains(QStringLiteral("stop status")) && l.contains(QStringLiteral("kaputt"));
    });
  }));
  // The readings go on.
  ASSERT_TRUE(emu->ControlOk("stopstatus 0"));
  // A parsable reply clears the "?" again, so one bad reply does not stop the cycle.
  ASSERT_TRUE(WaitFor([&] { return p.StoppStatusLED->Caption(0).isEmpty() && !p.StoppStatusLED->Checked(0); }));
  EXPECT_TRUE(p.ThreadRunning());
}

TEST_F(IOPageTest, TestModeMakesTheOutputsFollowTheInputs) {
  StartConnected();
  TIOPage& p = Page();
  EXPECT_EQ(p.btn_DIOTestMode->text(), QStringLiteral("Test Digitale Ein-/Ausgänge - START"));
  p.btn_DIOTestMode->click();
  EXPECT_TRUE(p.TestMode());
  EXPECT_EQ(p.btn_DIOTestMode->text(), QStringLiteral("Test Digitale Ein-/Ausgänge - STOP"));
  // A translation keeps the caption of the mode.
  form->Translate();
  EXPECT_EQ(p.btn_DIOTestMode->text(), QStringLiteral("Test Digitale Ein-/Ausgänge - STOP"));

  const size_t offset = LogSize();
  ASSERT_TRUE(emu->ControlOk("digin 1100000000000000"));
  ASSERT_TRUE(WaitFor([&] { return Tick(0)->isChecked() && Tick(1)->isChecked(); }));
  EXPECT_TRUE(Received(offset, "!digout 0 1"));
  EXPECT_TRUE(Received(offset, "!digout 1 1"));
  ASSERT_TRUE(emu->ControlOk("digin 0100000000000000"));
  ASSERT_TRUE(WaitFor([&] { return !Tick(0)->isChecked(); }));
  EXPECT_TRUE(Received(offset, "!digout 0 0"));
  const auto sent = test::EmuLogCommands(LogFile(), offset);
  // Input 1 stayed high across both digin settings, so its output was switched once, not on every
  // cycle.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "!digout 1 1"), 1) << "only a change switches";

  // Off: the inputs no longer move the ticks; entering the page again
  // starts with the mode off.
  p.btn_DIOTestMode->click();
  ASSERT_TRUE(emu->ControlOk("digin 0000000000000000"));
  // A reading after the inputs fell proves the ticks stay as they were with the mode off.
  ASSERT_TRUE(FreshReading());
  EXPECT_TRUE(Tick(1)->isChecked());
  // The mode is switched on again so that entering the page again is what turns it off.
  p.btn_DIOTestMode->click();
  form->PageControl1->setCurrentIndex(pgZusaetze);
  form->PageControl1->setCurrentIndex(pgIO);
  EXPECT_FALSE(p.TestMode());
  EXPECT_EQ(p.btn_DIOTestMode->text(), QStringLiteral("Test Digitale Ein-/Ausgänge - START"));
}

TEST_F(IOPageTest, AnalogueOutputsTakeIntegersOnlyAndKeepThemWithinRange) {
  StartConnected();
  TIOPage& p = Page();
  size_t offset = LogSize();
  QLineEdit* edit = p.edt_AnalogOut[0];
  edit->setText(QStringLiteral(" 150 "));
  // setText alone does not emit editingFinished, so the test emits it as Return or leaving the
  // field would.
  emit edit->editingFinished();
  // " 150 " is trimmed and clamped to the slider's upper end, 100, and 100 is what is sent.
  EXPECT_EQ(p.trb_AnalogOut[0]->value(), 100);
  EXPECT_EQ(edit->text(), QStringLiteral("    100"));
  EXPECT_TRUE(Received(offset, "!anaout c 0 100"));

  // Refused: a message, and nothing changes or is sent.
  QTest::qWait(300);
  offset = LogSize();
  edit->setText(QStringLiteral("4,5"));
  emit edit->editingFinished();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].contains(QStringLiteral("4,5"))) << boxes[0].toStdString();
  EXPECT_EQ(p.trb_AnalogOut[0]->value(), 100);
  // The refused text is left in the field for correction, and the slider keeps its value.
  EXPECT_EQ(edit->text(), QStringLiteral("4,5"));

  p.trb_AnalogOut[1]->setValue(42);
  EXPECT_EQ(p.edt_AnalogOut[1]->text(), QStringLiteral("    42"));
  EXPECT_TRUE(Received(offset, "!anaout c 1 42"));
  p.btn_AnalogOutSet->click();
  // The set button sends channel 0's current value (100) again. It is the only "!anaout c 0" after
  // the offset.
  EXPECT_TRUE(Received(offset, "!anaout c 0 100"));
  const auto sent = test::EmuLogCommands(LogFile(), offset);
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& s) { return s.rfind("!anaout c 0", 0) == 0; }),
            1) << "the refused text sent nothing";
}

TEST_F(IOPageTest, AFailedOutputWriteIsShownAndTheTickGoesBack) {
  StartConnected();
  TIOPage& p = Page();
  // With no connection every write fails, so each change below must be undone and reported.
  form->Api().Disconnect();
  Tick(4)->click();
  EXPECT_FALSE(Tick(4)->isChecked());
  EXPECT_TRUE(form->StatusText().contains(QStringLiteral("Ausgang 4"))) << form->StatusText().toStdString();
  p.btnDigitalHigh->click();
  Tick(5)->click();
  EXPECT_FALSE(Tick(5)->isChecked());
  // Tick 5 of the upper bank is output 16 + 5 = 21, the number the status text uses.
  EXPECT_TRUE(form->StatusText().contains(QStringLiteral("Ausgang 21"))) << form->StatusText().toStdString();
  p.trb_AnalogOut[0]->setValue(10);
  EXPECT_TRUE(form->StatusText().contains(QStringLiteral("Analogausgang 0"))) << form->StatusText().toStdString();
}

TEST_F(IOPageTest, TheNamesDialogChangesTheNamesOnlyOnOk) {
  gd->Settings->WriteString("DigIONames", "In0", "Tür");
  gd->Settings->WriteString("DigIONames", "Out31", "Hupe");
  StartConnected();
  TIOPage& p = Page();
  EXPECT_EQ(p.LEDArray1->Caption(0), QString::fromUtf8("Tür"));

  // Runs `act` on the names dialog once it is up.
  const auto withDialog = [&](const std::function<void(TDigIONamesForm&)>& act) {
    // The timer fires inside the modal loop that trigger() starts, and WaitFor waits there until
    // the dialog is current. `seen` is read after trigger() returns, i.e. after the dialog has
    // closed. An ASSERT inside the timer only leaves that lambda.
    bool seen = false;
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(WaitFor([] { return qobject_cast<TDigIONamesForm*>(TBForm::CurrentModalForm()); }));
      auto* dlg = qobject_cast<TDigIONamesForm*>(TBForm::CurrentModalForm());
      seen = true;
      act(*dlg);
    });
    form->mnu_DigIO->trigger();
    EXPECT_TRUE(seen);
  };

  ASSERT_TRUE(form->mnu_DigIO->isEnabled());
  withDialog([](TDigIONamesForm& d) {
    // One header row plus 32 rows for I/O 0-31. Row r is I/O r - 1, and the columns are number,
    // input name and output name.
    EXPECT_EQ(d.DigIOGrid->rowCount(), 33);
    EXPECT_EQ(d.DigIOGrid->columnCount(), 3);
    EXPECT_EQ(d.DigIOGrid->item(0, 1)->text(), QStringLiteral("Eingang"));
    EXPECT_EQ(d.DigIOGrid->item(1, 0)->text(), QStringLiteral("0"));
    EXPECT_EQ(d.DigIOGrid->item(32, 0)->text(), QStringLiteral("31"));
    EXPECT_EQ(d.DigIOGrid->item(1, 1)->text(), QString::fromUtf8("Tür"));
    EXPECT_EQ(d.DigIOGrid->item(32, 2)->text(), QStringLiteral("Hupe"));
    // Reset empties the names but leaves the number column.
    d.btnResetNames->click();
    EXPECT_EQ(d.DigIOGrid->item(1, 1)->text(), QString());
    EXPECT_EQ(d.DigIOGrid->item(32, 0)->text(), QStringLiteral("31"));
    d.btn_Cancel->click();
  });
  EXPECT_EQ(form->Settings().DigInNames[0], "Tür");
  EXPECT_EQ(form->Settings().DigOutNames[31], "Hupe");
  EXPECT_EQ(p.LEDArray1->Caption(0), QString::fromUtf8("Tür"));

  withDialog([](TDigIONamesForm& d) {
    d.btnResetNames->click();
    // Row 2, column 2 is output 1. The surrounding spaces and tab are trimmed away on OK.
    d.DigIOGrid->item(2, 2)->setText(QStringLiteral("  Pumpe\t"));
    d.btn_OK->click();
  });
  EXPECT_EQ(form->Settings().DigInNames[0], "");
  EXPECT_EQ(form->Settings().DigOutNames[31], "");
  EXPECT_EQ(form->Settings().DigOutNames[1], "Pumpe");
  EXPECT_EQ(p.LEDArray1->Caption(0), QStringLiteral("0"));
  EXPECT_EQ(p.CheckArray1->Caption(1), QStringLiteral("Pumpe"));

  // Behind a settings password: a refused entry opens no dialog.
  ASSERT_TRUE(form->Passwords().Set(TPasswordStore::TKind::Conf, "conf"));
  bool asked = false, named = false;
  QTimer watch;
  watch.setInterval(10);
  // The watcher runs inside whichever modal loop is up. It cancels the password prompt and would
  // cancel a names dialog if one appeared.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* ask = qobject_cast<TEnterPasswordDlg*>(TBForm::CurrentModalForm()); ask && ask->isVisible()) {
      asked = true;
      ask->btn_Cancel->click();
    }
    if (auto* d = qobject_cast<TDigIONamesForm*>(TBForm::CurrentModalForm()); d && d->isVisible()) {
      named = true;
      d->btn_Cancel->click();
    }
  });
  watch.start();
  form->mnu_DigIO->trigger();
  watch.stop();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(named);

  // The names are stored with the settings when the window closes.
  form->close();
  form.reset();
  TMyIniFile ini(gd->Settings->FileName());
  const TMainSettings stored = ReadMainSettings(ini);
  EXPECT_EQ(stored.DigOutNames[1], "Pumpe");
  EXPECT_EQ(stored.DigInNames[0], "");
  EXPECT_EQ(stored.DigOutNames[31], "");
}

TEST_F(IOPageTest, LeavingOrClosingWhileACycleWaitsForTheControllerEnds) {
  StartConnected();
  TIOPage& p = Page();
  // Every reply comes late: a reading cycle is always waiting.
  ASSERT_TRUE(emu->ControlOk("delay 400"));
  const size_t offset = LogSize();
  // "rx ?" after the offset shows that a query was received, so a cycle is waiting when the page
  // is left.
  ASSERT_TRUE(WaitFor([&] { return test::ReadFileBytes(LogFile()).find("rx ?", offset) != std::string::npos; }));
  form->PageControl1->setCurrentIndex(pgBefehle);
  EXPECT_FALSE(p.ThreadRunning());
  // The switch of page takes effect at once instead of waiting for the delayed cycle.
  EXPECT_EQ(form->CurrentPage(), pgBefehle);

  form->PageControl1->setCurrentIndex(pgIO);
  ASSERT_TRUE(p.ThreadRunning());
  const size_t again = LogSize();
  ASSERT_TRUE(WaitFor([&] { return test::ReadFileBytes(LogFile()).find("rx ?", again) != std::string::npos; }));
  // Closing while a cycle waits must also hide the window and end the thread.
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(p.ThreadRunning());
}

}  // namespace
}  // namespace ortax
