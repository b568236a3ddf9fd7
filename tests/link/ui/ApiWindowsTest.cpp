// The binder between the API object and its two windows: the windows shown
// and filled while talking to the controller emulator over a real
// pseudo-terminal, retitling on the API's language change (also from
// another thread), minimizing with the application, and a binder that is
// gone leaving no way into its windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <string>
#include <thread>

#include "link/VKComm.h"
#include "link/ui/ApiWindows.h"
#include "link/ui/CmdListFrm.h"
#include "link/ui/ProtU.h"
#include "platform/LocalSocket.h"
#include "platform/Paths.h"
#include "support/EmuProcess.h"

using namespace ortax;
using ortax::test::EmuProcess;
namespace fs = std::filesystem;

namespace {

int32_t ConnectTo(TVantikControl& api, const std::string& device, bool showProt, bool showCmdList) {
  TConnectPars p;
  api.GetConnectPars(p);
  p.InterfaceType = kIfaceSerial;
  p.ComName = device;
  p.BaudRate = 115200;
  p.Demo = 0;
  p.ShowProt = showProt ? -1 : 0;
  p.ShowCmdList = showCmdList ? -1 : 0;
  return api.Connect(p);
}

QString Caption(const char* text, const TVantikControl& api) {
  return QString::fromUtf8(text) + QString::asprintf(" - %d", static_cast<int>(api.Instance()));
}

}  // namespace

// ---------------------------------------------------------------------------
// against the emulator

class ApiWindowsEmu : public ::testing::Test {
 protected:
  ApiWindowsEmu() : emu({"--axes", "4", "--version", "Vers:VK4-TEST 2.10", "--det", "14336"}) {}
  ~ApiWindowsEmu() override { api.Disconnect(); }

  EmuProcess emu;
  TVantikControl api;
};

TEST_F(ApiWindowsEmu, ConnectShowsTheWindowsAndTheTickFillsThem) {
  TApiWindows windows(api);
  EXPECT_TRUE(windows.Timer()->isActive());
  EXPECT_EQ(windows.Timer()->interval(), 250);
  ASSERT_FALSE(windows.Prot()->isVisible());

  ASSERT_EQ(ConnectTo(api, emu.path(), true, true), 0);
  EXPECT_TRUE(windows.Prot()->isVisible());
  EXPECT_TRUE(windows.CmdList()->isVisible());
  ASSERT_EQ(api.SetPos({1, 2, 3, 4}), 0);
  TAxisVector pos{};
  ASSERT_EQ(api.GetPos(pos), 0);

  api.TimerTick();
  const QString prot = windows.Prot()->Lines().join('\n');
  EXPECT_TRUE(prot.contains("    Out ?pos\\r")) << prot.toStdString();
  EXPECT_TRUE(prot.contains("    In   1 2 3 4")) << prot.toStdString();
  EXPECT_TRUE(prot.contains("GetPos(=?, =?, =?, =?);")) << prot.toStdString();
  const QString cmds = windows.CmdList()->Lines().join('\n');
  EXPECT_TRUE(cmds.contains("GetPos(=1, =2, =3, =4);")) << cmds.toStdString();
  EXPECT_TRUE(cmds.contains("SetPos(1, 2, 3, 4);")) << cmds.toStdString();
  EXPECT_FALSE(cmds.contains("    Out ")) << "the command list holds the calls only";

  // Switching the command list off stops its lines; the protocol goes on.
  const int cmdCount = windows.CmdList()->LineCount();
  const int protCount = windows.Prot()->LineCount();
  ASSERT_EQ(api.SetShowCmdList(false), 0);
  ASSERT_EQ(api.GetPos(pos), 0);
  api.TimerTick();
  EXPECT_EQ(windows.CmdList()->LineCount(), cmdCount);
  EXPECT_GT(windows.Prot()->LineCount(), protCount);

  // At disconnect the command list goes, the protocol window stays.
  ASSERT_EQ(api.Disconnect(), 0);
  EXPECT_FALSE(windows.CmdList()->isVisible());
  EXPECT_TRUE(windows.Prot()->isVisible());
  ASSERT_EQ(api.SetShowProt(false), kErrNotConnected);
  EXPECT_FALSE(windows.Prot()->isVisible()) << "hidden also while not connected";
}

