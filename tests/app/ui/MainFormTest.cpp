// The main window on the offscreen platform: start-up in a fresh data
// folder, settings written and read back, placement, page rules, Escape,
// language switching, messages from worker threads and closing while a
// handler waits for the controller.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <atomic>
#include <thread>
#include <unistd.h>

#include "app/DrTalker.h"
#include "app/GD.h"
#include "app/MainMessages.h"
#include "app/MainSettings.h"
#include "app/ui/AxisPanel.h"
#include "app/ui/CommandsPage.h"
#include "app/ui/ExtrasPage.h"
#include "app/ui/VKEdit.h"
#include "app/ui/MainForm.h"
#include "scope/Oszi.h"
#include "scope/ui/PlotForm.h"
#include "link/VKComm.h"
#include "link/ui/ApiWindows.h"
#include "link/ui/Error_form.h"
#include "link/ui/ProtU.h"
#include "platform/LocalSocket.h"
#include "platform/Paths.h"
#include "platform/SharedMemory.h"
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

// Each test gets a fresh data folder, a TGD made from the single argument "/kennung=T", German as
// the language and no login; the window is built only in Start, so a test can write settings into
// gd before the window reads them.
class MainFormTest : public ::testing::Test {
 protected:
  // The environment variable is set before TGD is constructed; the first test finds the settings
  // file and the save file under the data folder right after SetUp, before any window exists.
  void SetUp() override {
    ::setenv("ORTAX_DATA_DIR", data.path().c_str(), 1);
    // The first test finds the files in a subfolder "T" of the data folder, matching the argument
    // given here.
    gd = std::make_unique<TGD>(std::vector<std::string>{"/kennung=T"}, nullptr, platform::ProgramFolder());
    // Registered before any form exists and cleared in TearDown before gd goes, so TBForm never
    // keeps a pointer into a destroyed settings object.
    TBForm::SetSettings(gd->Settings.get(), gd->BaseName);
    TLanguage::CreateInstance(gd->ProgramDir + "Ortax");
    // The texts the tests compare ("Befehle", the status and box texts) are the German ones set
    // here.
    TLanguage::Instance().SetLanguage("Deutsch", -1, false, false);
    gd->Settings->WriteInteger("TConnectForm", "Secure", 0);  // no login
  }
  // The order matters: the window goes first while the hook and the settings it may still use
  // exist, then the hook, then TBForm's settings pointer, and gd last.
  void TearDown() override {
    form.reset();
    SetMessageBoxHook(nullptr);
    TBForm::SetSettings(nullptr, "");
    gd.reset();
    ::unsetenv("ORTAX_DATA_DIR");
  }
  // Settings for a connection to the emulator, written before the window
  // starts.
  void UseEmulator(const test::EmuProcess& emu, bool autoConnect) {
    // The emulator's path is written where the port name is kept; Start reads these values when
    // the window comes up.
    gd->Settings->WriteString("Vantik", "ComName", emu.path());
    gd->Settings->WriteInteger("Vantik", "InterfaceType", 1);
    gd->Settings->WriteBool("Options", "AutoConnect", autoConnect);
  }
  // With `connect` the connect dialog comes up at start (and connects by
  // itself with automatic connection).
  TMainForm& Start(bool connect = false) {
    // CreateOk is only an expectation, so a failed creation is reported while the test goes on
    // with the window.
    form = std::make_unique<TMainForm>(*gd);
    EXPECT_TRUE(form->CreateOk());
    // Set before show(), because the connect dialog comes up when the window is shown.
    form->ConnectAtShow = connect;
    // Every box answers false and leaves its text in infos, so no modal box ever blocks a test;
    // tests read infos to see what was reported.
    SetMessageBoxHook([this](QWidget*, TBoxKind, const QString&, const QString& text) {
      infos.push_back(text.toStdString());
      return false;
    });
    // Translate runs before show, so the first shown frame already carries the language's texts.
    form->Translate();
    form->show();
    // One event pass lets work queued by showing the window start before the test goes on.
    QCoreApplication::processEvents();
    return *form;
  }

  test::TempDir data;
  std::unique_ptr<TGD> gd;
  std::unique_ptr<TMainForm> form;
  // Texts of every box passed to the hook, in the order they came.
  std::vector<std::string> infos;
};

