// What happens around an open connection, without windows: the lines sent
// right after connecting (Ethernet control, the card's error channel), the
// error callback, the controller's serial number and firmware answer with
// the firmware check and the connection text, the keep-alive thread, the
// link check after a failed read or write, and the handling of a lost
// connection.
//
// The main window owns one session for its API object and is its listener.
// Every operation is called from the main thread. The API calls the error
// callback in whatever thread ran the failed command (the main thread, the
// keep-alive thread, a worker); the session then only hands a request to
// the listener, which queues it for the main thread. The state that the
// callback reads is guarded, and after the session is destroyed no
// callback reaches the listener.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/FirmwareCheck.h"
#include "link/ApiTypes.h"

namespace ortax {

class TKeepAliveThread;
class TMyIniFile;
class TVantikGer;

// What the session asks of the main window.
enum class TSessionRequest {
  RefreshPowerStage,  // a command failed on a current-generation controller
  RefreshJoyState,    // likewise
  CheckLink,          // a read or write failed: run CheckLink() on the main thread
};

class TConnectionListener {
 public:
  virtual ~TConnectionListener() = default;
  // From any thread, also while the session's lock is held: queue the
  // request for the main thread and return at once. Never call the API or
  // the session here, and never wait for the main thread.
  virtual void PostSessionRequest(TSessionRequest request) = 0;
  // Main thread: the connection was lost and is closed now (the API is
  // disconnected, the keep-alive thread has ended). The window shows it.
  virtual void SessionLost() = 0;
};

// Settings the session works with.
struct TSessionConfig {
  // The program folder (where the list of released firmware lies) and the
  // program's four-part version.
  std::string ProgramDir;
  std::string ProgramVersion;
  // The program's settings file and its section ("Ortax6") holding the
  // "FakeThread" key; without a file no keep-alive thread is started.
  TMyIniFile* Settings = nullptr;
  std::string SettingsSection = "Ortax6";
  int32_t KeepAlivePeriodMs = 120000;
  // Ethernet controllers: this program takes full control of the axes
  // (until SetEthernetFullControl decides for a connection).
  bool EthernetFullControl = true;
};

// What the window shows after connecting.
struct TSessionStart {
  bool CurrentGeneration = false;
  std::string SerialNr;
  std::string IverAnswer;  // the answer to "?iver"
  // The text under the joystick panel (BuildConnectionText).
  std::string ConnectionText;
  // The firmware check: the information boxes to show, in order, each
  // with the caption kVersionCheckCaption.
  TFirmwareCheckResult Firmware;
  // Why the list of released firmware could not be read (shown in the
  // status bar); empty when it was read or does not exist.
  std::string FirmwareListError;
};

class TConnectionSession {
 public:
  // Lines sent at connect and in the link check, and their time-outs.
  static constexpr const char* kErrorChannelCommand = "!errorchannel 2\r";
  static constexpr const char* kIverCommand = "?iver\r";
  static constexpr const char* kLinkCheckCommand = "?ver\r";
  static constexpr int32_t kControlTimeoutMs = 1000;
  static constexpr int32_t kIverTimeoutMs = 500;
  static constexpr int32_t kLinkCheckTimeoutMs = 1000;

  // `api` and `listener` must outlive the session.
  TConnectionSession(TVantikGer& api, TConnectionListener& listener, TSessionConfig config);
  // Stops the keep-alive thread and removes the error callback; waits
  // for a callback that is handing a request to the listener right now.
  ~TConnectionSession();
  TConnectionSession(const TConnectionSession&) = delete;
  TConnectionSession& operator=(const TConnectionSession&) = delete;

  // Right after a successful connection (`pars` read back from the API):
  // Ethernet control lines, the error callback, "!errorchannel 2" for
  // current controllers on the extended protocol, serial number, "?iver",
  // the firmware check and the connection text.
  TSessionStart Connected(const TConnectPars& pars);
  // Before Connected: whether this program takes full control of an
  // Ethernet controller (ChooseEthernetControl). Other links always have
  // full control.
  void SetEthernetFullControl(bool on) { ethernetFullControl_ = on; }
  // The open connection's control: false only for an Ethernet controller
  // left to another application.
  bool FullControl() const { return fullControl_; }
  // Starts the keep-alive thread when the controller is of the current
  // generation and "FakeThread" is set. True when one runs afterwards.
  bool StartKeepAlive();
  bool KeepAliveRunning() const;

  // The link check (main thread, after TSessionRequest::CheckLink): one
  // "?ver"; when it fails to read or write again, the connection is lost
  // (ConnectionLost). A link that answers, or refuses the question
  // otherwise, is alive. False when the connection was lost by it.
  bool CheckLink();
  // The connection is gone (the card transport's report, a failed link
  // check): disconnects when still connected, ends the session and tells
  // the listener.
  void ConnectionLost();
  // The connection was closed (by the dialog, a reconnect, closing the
  // window): the keep-alive thread ends and the error callback goes.
  // Nothing is sent to the controller.
  void Ended();

 private:
  // Guarded state that the error callback reads; shared with the callback,
  // which may still run when the session is gone.
  struct TShared {
    std::mutex Lock;
    TConnectionListener* Listener = nullptr;  // null once the session is destroyed
    bool CurrentGeneration = false;
  };
  static void OnCommandError(const std::shared_ptr<TShared>& shared, int32_t result);
  void StopKeepAlive();

  TVantikGer& api_;
  TConnectionListener& listener_;
  const TSessionConfig config_;
  std::shared_ptr<TShared> shared_;
  mutable std::mutex keepAliveLock_;
  std::unique_ptr<TKeepAliveThread> keepAlive_;
  bool current_ = false;  // main thread
  bool ethernetFullControl_ = true;
  bool fullControl_ = true;
};

}  // namespace ortax
