// TVantikControl: the one object through which the program reaches a
// controller. Every command operation packs its arguments into a command
// record, hands it to the command thread, waits, copies the results back and
// returns the result code. The object owns the connection parameters, the
// controller configuration, the communication log and, while connected, the
// command thread.
//
// Windows and window messages are the application's business: it installs
// sinks for the protocol lines and the command-list lines, a notification
// callback (the design's message 5147) and a window show/hide callback, and
// calls TimerTick every 250 ms on its main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "models/ControlPars.h"
#include "transport/ThreadHandler.h"
#include "link/ErrorListFeed.h"
#include "link/VKLog.h"
#include "link/VantikGer.h"

namespace ortax {

class TVantikCommThread;

class TVantikControl : public TVantikGer {
 public:
  // Receives a batch of lines taken from the log, in order.
  using TLineSink = std::function<void(const std::vector<std::string>& lines)>;
  // Which window the connection wants shown or hidden.
  enum class TWindow { Prot, CmdList };
  using TShowWindowProc = std::function<void(TWindow window, bool show)>;

  TVantikControl();
  ~TVantikControl() override;
  TVantikControl(const TVantikControl&) = delete;
  TVantikControl& operator=(const TVantikControl&) = delete;

  // ---- command operations ----
#define ORTAX_DECLARE_OVERRIDE(shape, name, number) int32_t name(ORTAX_PARAMS_##shape) override;
  ORTAX_VANTIK_COMMANDS(ORTAX_DECLARE_OVERRIDE)
#undef ORTAX_DECLARE_OVERRIDE

  // ---- operations without a command record ----
  std::string GetDimensionUnit(int32_t axis) override;
  int32_t GetAxisCount() override;
  void SetAxisCount(int32_t n) override;
  bool IsConnected() override;
  void GetConnectPars(TConnectPars& pars) override;
  void SetConnectPars(const TConnectPars& pars) override;
  void GetControlPars(TControlPars& pars) override;
  void SetControlPars(const TControlPars& pars) override;
  void GetCalibPars(TCalibPars& pars) override;
  void SetCalibPars(const TCalibPars& pars) override;
  TIfaceMessageProc GetMessageProc() override;
  void SetMessageProc(TIfaceMessageProc proc) override;
  void* GetMessageData() override;
  void SetMessageData(void* data) override;
  void SetMessageCallbackEx(TIfaceMessageProc proc, void* userData) override;
  void SetMessageCallback(TIfaceMessageProc proc) override;
  int32_t SetProtPath(const std::string& folder) override;
  // While a connection is being made (ConnectSimple running on another
  // thread or waiting in the main thread's message pump), SetAbortFlag,
  // Disconnect and CancelConnect end the attempt at once (result 4009).
  int32_t ConnectSimple() override;
  void CancelConnect();
  int32_t Connect(TConnectPars& pars) override;
  int32_t Disconnect() override;
  int32_t DisconnectEx() override;
  int32_t SaveSettings(const std::string& fileName) override;
  int32_t SaveSettings(const std::u16string& fileName) override;
  int32_t LoadSettings(const std::string& fileName) override;
  int32_t SetAbortFlag() override;
  int32_t SendInitCommands() override;
  int32_t ApplyControlPars(int32_t mode) override;
  int32_t SetShowProt(bool on) override;
  int32_t SetShowCmdList(bool on) override;
  int32_t EnableErrorCallback(bool on) override;
  void SetErrorCallback(TErrorCallback callback) override;
  void SetNotifyCallback(TNotifyProc proc) override;
  void SetProcessMessagesProc(TProcessMessagesProc proc) override;
  void SetProcessMessagesNothing() override;
  int32_t EnableLogFile(bool on) override;
  int32_t EnableLogFileEx(bool on, const std::string& fileName) override;
  int32_t SetLanguage(const std::string& language) override;
  int32_t GetDLLVersionStr(std::string& version) override;
  int32_t FormatErrorChannel(const std::string& record, std::string& text) override;
  // Asks the protocol window procedure (set by the application); 4003 when
  // none is set or it fails.
  int32_t GetProtWindowHandle(TWindowHandle& handle) override;
  void SetOsziCallback(TOsziProc proc) override;