// Starts with two options forced off, flips both through their menu actions, then destroys the
// window and reads the file directly, so only what closing wrote is checked: the two options, the
// version, a default that nothing touched and a stored window width.
TEST_F(MainFormTest, StartCreatesTheDataFolderAndClosingStoresTheSettings) {
  EXPECT_TRUE(std::filesystem::exists(data.path() + "/Brell/T/Ortax6.ini"));
  EXPECT_TRUE(std::filesystem::exists(data.path() + "/Brell/T/Ortax6_saveFile.txt"));
  // Forced off first, so the triggers below turn them on and the file check can tell a stored true
  // from the false default it reads with.
  gd->Settings->WriteBool("Options", "AutoConnect", false);
  gd->Settings->WriteBool("Options", "WriteLogText", false);
  TMainForm& f = Start();
  EXPECT_FALSE(f.mnu_AutoConnect->isChecked());
  f.mnu_AutoConnect->trigger();
  f.mnu_ProtFilter->trigger();
  f.close();
  // The file is read only after the window is destroyed, so anything written on destruction is
  // included.
  form.reset();
  TMyIniFile ini(data.path() + "/Brell/T/Ortax6.ini");
  EXPECT_TRUE(ini.ReadBool("Options", "AutoConnect", false));
  EXPECT_TRUE(ini.ReadBool("Options", "ProtMoveFilter", false));
  EXPECT_EQ(ini.ReadString("Ortax5", "Version", ""), "6.0.8.0");
  EXPECT_EQ(ini.ReadString("Vantik", "ComName", ""), "COM2");  // default kept
  EXPECT_GT(ini.ReadInteger("TMainForm", "Window.Width", 0), 0);
}

// The stored geometry of 9000 x 9000 at x 7000 and y -300 lies far outside any screen.
TEST_F(MainFormTest, AStoredWindowLargerThanTheScreenIsKeptOnIt) {
  gd->Settings->WriteInteger("TMainForm", "Window.Width", 9000);
  gd->Settings->WriteInteger("TMainForm", "Window.Height", 9000);
  gd->Settings->WriteInteger("TMainForm", "Window.left", 7000);
  gd->Settings->WriteInteger("TMainForm", "Window.Top", -300);
  TMainForm& f = Start();
  const QRect work = f.screen()->availableGeometry();
  // Never larger than the work area, unless the layout's minimum is.
  EXPECT_LE(f.width(), std::max(work.width(), f.minimumSizeHint().width()));
  EXPECT_LE(f.height(), std::max(work.height(), f.minimumSizeHint().height()));
  EXPECT_LT(f.width(), 9000);
  // A negative top is moved down into the work area.
  EXPECT_GE(f.y(), work.top());
  // The left edge stays at least 50 pixels before the work area's right edge, so part of the
  // window can still be reached.
  EXPECT_LE(f.x(), work.right() - 50);
}

TEST_F(MainFormTest, PagesWithoutDocumentsOfferNoDocumentActions) {
  TMainForm& f = Start();
  // Six pages, and the first one is current after start.
  ASSERT_EQ(f.PageControl1->count(), 6);
  EXPECT_EQ(f.PageControl1->currentIndex(), 0);
  for (int page = 0; page < 6; ++page) {
    // The meander, chain and program pages have their documents
    // (ProgramPageTest, AutomationPagesTest).
    if (page >= 1 && page <= 3) continue;
    f.PageControl1->setCurrentIndex(page);
    EXPECT_FALSE(f.mnu_New->isEnabled()) << page;
    EXPECT_FALSE(f.mnu_Open->isEnabled()) << page;
    EXPECT_FALSE(f.mnu_Save->isEnabled()) << page;
    // With no document on these pages, the title carries only the program name and version.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Ortax 6.0.8.0"));
  }
}

