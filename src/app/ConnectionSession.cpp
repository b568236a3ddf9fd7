#include "app/ConnectionSession.h"

#include <utility>

#include "app/ConnectChoice.h"
#include "app/ConnectionText.h"
#include "app/KeepAliveThread.h"
#include "link/VantikGer.h"
#include "settings/MyIniFile.h"

namespace ortax {

TConnectionSession::TConnectionSession(TVantikGer& api, TConnectionListener& listener, TSessionConfig config)
    : api_(api),
      listener_(listener),
      config_(std::move(config)),
      shared_(std::make_shared<TShared>()),
      ethernetFullControl_(config_.EthernetFullControl) {
  shared_->Listener = &listener_;
}

TConnectionSession::~TConnectionSession() {
  {
    // A callback that is handing on a request right now finishes first;
    // later ones find no listener.
    std::lock_guard<std::mutex> g(shared_->Lock);
    shared_->Listener = nullptr;
  }
  api_.SetErrorCallback(nullptr);
  StopKeepAlive();
}

void TConnectionSession::OnCommandError(const std::shared_ptr<TShared>& shared, int32_t result) {
  std::lock_guard<std::mutex> g(shared->Lock);
  if (!shared->Listener) return;
  // Current controllers refresh their power stages and joystick state
  // after every failed command; a failed read or write has the link
  // checked, so that a pulled cable or a controller switched off is
  // noticed.
  if (shared->CurrentGeneration) {
    shared->Listener->PostSessionRequest(TSessionRequest::RefreshPowerStage);
    shared->Listener->PostSessionRequest(TSessionRequest::RefreshJoyState);
  }
  if (result == kErrRead || result == kErrWrite) shared->Listener->PostSessionRequest(TSessionRequest::CheckLink);
}

TSessionStart TConnectionSession::Connected(const TConnectPars& pars) {
  TSessionStart start;
  std::string ignored;
  fullControl_ = pars.InterfaceType != kIfaceEthernet || ethernetFullControl_;
  if (pars.InterfaceType == kIfaceEthernet) {
    for (const std::string& line : EthernetControlCommands(ethernetFullControl_)) {
      api_.SendString(line, ignored, false, kControlTimeoutMs);
    }
  }
  current_ = IsCurrentGeneration(pars.ControllerType);
  start.CurrentGeneration = current_;
  {
    std::lock_guard<std::mutex> g(shared_->Lock);
    shared_->CurrentGeneration = current_;
  }
  api_.SetErrorCallback([shared = shared_](int32_t result) { OnCommandError(shared, result); });
  if (current_ && pars.InterfaceType == kIfacePPCard) {
    api_.SendString(kErrorChannelCommand, ignored, false, kControlTimeoutMs);
  }

  api_.GetSerialNr(start.SerialNr);
  api_.SendString(kIverCommand, start.IverAnswer, true, kIverTimeoutMs);
  const TFirmwareList list = LoadSupportedFirmwareVersions(SupportedFirmwareVersionsPath(config_.ProgramDir));
  if (list.Error.empty()) {
    start.Firmware = CheckFirmwareVersion(list.Lines, config_.ProgramVersion, start.IverAnswer);
  } else {
    start.FirmwareListError = list.Error;
  }
  start.ConnectionText = BuildConnectionText(pars, start.SerialNr, start.IverAnswer);
  return start;
}

bool TConnectionSession::StartKeepAlive() {
  const bool wanted =
      current_ && config_.Settings && config_.Settings->ReadBool(config_.SettingsSection, "FakeThread", false);
  std::lock_guard<std::mutex> g(keepAliveLock_);
  if (wanted && !keepAlive_) keepAlive_ = std::make_unique<TKeepAliveThread>(api_, config_.KeepAlivePeriodMs);
  return keepAlive_ != nullptr;
}

bool TConnectionSession::KeepAliveRunning() const {
  std::lock_guard<std::mutex> g(keepAliveLock_);
  return keepAlive_ != nullptr;
}

void TConnectionSession::StopKeepAlive() {
  std::unique_ptr<TKeepAliveThread> thread;
  {
    std::lock_guard<std::mutex> g(keepAliveLock_);
    thread = std::move(keepAlive_);
  }
  // Joined outside the lock: its last question may take a moment to fail.
  thread.reset();
}

bool TConnectionSession::CheckLink() {
  if (!api_.IsConnected()) return true;
  // A link that still carries a query is alive (the failure was a slow or
  // refused answer); one that fails to read or write again is gone.
  std::string reply;
  const int32_t r = api_.SendString(kLinkCheckCommand, reply, true, kLinkCheckTimeoutMs);
  if (r != kErrRead && r != kErrWrite) return true;
  ConnectionLost();
  return false;
}

void TConnectionSession::ConnectionLost() {
  if (api_.IsConnected()) api_.Disconnect();
  Ended();
  listener_.SessionLost();
}

void TConnectionSession::Ended() {
  api_.SetErrorCallback(nullptr);
  StopKeepAlive();
  current_ = false;
  fullControl_ = true;
  std::lock_guard<std::mutex> g(shared_->Lock);
  shared_->CurrentGeneration = false;
}

}  // namespace ortax