TEST_F(ApiWindowsEmu, WindowsSwitchedOffStayHiddenAndEmpty) {
  TApiWindows windows(api);
  ASSERT_EQ(ConnectTo(api, emu.path(), false, false), 0);
  EXPECT_FALSE(windows.Prot()->isVisible());
  EXPECT_FALSE(windows.CmdList()->isVisible());
  TAxisVector pos{};
  ASSERT_EQ(api.GetPos(pos), 0);
  api.TimerTick();
  EXPECT_EQ(windows.CmdList()->LineCount(), 0) << "no call lines while the list is off";
  EXPECT_TRUE(windows.Prot()->Lines().join('\n').contains("GetPos("))
      << "the protocol is filled even while hidden";
}

// ---------------------------------------------------------------------------
// language

TEST(ApiWindows, RetitledOnTheApisLanguageChange) {
  const std::string eng = platform::IncludeTrailingSeparator(platform::ProgramFolder()) + "Vantik4ENG.txt";
  ASSERT_TRUE(fs::exists(eng)) << "the API's English text file ships beside the program";

  TVantikControl api;  // starts in English
  TApiWindows windows(api);
  TProt& prot = *windows.Prot();
  TCmdListForm& cmd = *windows.CmdList();
  EXPECT_EQ(prot.windowTitle(), Caption("Vantik Log", api));
  EXPECT_EQ(cmd.windowTitle(), Caption("Vantik API command list", api));

  ASSERT_EQ(api.SetLanguage("DEU"), 0);
  EXPECT_EQ(prot.windowTitle(), Caption("Vantik Protokoll", api));
  EXPECT_EQ(prot.dlg_SaveProt->windowTitle(), "Vantik Protokolldatei speichern");
  EXPECT_EQ(cmd.windowTitle(), Caption("Vantik API Befehlsliste", api));
  EXPECT_EQ(cmd.btn_Clear->text(), "Alles l\u00f6schen");
  EXPECT_EQ(cmd.btn_InDateiSpeichern->text(), "In Datei speichern...");
  EXPECT_EQ(cmd.dlg_SaveProt->windowTitle(), "Vantik API Befehlsliste speichern");

  ASSERT_EQ(api.SetLanguage("ENG"), 0);
  EXPECT_EQ(prot.windowTitle(), Caption("Vantik Log", api));
  EXPECT_EQ(prot.dlg_SaveProt->windowTitle(), "Save Vantik log file");
  EXPECT_EQ(cmd.btn_Clear->text(), "Clear all");
  EXPECT_EQ(cmd.btn_InDateiSpeichern->text(), "Save to file...");
  EXPECT_EQ(cmd.dlg_SaveProt->windowTitle(), "Save Vantik API command list");

  // From another thread the change waits for the main thread.
  std::thread([&] { api.SetLanguage("FRA"); }).join();
  EXPECT_EQ(prot.windowTitle(), Caption("Vantik Log", api)) << "never touched from the other thread";
  QCoreApplication::processEvents();
  EXPECT_EQ(prot.windowTitle(), Caption("Journal Vantik", api));
  EXPECT_EQ(cmd.btn_Clear->text(), "Tout effacer");
}

// ---------------------------------------------------------------------------
// minimize and restore, operator's close