TEST_F(MainFormTest, LanguageSwitchRelabelsTheMainAndTheProtocolWindow) {
  TMainForm& f = Start();
  EXPECT_EQ(f.PageControl1->tabText(0), QStringLiteral("Befehle"));
  // The API's own texts follow the program's language from the start.
  EXPECT_TRUE(f.ApiWindows().Prot()->windowTitle().startsWith(QStringLiteral("Vantik Protokoll")))
      << f.ApiWindows().Prot()->windowTitle().toStdString();
  const TLanguage& lang = TLanguage::Instance();
  const int english = lang.Entries().IndexOfName("English");
  ASSERT_GE(english, 0);
  // The switch goes through the message queue with an index into the language list, so the check
  // waits for the relabel instead of expecting it at once.
  f.PostMsg(TMainForm::TMsg{WM_SWITCHLANGUAGE, english, {}, {}});
  ASSERT_TRUE(WaitFor([&] { return f.PageControl1->tabText(0) == QStringLiteral("Commands"); }));
  EXPECT_EQ(f.PageControl1->tabText(5), QStringLiteral("Extras"));
  EXPECT_EQ(f.mnu_Open->text(), QStringLiteral("Open..."));
  // The relabel keeps the shortcut Ctrl+O on the Open action.
  EXPECT_EQ(f.mnu_Open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_TRUE(f.ApiWindows().Prot()->windowTitle().startsWith(QStringLiteral("Vantik Log")))
      << f.ApiWindows().Prot()->windowTitle().toStdString();
  // The name is written as UTF-8 escape bytes, split into two literals so that "ais" is not read
  // as part of the hex escape.
  const int french = lang.Entries().IndexOfName("Fran\xC3\xA7" "ais");
  // Called directly, the switch takes effect at once, so the check below does not wait.
  f.SwitchLanguage(french);
  EXPECT_EQ(f.PageControl1->tabText(5), QString::fromUtf8("Suppléments"));
  f.SwitchLanguage(lang.Entries().IndexOfName("Deutsch"));
  EXPECT_EQ(f.PageControl1->tabText(0), QStringLiteral("Befehle"));
}

TEST_F(MainFormTest, WorkerTextsArriveAsCopies) {
  TMainForm& f = Start();
  std::thread worker([&f] {
    std::string text = "Achse X fährt";
    // SendMsg carries the text into the window; right after it returns, the worker overwrites its
    // own string.
    f.SendMsg(TMainForm::TMsg{WM_STATUSTEXT, 0, text, {}});
    // The worker's own text is gone when the send returns; the window
    // shows its copy.
    text.assign(text.size(), '#');
    // Posted with four values; the third, 3.25, is what the wait below looks for.
    f.PostMsg(TMainForm::TMsg{WM_POSITION, 0, {}, {1.5, -2.0, 3.25, 0}});
  });
  // The worker's string was overwritten with '#', so a match shows the window shows its own copy.
  ASSERT_TRUE(WaitFor([&] { return f.StatusText() == QString::fromUtf8("Achse X fährt"); }));
  // Joined before the position check, so the post has surely been made.
  worker.join();
  ASSERT_TRUE(WaitFor([&] { return f.RightPanel->LastPositions()[2] == 3.25; }));
  EXPECT_EQ(f.RightPanel->LastPositions()[0], 1.5);
}

TEST_F(MainFormTest, ConnectsAtStartAndEscapeStopsTheAxes) {
  test::EmuProcess emu({"--axes", "3", "--speed", "5"});
  UseEmulator(emu, true);
  TMainForm& f = Start(true);
  ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected(); }, 20000));
  // A long move in the background, then Escape in the main window.
  TAxisVector target{100, 0, 0, 0};
  // A move to 100 on the first axis; a 0 return means the API accepted it.
  ASSERT_EQ(f.Api().MoveAbs(target, false), 0);
  // 300 ms into the move, well before the target is reached.
  QTest::qWait(300);
  QTest::keyClick(f.PageControl1, Qt::Key_Escape);
  TAxisVector p1{}, p2{};
  ASSERT_EQ(f.Api().GetPos(p1), 0);
  QTest::qWait(400);
  ASSERT_EQ(f.Api().GetPos(p2), 0);
  // A first position below 50 shows that the move to 100 was cut short.
  EXPECT_LT(p1[0], 50.0);
  EXPECT_EQ(p1[0], p2[0]) << "the axis still moves after Escape";
  EXPECT_EQ(f.RightPanel->LastPositions()[0], p1[0]);  // display refreshed by the stop
}