  // ---- application wiring ----
  // The timer tick (every 250 ms, main thread): pending protocol lines to
  // the protocol sink, command-list lines to the command-list sink, the last
  // error text to the notification callback. Does nothing while the timer
  // is off (not connected) unless `always`.
  void TimerTick(bool always = false);
  bool TimerEnabled() const { return timerEnabled_.load(); }
  void SetProtLineSink(TLineSink sink);
  void SetCmdListSink(TLineSink sink);
  void SetShowWindowProc(TShowWindowProc proc);
  // Any thread: the protocol window loads its settings and gives its
  // handle; false when it cannot.
  using TProtWindowProc = std::function<bool(TWindowHandle& handle)>;
  void SetProtWindowProc(TProtWindowProc proc);
  // The thread whose calls pump messages while they wait (default: the
  // thread that created this object).
  void SetMainThreadId(std::thread::id id);
  // The line filter installed in the log: raw error-channel lines ("head",
  // TAB, record) to protocol lines; returns the first non-zero result.
  int32_t FilterErrorChannel(const std::vector<std::string>& input, std::vector<std::string>& output);

  TVKLog& Log() { return *log_; }
  TThList& Threads() { return threads_; }
  int32_t Instance() const { return instance_; }
  // Days; PC time minus controller time (the "PP" card only), measured at
  // connect with "?rtime". PC time counts local wall-clock days since
  // 1970-01-01, the date base in which FormatErrorChannel shows the
  // controller's time stamps.
  double TimeOffset() const { return timeOffset_.load(); }
  // Any thread: the transport lost its device (the card stopped). The next
  // timer tick hands WM_CONNECTIONLOST (1438) to the notification callback.
  void ReportConnectionLost();

  // ---- data the controller sends unasked (called by the transport's
  // receiving thread through the command thread's hooks) ----
  // Oscilloscope data to the receiver set with SetOsziCallback.
  void DeliverOszi(int32_t code, const std::string& text);
  // A message of the controller (codes of TTransportHooks::ControllerMessage):
  // a status connection message (7) or a card report (4) becomes a protocol
  // line and a message of the error list ("ChannelId: 4 SubId: " + text for
  // a report); card error records (2) go to the error list (the protocol
  // gets them through the error channel, as before).
  void DeliverControllerMessage(int32_t code, const std::string& text);
  // What the error list takes over; lives as long as this object.
  TErrorListFeed& ErrorListFeed() { return errorListFeed_; }

 private:
  TCmdRecord NewRecord(int32_t cmd, const char* name, TCmdShape shape) const;
  int32_t RunCommand(TCmdRecord& rec);
  std::shared_ptr<TVantikCommThread> CommThread() const;
  bool CalibRMIfRequired() const;
  double CeilingSingleAxis(int32_t cmd, int32_t axis, double value);
  void AfterCalibrate();
  void ShowWindow(TWindow window, bool show);
  void EndThread(bool fast);

  TThList threads_;  // first in, last out: every thread started for this object
  const int32_t instance_;
  std::unique_ptr<TVKLog> log_;
  std::atomic<bool> timerEnabled_{false};
  std::atomic<bool> errorCallbackEnabled_{false};

  mutable std::mutex cbLock_;
  TErrorCallback errorCallback_;
  TNotifyProc notify_;
  TLineSink protSink_;
  TLineSink cmdSink_;
  TShowWindowProc showWindow_;
  TProtWindowProc protWindow_;

  mutable std::mutex threadLock_;
  std::shared_ptr<TVantikCommThread> commThread_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> connecting_{false};
  std::atomic<bool> cancelConnect_{false};
  std::atomic<int32_t> axisCount_{0};
  std::atomic<std::thread::id> mainThread_;

  mutable std::mutex parsLock_;
  TConnectPars connectPars_;
  TControlPars controlPars_{};
  TCalibPars calibPars_{};
  bool calibRMIfRequired_ = false;
  bool protfile_ = false;
  std::vector<std::string> initCommands_;
  std::string protPath_;

  std::atomic<double> timeOffset_{0.0};
  std::atomic<bool> connectionLost_{false};
  std::atomic<void*> messageData_{nullptr};
  std::atomic<TIfaceMessageProc> messageProc_{nullptr};

  mutable std::mutex osziLock_;
  TOsziProc oszi_;
  TErrorListFeed errorListFeed_;
};

}  // namespace ortax