TEST(ApiWindows, MinimizeAndRestoreOnlyTheWindowsSwitchedOn) {
  TVantikControl api;
  TApiWindows windows(api);
  windows.ShowApiWindow(TVantikControl::TWindow::Prot, true);
  ASSERT_TRUE(windows.Prot()->isVisible());
  ASSERT_FALSE(windows.CmdList()->isVisible());

  windows.MinimizeAll();
  EXPECT_TRUE(windows.Prot()->isMinimized());
  windows.RestoreAll();
  EXPECT_FALSE(windows.Prot()->isMinimized());
  EXPECT_TRUE(windows.Prot()->isVisible());
  EXPECT_FALSE(windows.CmdList()->isVisible()) << "a window switched off stays hidden";

  // The operator closes the protocol window: it is off until shown again.
  windows.Prot()->close();
  EXPECT_FALSE(windows.SwitchedOn(TVantikControl::TWindow::Prot));
  windows.MinimizeAll();
  windows.RestoreAll();
  EXPECT_FALSE(windows.Prot()->isVisible());
}

// ---------------------------------------------------------------------------
// lifetime

TEST(ApiWindows, LinesFromAnotherThreadArriveInTheMainThread) {
  TVantikControl api;
  TApiWindows windows(api);
  api.Log().AddLine("from a worker");
  std::thread([&] { api.TimerTick(true); }).join();
  EXPECT_EQ(windows.Prot()->LineCount(), 0) << "not filled from the worker";
  QCoreApplication::processEvents();
  ASSERT_EQ(windows.Prot()->LineCount(), 1);
  EXPECT_TRUE(windows.Prot()->Lines().first().endsWith("from a worker"));
}

TEST(ApiWindows, NothingReachesTheWindowsOnceTheBinderIsGone) {
  TVantikControl api;
  {
    TApiWindows windows(api);
    // A tick of another thread queued a batch just before the binder goes.
    api.Log().AddLine("queued");
    api.Log().AddCmd("Queued();");
    std::thread([&] { api.TimerTick(true); }).join();
  }
  QCoreApplication::processEvents();  // the queued batch is dropped with the binder

  api.Log().AddLine("late");
  api.Log().AddCmd("Late();");
  api.TimerTick(true);
  EXPECT_EQ(api.SetShowProt(true), kErrNotConnected);
  std::thread([&] { api.TimerTick(true); }).join();
  EXPECT_EQ(api.SetLanguage("DEU"), 0);
  std::thread([&] { api.SetLanguage("ENG"); }).join();
  QCoreApplication::processEvents();

  // A new binder for the same API works as the first did.
  TApiWindows again(api);
  api.Log().AddLine("new");
  api.TimerTick(true);
  ASSERT_EQ(again.Prot()->LineCount(), 1);
  EXPECT_TRUE(again.Prot()->Lines().first().endsWith("new"));
}

// Another program reaches the protocol window by its handle: this process
// and a local socket that exists exactly as long as the window's binder.
TEST(ApiWindows, TheProtocolWindowsHandleNamesALiveSocketWhileTheWindowExists) {
  TVantikControl api;
  TWindowHandle handle;
  EXPECT_EQ(api.GetProtWindowHandle(handle), kErrException) << "no window yet";
  EXPECT_TRUE(handle.IsNull());
  std::string name;
  {
    TApiWindows windows(api);
    ASSERT_EQ(api.GetProtWindowHandle(handle), 0);
    EXPECT_EQ(handle.ProcessId, platform::CurrentProcessId());
    EXPECT_EQ(handle.SocketName, windows.ProtWindowHandle().SocketName);
    EXPECT_TRUE(platform::LocalSocketBound(handle.SocketName));
    EXPECT_FALSE(windows.Prot()->SettingsFileName().empty()) << "the window loaded its settings";
    // From another thread the same handle; the settings load on the main thread.
    TWindowHandle other;
    int32_t result = -1;
    std::thread([&] { result = api.GetProtWindowHandle(other); }).join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(other.SocketName, handle.SocketName);
    QCoreApplication::processEvents();
    name = handle.SocketName;
  }
  EXPECT_FALSE(platform::LocalSocketBound(name));
  EXPECT_EQ(api.GetProtWindowHandle(handle), kErrException);
  EXPECT_TRUE(handle.IsNull());
}