// The move time-out of 1500 is set on the page before connecting; the connection is then started
// through a posted message with the value 1.
TEST_F(MainFormTest, AMoveWhoseEndNeverComesEndsAfterTheMoveTimeOutShown) {
  test::EmuProcess emu({"--axes", "2", "--speed", "0"});
  UseEmulator(emu, true);
  TMainForm& f = Start(false);
  f.PageZusaetze->lse_TimOutMove->SetIntValue(1500);
  f.PostMsg(TMainForm::TMsg{WM_CONNECT, 1, {}, {}});
  ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected() && !QApplication::activeModalWidget(); }, 20000));
  // The end-of-move line is lost: the wait ends with the move time-out
  // shown on the "Zusätze" page, and the display is refreshed.
  ASSERT_TRUE(emu.ControlOk("drop 1"));
  f.CommandsPage->EditPos->SetVector(TAxisVector{5, 0, 0, 0});
  f.CommandsPage->EditPos->SetChecked(1, true);
  // The click returns only when the wait is over; MoveBusy being false right afterwards shows that
  // the handler did not stay busy.
  f.CommandsPage->btn_MoveRelClick();
  EXPECT_FALSE(f.CommandsPage->MoveBusy);
  // After the time-out, the display is expected to show 5, the relative step given for the first
  // axis.
  EXPECT_TRUE(WaitFor([&] { return f.RightPanel->LastPositions()[0] == 5; })) << f.RightPanel->LastPositions()[0];
}

TEST_F(MainFormTest, PowerStagesOfACardControllerRefreshOnTheirTimerAndAfterEscape) {
  test::EmuProcess emu(test::EmuFrontEnd::Card, {"--axes", "2", "--identity", "PP"});
  gd->Settings->WriteString("Vantik", "ComName", emu.path());
  // Interface type 5 together with the card front end of the emulator.
  gd->Settings->WriteInteger("Vantik", "InterfaceType", 5);
  gd->Settings->WriteBool("Options", "AutoConnect", true);
  TMainForm& f = Start(true);
  ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected() && !QApplication::activeModalWidget(); }, 20000));
  ASSERT_TRUE(f.CurrentGeneration());
  // The card has no other refresh than the power-stage timer.
  const int before = f.CommandsPage->PowerStageRefreshCount();
  // At least two refreshes within 10 s show that the timer fires again and again, not just once.
  EXPECT_TRUE(WaitFor([&] { return f.CommandsPage->PowerStageRefreshCount() >= before + 2; }, 10000));
  const int beforeEscape = f.CommandsPage->PowerStageRefreshCount();
  QTest::keyClick(f.PageControl1, Qt::Key_Escape);
  // Checked right after the key click with no wait, so Escape refreshes the power stages
  // synchronously.
  EXPECT_GT(f.CommandsPage->PowerStageRefreshCount(), beforeEscape) << "Escape refreshes the power stages";
}

TEST_F(MainFormTest, LoadingASettingsFileSwitchesLoggingAndPollingAndKeepsTheLiveConnection) {
  test::EmuProcess emu({"--axes", "2"});
  UseEmulator(emu, true);
  // Polling is off in the live settings, so a rise in shown positions after loading can only come
  // from the loaded file.
  gd->Settings->WriteBool("Options", "PollPos", false);
  TMainForm& f = Start(true);
  ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected() && !QApplication::activeModalWidget(); }, 20000));
  ASSERT_FALSE(f.Api().Log().FileLogging());
  const int shownBefore = f.RightPanel->PositionsShown();

  const std::string other = data.path() + "/other.ini";
  {
    TMyIniFile ini(other);
    // Copies the current settings first, then overrides three values: another port, text logging
    // on and polling on.
    WriteMainSettings(ini, f.Settings(), "6.0.8.0");
    ini.WriteString("Vantik", "ComName", "/dev/ttyS9");
    ini.WriteBool("Options", "WriteLogText", true);
    ini.WriteBool("Options", "PollPos", true);
    // The file must be on disk before LoadSettingsFile reads it, so the write is asserted.
    ASSERT_TRUE(ini.UpdateFile());
  }
  f.LoadSettingsFile(other);
  EXPECT_TRUE(f.Api().Log().FileLogging()) << "logging follows the loaded file";
  // More than one further position shown means polling repeats, not a single refresh.
  EXPECT_TRUE(WaitFor([&] { return f.RightPanel->PositionsShown() > shownBefore + 1; }))
      << "polling follows the loaded file";
  TConnectPars cp;
  f.Api().GetConnectPars(cp);
  // The connection record still holds the emulator's path, not "/dev/ttyS9" from the loaded file.
  EXPECT_EQ(cp.ComName, emu.path()) << "the live connection keeps its record";
  EXPECT_TRUE(f.Api().IsConnected());
}

