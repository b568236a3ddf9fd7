// A stand-in for the main window as the pages see it: a real API object
// (connected by the test, to the emulator), the main window's settings in
// memory, and a record of everything the page asked of its host (status
// texts, suspended polling, reconnects, the page control's state).
//
// Handler bookkeeping behaves like the main window's: a busy handler is not
// entered twice, and `closing` refuses every new handler.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

#include "app/MainSettings.h"
#include "app/Passwords.h"
#include "app/ui/MainContext.h"
#include "link/VKComm.h"
#include "link/ApiTypes.h"
#include "settings/Language.h"
#include "settings/MyIniFile.h"
#include "support/TempDir.h"

namespace ortax::test {

class FakeMainContext : public TMainContext {
 public:
  FakeMainContext() = default;
  ~FakeMainContext() override {
    if (api.IsConnected()) api.Disconnect();
    if (pumping_) api.SetProcessMessagesProc(nullptr);
  }

  // While the main thread waits for the controller, window events go on
  // being handled, as in the program (timers, clicks during a wait). The
  // hook is process-wide: it is taken out again with this context.
  void PumpEventsWhileWaiting() {
    pumping_ = true;
    api.SetProcessMessagesProc([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
  }

  // Connects the API object to a serial device (the emulator's pty).
  int32_t ConnectSerial(const std::string& device) {
    TConnectPars p;
    api.GetConnectPars(p);
    p.InterfaceType = kIfaceSerial;
    p.ComName = device;
    p.BaudRate = 115200;
    p.Demo = 0;
    return api.Connect(p);
  }

  TVantikControl& Api() override { return api; }
  TMainSettings& MainSettings() override { return settings; }
  // Made on first use (hashing costs time), in a folder of its own, with
  // the cheapest hash.
  TPasswordStore& Passwords() override {
    if (!passwords) {
      passwordDir = std::make_unique<TempDir>();
      passwordIni = std::make_unique<TMyIniFile>(passwordDir->file("Ortax6.ini"));
      passwords = std::make_unique<TPasswordStore>(*passwordIni, THashLimits{1, 8192});
    }
    return *passwords;
  }

  void ShowStatus(const QString& text) override {
    status = text;
    statusTexts.append(text);
  }
  // Counts the refreshes and keeps the controller's status text apart from
  // the texts the page showed itself.
  void RefreshStatusAndPositions() override {
    ++refreshes;
    std::string text;
    if (api.IsConnected() && api.GetStatus(text) == 0) {
      while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
      controllerStatus = QString::fromStdString(text);
    }
  }
  QString Message(int number, const char* designed) override {
    const std::string text = TLanguage::HasInstance() ? TLanguage::Instance().GetMessage(number) : std::string();
    if (text.empty() || text == "???") return QString::fromUtf8(designed);
    return QString::fromStdString(text);
  }
  bool CheckSettingsPassword() override { return settingsPasswordOk; }

  void SuspendPosUpdate() override {
    ++suspended;
    ++suspendCalls;
  }
  void ResumePosUpdate() override {
    if (suspended > 0) --suspended;
  }

  bool CurrentGeneration() override {
    if (!api.IsConnected()) return false;
    TConnectPars cp;
    api.GetConnectPars(cp);
    return cp.ControllerType >= 8 && cp.ControllerType <= 10;
  }
  void SetPagesEnabled(bool on) override { pagesEnabled = on; }
  void Reconnect() override {
    ++reconnects;
    if (onReconnect) onReconnect();
  }

  bool EnterHandler(bool& busy) override {
    if (busy || closing) return false;
    busy = true;
    ++runningHandlers;
    return true;
  }
  void LeaveHandler(bool& busy) override {
    busy = false;
    --runningHandlers;
  }

  TVantikControl api;
  TMainSettings settings;
  std::unique_ptr<TempDir> passwordDir;
  std::unique_ptr<TMyIniFile> passwordIni;
  std::unique_ptr<TPasswordStore> passwords;

  QString status;            // the last text shown with ShowStatus
  QStringList statusTexts;   // every text shown, in order
  QString controllerStatus;  // read by the last RefreshStatusAndPositions
  int refreshes = 0;
  int suspended = 0;      // suspensions not yet resumed
  int suspendCalls = 0;   // every suspension
  int reconnects = 0;
  int runningHandlers = 0;
  bool pagesEnabled = true;
  bool settingsPasswordOk = true;
  bool closing = false;
  std::function<void()> onReconnect;

 private:
  bool pumping_ = false;
};

}  // namespace ortax::test