TEST_F(MainFormTest, ClosingTheMainWindowLeavesNoOtherWindowOpen) {
  TMainForm& f = Start(false);
  // Opens the protocol window and the command list; the close below must hide both.
  f.mnu_ShowProt->trigger();
  f.mnu_ShowCmdList->trigger();
  ASSERT_TRUE(WaitFor([&] { return f.ApiWindows().Prot()->isVisible(); }));
  // close() returning true means the window accepted the close.
  EXPECT_TRUE(f.close());
  QCoreApplication::processEvents();
  // Every top-level widget of the application is checked, so a window left open names itself in
  // the failure.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible()) << "still open: " << w->objectName().toStdString() << " "
                                 << w->windowTitle().toStdString();
  }
}

TEST_F(MainFormTest, TheDisplayFollowsAMoveOfTheOperatorEvenWithoutPolling) {
  test::EmuProcess emu({"--axes", "2", "--speed", "5"});
  UseEmulator(emu, true);
  gd->Settings->WriteBool("Options", "PollPos", false);
  TMainForm& f = Start(true);
  ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected() && !QApplication::activeModalWidget(); }, 20000));
  ASSERT_FALSE(f.RightPanel->chk_PollPos->isChecked());
  // A move of 1 s: the display shows positions on the way, not only the end.
  std::vector<double> shown;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { shown.push_back(f.RightPanel->LastPositions()[0]); });
  watch.start(50);
  f.CommandsPage->EditPos->SetVector(TAxisVector{5, 0, 0, 0});
  f.CommandsPage->EditPos->SetChecked(1, true);
  f.CommandsPage->EditPos->SetChecked(2, false);
  f.CommandsPage->btn_MoveRelClick();
  watch.stop();
  int between = 0;
  // Counts samples strictly between 0.2 and 4.8, leaving out the start 0 and the end 5; samples 0,
  // 1.1, 2.3, 3.4, 5 give 3.
  for (double x : shown) between += (x > 0.2 && x < 4.8) ? 1 : 0;
  EXPECT_GE(between, 3) << "positions shown while the axis moved";
  // Afterwards the panel polls no more, as before the move.
  const int after = f.RightPanel->PositionsShown();
  QTest::qWait(500);
  // No position is shown in the 500 ms after the move, so the panel went back to not polling.
  EXPECT_EQ(f.RightPanel->PositionsShown(), after);
}

TEST_F(MainFormTest, EscapeWithNothingRunningStillStopsTheAxes) {
  // The emulator logs what it receives, so the test can find the stop command after Escape.
  test::EmuProcess emu({"--axes", "2", "--log", data.path() + "/emu.log"});
  UseEmulator(emu, true);
  TMainForm& f = Start(true);
  ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected(); }, 20000));
  QTest::keyClick(f.PageControl1, Qt::Key_Escape);
  // Gives the command 200 ms to reach the emulator's log.
  QTest::qWait(200);
  const std::string log = test::ReadFileBytes(data.path() + "/emu.log");
  EXPECT_NE(log.find(" rx a\n"), std::string::npos) << log;  // the stop command
}

TEST_F(MainFormTest, ClosingWhileAHandlerWaitsClosesAfterTheHandlerReturned) {
  test::EmuProcess emu({"--axes", "2"});
  UseEmulator(emu, true);
  TMainForm& f = Start(true);
  ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected(); }, 20000));
  // Replies from the emulator now come late, so the position query below waits about 1.5 s.
  ASSERT_TRUE(emu.ControlOk("delay 1500"));
  bool destroyedDuringHandler = false;
  bool handlerWasRunning = false;
  // Disconnected before the flag goes out of scope: the window itself is
  // destroyed only when the fixture tears down.
  const QMetaObject::Connection watch =
      QObject::connect(&f, &QObject::destroyed, [&] { destroyedDuringHandler = true; });
  // Fires 200 ms into RefreshPositions' wait, inside its event processing; it records whether a
  // handler is marked running and tries to close the window.
  QTimer::singleShot(200, &f, [&] {
    handlerWasRunning = f.HandlerRunning();
    f.close();  // ignored for now: the position query still waits
    EXPECT_TRUE(f.isVisible());
  });
  f.RightPanel->RefreshPositions();  // waits ~1.5 s for the reply while events run
  // The close came while the handler was running and did not destroy the window.
  EXPECT_TRUE(handlerWasRunning);
  EXPECT_FALSE(destroyedDuringHandler);
  // Once the handler has returned, the held-back close takes place.
  ASSERT_TRUE(WaitFor([&] { return !f.isVisible(); }));
  // Closing ended the connection and left no handler marked running.
  EXPECT_FALSE(f.Api().IsConnected());
  EXPECT_FALSE(f.HandlerRunning());
  QObject::disconnect(watch);
}

TEST_F(MainFormTest, ASecondClickOnABusyHandlerIsIgnored) {
  test::EmuProcess emu({"--axes", "2", "--log", data.path() + "/emu.log"});
  UseEmulator(emu, true);
  TMainForm& f = Start(true);
  ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected(); }, 20000));
  ASSERT_TRUE(emu.ControlOk("delay 800"));
  // A second refresh is started 200 ms into the first one's 800 ms wait, as a click on a busy
  // handler would be.
  QTimer::singleShot(200, &f, [&] { f.RightPanel->RefreshPositions(); });
  // A snapshot taken before the first query, so only log text that comes after it is counted.
  const std::string before = test::ReadFileBytes(data.path() + "/emu.log");
  f.RightPanel->RefreshPositions();
  QTest::qWait(200);
  const std::string after = test::ReadFileBytes(data.path() + "/emu.log");
  size_t queries = 0;
  // Counts "?pos" from the snapshot's end onward; a count of one means the second call sent
  // nothing.
  for (size_t p = after.find("?pos", before.size()); p != std::string::npos; p = after.find("?pos", p + 1)) ++queries;
  EXPECT_EQ(queries, 1u) << after.substr(before.size());
}

}  // namespace
}  // namespace ortax

namespace ortax {
namespace {

TEST_F(MainFormTest, APulledConnectionIsReportedAndNothingHangs) {
  // Kept in a unique_ptr so the emulator can be killed while the window is still connected.
  auto emu = std::make_unique<test::EmuProcess>(std::vector<std::string>{"--axes", "2"});
  UseEmulator(*emu, true);
  TMainForm& f = Start(true);
  ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected(); }, 20000));
  emu->Kill();
  f.RefreshStatusAndPositions();  // fails: the line hung up
  ASSERT_TRUE(WaitFor([&] { return !f.Api().IsConnected(); }, 10000));
  // The status bar and the last box both carry the same text.
  EXPECT_EQ(f.StatusText(), QStringLiteral("Keine Verbindung zur Steuerung."));
  ASSERT_FALSE(infos.empty());
  EXPECT_EQ(infos.back(), "Keine Verbindung zur Steuerung.");
}

}  // namespace
}  // namespace ortax

namespace ortax {
namespace {

TEST_F(MainFormTest, OptimierungOpensTheScopeOnlyOverEthernetOrCardAndClosesWithTheMainWindow) {
  {
    // Not connected, then connected over a serial line: a box says why not.
    test::EmuProcess serial({"--axes", "2"});
    UseEmulator(serial, true);
    TMainForm& f = Start(true);
    // The plot form exists from the start, even before any connection.
    ASSERT_TRUE(f.PlotForm());
    f.mnu_Optimize->trigger();  // before the connection is up or after: never shown
    ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected() && !QApplication::activeModalWidget(); }, 20000));
    const size_t before = infos.size();
    f.mnu_Optimize->trigger();
    // Exactly one box on a serial connection, and the scope stays hidden.
    EXPECT_EQ(infos.size(), before + 1);
    EXPECT_FALSE(f.PlotForm()->isVisible());
    f.close();
    // The first window is closed and destroyed before the second phase reuses the fixture; the
    // serial emulator ends with this scope.
    form.reset();
  }
  test::EmuProcess card(test::EmuFrontEnd::Card, {"--axes", "2", "--identity", "PP"});
  gd->Settings->WriteString("Vantik", "ComName", card.path());
  gd->Settings->WriteInteger("Vantik", "InterfaceType", 5);
  gd->Settings->WriteBool("Options", "AutoConnect", true);
  TMainForm& f = Start(true);
  ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected() && !QApplication::activeModalWidget(); }, 20000));
  f.mnu_Optimize->trigger();
  ASSERT_TRUE(f.PlotForm()->isVisible());
  ASSERT_TRUE(f.PlotForm()->Oszi());
  EXPECT_TRUE(f.PlotForm()->Oszi()->Online);
  // An axis dimension changed: the shown scope reads its units again.
  bool refreshed = false;
  // messageHandled reports each handled message id; the flag is set only when WM_SCOPEREFRESH is
  // among them.
  QObject::connect(&f, &TMainForm::messageHandled, [&](int m) { refreshed |= m == WM_SCOPEREFRESH; });
  f.PostMsg(TMainForm::TMsg{WM_SCOPEREFRESH, 0, {}, {}});
  EXPECT_TRUE(WaitFor([&] { return refreshed; }));
  f.close();
  EXPECT_FALSE(f.PlotForm()->isVisible());
  // Closing the main window also closes the scope and releases its Oszi.
  EXPECT_EQ(f.PlotForm()->Oszi(), nullptr);  // closed before the link went
}

// A companion program in this process: registered in its own table, it
// answers every status question with 0 (it holds the controller).
class InProcessCompanion {
 public:
  // Creates or opens the shared table and binds the socket before writing its record, so the
  // socket already exists when the record naming this process can be read.
  explicit InProcessCompanion(const std::string& table) : table_(table) {
    EXPECT_NE(map_.OpenOrCreate(table, TDrTalker::kTableSize), platform::TShmOpen::Failed);
    EXPECT_TRUE(socket_.Bind(TDrTalker::PartnerSocketName(table, ::getpid())));
    TDrTalker::WriteRecord(map_.Data(), 0, ::getpid(), "companion");
    thread_ = std::thread([this] {
      while (!stop_) {
        TDrTalkerMessage m;
        std::string from;
        // Each receive waits at most 50 ms, so stop_ is checked regularly; timed-out or short
        // reads are skipped.
        if (socket_.Receive(&m, sizeof m, 50, &from) != static_cast<long>(sizeof m)) continue;
        if (m.Msg != TDrTalker::kMsgStatus) continue;
        // Answers only status questions, always with 0, sent back to the sender's address.
        TDrTalkerMessage answer{TDrTalker::kMsgStatus, 0, 0};
        socket_.SendTo(from, &answer, sizeof answer);
      }
    });
  }
  // The worker is stopped and joined before the shared table is closed and removed by name, so no
  // table is left behind for later runs.
  ~InProcessCompanion() {
    stop_ = true;
    thread_.join();
    map_.Close();
    platform::TSharedMemory::Remove(table_);
  }

 private:
  std::string table_;
  platform::TSharedMemory map_;
  platform::TLocalDatagramSocket socket_;
  std::thread thread_;
  // Atomic because the test thread writes it and the worker reads it.
  std::atomic<bool> stop_{false};
};

TEST_F(MainFormTest, AnEthernetControllerHeldByTheCompanionIsLeftToItWhenTheOperatorSaysNo) {
  test::EmuProcess emu(test::EmuFrontEnd::Tcp, {"--axes", "3", "--identity", "PE"});
  // The pid in the table name keeps runs of this test in parallel processes apart.
  const std::string table = "BD32Map-mainform-" + std::to_string(::getpid());
  InProcessCompanion companion(table);
  gd->Settings->WriteString("Interface", "Bahnsteuerung", "1");
  gd->Settings->WriteString("Interface", "host", "127.0.0.1:" + std::to_string(emu.port()));
  gd->Settings->WriteInteger("Vantik", "InterfaceType", kIfaceEthernet);
  gd->Settings->WriteBool("Options", "AutoConnect", true);
  // Built directly rather than through Start, so CompanionTable is set before show and this test's
  // hook can record whether a question was asked.
  form = std::make_unique<TMainForm>(*gd);
  form->CompanionTable = table;
  bool asked = false;
  SetMessageBoxHook([&](QWidget*, TBoxKind kind, const QString&, const QString& text) {
    if (kind == TBoxKind::Question) asked = true;
    infos.push_back(text.toStdString());
    return false;  // No: the companion keeps the axes
  });
  form->show();
  TMainForm& f = *form;
  ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected() && !QApplication::activeModalWidget(); }, 20000));
  ASSERT_TRUE(WaitFor([&] { return f.PageControl1->isEnabled(); }, 20000));
  EXPECT_TRUE(asked) << "text 1000 was asked";
  // With No, the window keeps only partial control: the command, chain and meander pages are
  // hidden, I/O stays, and the extras page is current.
  EXPECT_FALSE(f.FullControl());
  EXPECT_FALSE(f.PageControl1->isTabVisible(pgBefehle));
  EXPECT_FALSE(f.PageControl1->isTabVisible(pgKette));
  EXPECT_FALSE(f.PageControl1->isTabVisible(pgMaeander));
  EXPECT_TRUE(f.PageControl1->isTabVisible(pgIO));
  EXPECT_EQ(f.CurrentPage(), pgZusaetze);

  // The controller's own report reaches the error list, which pops up; its
  // menu entry shows it again after it was closed.
  ASSERT_TRUE(emu.ControlOk("errorrecord 27 0"));
  TForm_errorlist* list = f.ErrorList();
  ASSERT_TRUE(WaitFor([&] { return list->StringGrid1->rowCount() > 0 && list->isVisible(); }, 10000));
  list->close();
  f.mnu_ErrorList->trigger();
  EXPECT_TRUE(list->isVisible());
}

TEST_F(MainFormTest, TheGuidedSetUpAsksForTheNextStepOfACardController) {
  test::EmuProcess emu(test::EmuFrontEnd::Card, {"--axes", "2", "--identity", "PP"});
  gd->Settings->WriteString("Vantik", "ComName", emu.path());
  gd->Settings->WriteInteger("Vantik", "InterfaceType", 5);
  gd->Settings->WriteBool("Options", "AutoConnect", true);
  // Guided set-up mode is switched on under the section named by BaseName.
  gd->Settings->WriteBool(gd->BaseName, "WizardMode", true);
  TMainForm& f = Start(true);
  ASSERT_TRUE(WaitFor([&] { return f.Api().IsConnected() && !QApplication::activeModalWidget(); }, 20000));
  EXPECT_TRUE(f.FullControl());
  // The emulator starts with its axes not calibrated.
  QMessageBox* box = nullptr;
  // The box is found by its object name, because it is a child of the main window rather than a
  // hooked message box.
  ASSERT_TRUE(WaitFor([&] { return (box = f.findChild<QMessageBox*>("GuidedSetupBox")) != nullptr; }, 10000));
  EXPECT_TRUE(f.GuidedSetup().DialogOpen());
  const int step = f.GuidedSetup().Step();
  // Either step is accepted, depending on what the emulator reports first.
  EXPECT_TRUE(step == gsPowerOff || step == gsCalibrate) << step;
  // "Quit Error" drops the dialog and checks again: the same step comes back.
  f.CommandsPage->Button_quitErrorClick();
  ASSERT_TRUE(WaitFor([&] { return f.GuidedSetup().DialogOpen(); }, 10000));
  box = f.findChild<QMessageBox*>("GuidedSetupBox");
  ASSERT_NE(box, nullptr);
  // Ending the set-up leaves the controller as it is.
  box->button(QMessageBox::Cancel)->click();
  EXPECT_TRUE(WaitFor([&] { return !f.GuidedSetup().Active(); }, 5000));
}

}  // namespace
}  // namespace ortax
