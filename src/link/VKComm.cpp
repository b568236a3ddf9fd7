/*
 * Implements TVantikControl, which connects to a controller through a command thread and runs API
 * commands on it. ConnectSimple builds a TVantikCommThread from the connect parameters. On success
 * it publishes the thread under threadLock_ and sets connected_. RunCommand, the abort and the
 * window setters fetch that thread through CommThread() and report kErrNotConnected when there is
 * none. Parameter records share parsLock_, and application callbacks share cbLock_ and are copied
 * out before being called. TimerTick hands the log's queued lines to the sinks, and error-channel
 * records are turned into display lines by FormatErrorChannel and FilterErrorChannel.
 */
#include "link/VKComm.h"

#include "transport/TransportFactory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <typeinfo>

#include <unistd.h>

#include "OrtaxVersion.h"
#include "link/VKThread.h"
#include "transport/if_PP.h"
#include "link/VantikConfig.h"
#include "settings/Numbers.h"


namespace ortax {

namespace {

// Now as local wall-clock days since 1970-01-01.
double LocalNowDays() {
  const auto now = std::chrono::system_clock::now();
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  // tm_gmtoff is in seconds, hence the factor of 1000. At UTC+2 it adds 7200000 ms before the sum
  // is divided by the 86400000 ms of a day, so whole days turn over at local midnight.
  return (static_cast<double>(ms) + static_cast<double>(local.tm_gmtoff) * 1000.0) / 86400000.0;
}

// A run time "h:nn:ss[.zzz]" (hours any number of digits, as a controller
// that runs for days reports it; a trailing CR or blanks allowed) in days.
bool ParseRunTime(std::string text, double& days) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  // Trailing bytes up to the blank are cut above, but at the front only spaces are skipped.
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  text.erase(0, start);
  long long h = 0, m = 0, s = 0, ms = 0;
  size_t pos = 0;
  // Reads at most maxDigits digits at pos and advances pos. It returns false when no digit is
  // there, so an empty field fails the parse.
  auto number = [&](long long& v, size_t maxDigits) {
    size_t n = 0;
    v = 0;
    while (pos < text.size() && n < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
      v = v * 10 + (text[pos] - '0');
      ++pos;
      ++n;
    }
    return n > 0;
  };
  // Hours take up to 9 digits. Minutes and seconds take 1 or 2 digits each, at most 59, so
  // "12:3:4" passes as 12 h 3 min 4 s.
  if (!number(h, 9) || pos >= text.size() || text[pos++] != ':') return false;
  if (!number(m, 2) || m > 59 || pos >= text.size() || text[pos++] != ':') return false;
  if (!number(s, 2) || s > 59) return false;
  // An optional fraction after "." or "," has 1 to 3 digits and is scaled to milliseconds: ".5"
  // becomes 500 and ".05" becomes 50. Anything left after it fails the parse.
  if (pos < text.size()) {
    if (text[pos] != '.' && text[pos] != ',') return false;
    ++pos;
    const size_t from = pos;
    if (!number(ms, 3)) return false;
    for (size_t k = pos - from; k < 3; ++k) ms *= 10;
    if (pos != text.size()) return false;
  }
  // Example: "12:03:04.5" gives (43200 + 180 + 4 + 0.5) / 86400 ≈ 0.50213 days.
  days = (static_cast<double>(h) * 3600.0 + static_cast<double>(m) * 60.0 + static_cast<double>(s) +
          static_cast<double>(ms) / 1000.0) / 86400.0;
  return true;
}

}  // namespace

namespace {
// Numbers each control from 1 upward, and the number is handed to the control's log.
std::atomic<int32_t> g_instanceCounter{0};
}  // namespace

// Records the creating thread as the main thread. It routes the log's line filter through
// FilterErrorChannel, so error-channel lines get display text. It then sets the language and loads
// settings; LoadSettings sets connectPars_.Size again after overwriting the record.
TVantikControl::TVantikControl()
    : instance_(++g_instanceCounter), log_(std::make_unique<TVKLog>(instance_)) {
  mainThread_.store(std::this_thread::get_id());
  log_->LineFilter = [this](const std::vector<std::string>& in, std::vector<std::string>& out) {
    FilterErrorChannel(in, out);
  };
  connectPars_.Size = kConnectParsSize;
  SetLanguage("ENG");
  LoadSettings("");
}

// The command thread is ended with the full wait first. threads_ then names each helper thread
// that still runs, and each one is logged as an error.
TVantikControl::~TVantikControl() {
  EndThread(false);
  connected_.store(false);
  const auto left = threads_.KillAll();
  for (const auto& name : left) log_->AddError(log_->Text(2) + " thread still running: " + name);
}

// ---------------------------------------------------------------------------
// running a command

TCmdRecord TVantikControl::NewRecord(int32_t cmd, const char* name, TCmdShape shape) const {
  TCmdRecord r;  // zero-filled, all axis flags 1
  r.Size = kCmdRecordSize;
  r.Cmd = cmd;
  r.Name = name;
  r.Shape = shape;
  return r;
}

std::shared_ptr<TVantikCommThread> TVantikControl::CommThread() const {
  std::lock_guard<std::mutex> lock(threadLock_);
  return commThread_;
}

// Returns 0 on success. Every failure, including a non-finite input or a thrown exception, reaches
// the error callback when that is enabled.
int32_t TVantikControl::RunCommand(TCmdRecord& rec) {
  int32_t res = 0;
  try {
    // connected_ is checked before CommThread(), so a thread object that is still held while
    // connected_ is false is not used.
    auto thread = connected_.load() ? CommThread() : nullptr;
    // A position, speed or distance that is not a finite number never goes
    // out: the controller would read the text as something else or wait
    // for the rest of the line. Output records start zero-filled, so only
    // callers' inputs can trip this.
    const bool finite = std::all_of(rec.Vec.begin(), rec.Vec.end(),
                                    [](double v) { return std::isfinite(v); });
    if (!finite) {
      res = kErrException;
      // When the record carries no name, CommandName(rec.Cmd) supplies the name for the log line.
      const char* name = rec.Name ? rec.Name : CommandName(rec.Cmd);
      log_->AddError(log_->Text(2) + " " + name + ": " + kNotFiniteText);
    } else if (thread) {
      // Stamps the caller's thread number into the record before Execute, and the result is read
      // back from rec.Result afterwards.
      rec.CallerThreadId = CurrentThreadNumber();
      thread->Execute(rec);
      res = rec.Result;
    } else {
      // There is no published thread, or connected_ is false.
      res = kErrNotConnected;
      log_->AddError(log_->Text(4));
    }
  } catch (const std::exception& e) {
    res = kErrException;
    LogException(*log_, e);
  } catch (...) {
    res = kErrException;
    log_->AddError(log_->Text(2) + " unknown exception ()");
  }
  // The callback is copied under cbLock_ and run outside it, so it can call back into this object.
  // An exception it throws is swallowed and does not change res.
  if (res != 0 && errorCallbackEnabled_.load()) {
    TErrorCallback callback;
    {
      std::lock_guard<std::mutex> lock(cbLock_);
      callback = errorCallback_;
    }
    if (callback) {
      try {
        callback(res);
      } catch (...) {
      }
    }
  }
  return res;
}

bool TVantikControl::CalibRMIfRequired() const {
  std::lock_guard<std::mutex> lock(parsLock_);
  return calibRMIfRequired_;
}

double TVantikControl::CeilingSingleAxis(int32_t cmd, int32_t axis, double value) {
  std::lock_guard<std::mutex> lock(parsLock_);
  // Only commands 31 and 32 are capped. The limit for 31 depends on the controller type and the
  // limit for 32 on the interface type, both read under parsLock_. Any other command returns value
  // unchanged.
  if (cmd == 31) return LimitVelSingleAxis(controlPars_, connectPars_.ControllerType, axis, value);
  if (cmd == 32) return LimitAccelSingleAxis(controlPars_, connectPars_.InterfaceType, axis, value);
  return value;
}

void TVantikControl::AfterCalibrate() {
  TControlPars pars{};
  GetControlPars(pars);
  ResendAfterCalibration(*this, pars);
}

// ---------------------------------------------------------------------------
// connection

void TVantikControl::ShowWindow(TWindow window, bool show) {
  TShowWindowProc proc;
  {
    std::lock_guard<std::mutex> lock(cbLock_);
    proc = showWindow_;
  }
  if (proc) proc(window, show);
}

// Only sets a flag; the next TimerTick turns it into a kWmConnectionLost notification on the
// timer's thread.
void TVantikControl::ReportConnectionLost() { connectionLost_.store(true); }

int32_t TVantikControl::ConnectSimple() {
  // A new connection first tears down the old one.
  if (connected_.load()) Disconnect();
  connectionLost_.store(false);
  TConnectPars pars;
  GetConnectPars(pars);
  ShowWindow(TWindow::Prot, pars.ShowProt != 0);
  ShowWindow(TWindow::CmdList, pars.ShowCmdList != 0);
  // Turns on TimerTick's periodic delivery of log lines and messages.
  timerEnabled_.store(true);

  cancelConnect_.store(false);
  // connecting_ is true only while the thread object is being built, so CancelConnect and
  // SetAbortFlag can raise cancelConnect_ during that time. The outcome is read from pars.Result
  // afterwards.
  connecting_.store(true);
  auto thread =
      std::make_shared<TVantikCommThread>(pars, log_.get(), this, &threads_, mainThread_.load(), &cancelConnect_);
  connecting_.store(false);
  {
    std::lock_guard<std::mutex> lock(parsLock_);
    // The parameters as the attempt left them are stored whether or not it succeeded, so
    // GetConnectPars also shows a failure's Result.
    connectPars_ = pars;
  }
  // A failed attempt stops and joins its thread, and the thread is never published through
  // commThread_.
  if (pars.Result != 0) {
    thread->Stop();
    thread->WaitForEnd();
    return pars.Result;
  }
  {
    std::lock_guard<std::mutex> lock(threadLock_);
    commThread_ = thread;
  }
  connected_.store(true);
  // A message callback set before connecting is handed to the new thread.
  if (messageProc_.load() || messageData_.load())
    thread->SetMessageCallback(messageData_.load(), messageProc_.load());
  SetAxisCount(pars.AxisCount);
  if (pars.InterfaceType == kIfacePPCard) {
    // The card's run time is the time base of its error records.
    std::string reply;
    double runDays = 0.0;
    // Offset example: a local time of 20000.75 days and a run time of 0.5 days give an offset of
    // 20000.25, so a card time plus the offset lands on local wall-clock time. When the query or
    // the parse fails, the offset is left as it was.
    if (SendString("?rtime\r", reply, true, 1000) == 0 && ParseRunTime(reply, runDays)) {
      timeOffset_.store(LocalNowDays() - runDays);
    } else {
      log_->AddLine("?rtime: no run time in \"" + reply + "\", the card's error times stay unshifted");
    }
  }
  return 0;
}

int32_t TVantikControl::Connect(TConnectPars& pars) {
  // A record of another size is rejected before anything is copied into the control.
  if (pars.Size != kConnectParsSize) {
    pars.Result = kErrRecordSize;
    return kErrRecordSize;
  }
  SetConnectPars(pars);
  const int32_t res = ConnectSimple();
  // The resulting parameters, including Result, are copied back to the caller.
  GetConnectPars(pars);
  return res;
}

void TVantikControl::EndThread(bool fast) {
  std::shared_ptr<TVantikCommThread> thread;
  {
    std::lock_guard<std::mutex> lock(threadLock_);
    // The pointer is moved out under the lock first, so from here on CommThread() returns null to
    // every other caller.
    thread = std::move(commThread_);
  }
  connected_.store(false);
  if (!thread) return;
  thread->Stop();
  // Every wait the worker can be in has been woken: it ends soon. The main
  // thread keeps its messages flowing meanwhile instead of blocking in the
  // join (for up to a second with `fast`, else until the worker has ended).
  if (std::this_thread::get_id() == mainThread_.load()) {
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    // The loop polls every 2 ms. The told flag makes sure the over-time error is logged only once.
    while (!thread->WorkerEnded()) {
      const auto waited = std::chrono::steady_clock::now() - start;
      if (fast && waited >= std::chrono::milliseconds(1000)) break;
      if (!told && waited >= std::chrono::milliseconds(TVantikCommThread::kEndBoundMs)) {
        told = true;
        log_->AddError(log_->Text(2) + " command thread did not end within " +
                       std::to_string(TVantikCommThread::kEndBoundMs) + " ms; waiting for it");
      }
      CallProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Joined, never killed.
  thread->WaitForEnd(fast ? 0 : TVantikCommThread::kEndBoundMs);
}

void TVantikControl::CancelConnect() {
  // Only has an effect during an attempt; ConnectSimple clears the flag before each new attempt.
  if (connecting_.load()) cancelConnect_.store(true);
}

// Full teardown: cancels a running attempt, joins the thread, clears the time offset and stops
// TimerTick's delivery. It also hides the command list and reports helper threads that still run.
// DisconnectEx below only does the fast join and clears the offset.
int32_t TVantikControl::Disconnect() {
  CancelConnect();
  EndThread(false);
  timeOffset_.store(0.0);
  timerEnabled_.store(false);
  ShowWindow(TWindow::CmdList, false);
  const auto left = threads_.KillAll();
  for (const auto& name : left) log_->AddError(log_->Text(2) + " thread still running: " + name);
  return 0;
}

int32_t TVantikControl::DisconnectEx() {
  EndThread(true);
  timeOffset_.store(0.0);
  return 0;
}

int32_t TVantikControl::SetAbortFlag() {
  // While connecting, the abort ends the connection attempt.
  if (connecting_.load()) {
    CancelConnect();
    return 0;
  }
  auto thread = connected_.load() ? CommThread() : nullptr;
  // Outside an attempt, the abort needs a published thread.
  if (!thread) return kErrNotConnected;
  thread->SetAbortFlag();
  return 0;
}

// ---------------------------------------------------------------------------
// records and settings

std::string TVantikControl::GetDimensionUnit(int32_t axis) {
  // Axes are numbered 1..4, and dim picks one of six unit texts; for example, dim 2 gives "[mm]".
  // An axis or dimension out of range gives an empty string.
  if (axis < 1 || axis > 4) return {};
  uint8_t dim;
  {
    std::lock_guard<std::mutex> lock(parsLock_);
    dim = controlPars_.Axis[axis - 1].Dimension;
  }
  static const char* const kUnits[] = {"Ink", "\xC2\xB5m", "mm", "\xC2\xB0", "U", "nm"};
  if (dim > 5) return {};
  return std::string("[") + kUnits[dim] + "]";
}

int32_t TVantikControl::GetAxisCount() { return axisCount_.load(); }

void TVantikControl::SetAxisCount(int32_t n) {
  axisCount_.store(n);
  auto thread = connected_.load() ? CommThread() : nullptr;
  if (thread) thread->SetAxisCount(n);
}

bool TVantikControl::IsConnected() { return connected_.load(); }

void TVantikControl::GetConnectPars(TConnectPars& pars) {
  std::lock_guard<std::mutex> lock(parsLock_);
  pars = connectPars_;
}

void TVantikControl::SetConnectPars(const TConnectPars& pars) {
  // A record of the wrong size is ignored without a result. ComName is cut to 32 characters.
  if (pars.Size != kConnectParsSize) return;
  std::lock_guard<std::mutex> lock(parsLock_);
  connectPars_ = pars;
  if (connectPars_.ComName.size() > 32) connectPars_.ComName.resize(32);
}

void TVantikControl::GetControlPars(TControlPars& pars) {
  std::lock_guard<std::mutex> lock(parsLock_);
  pars = controlPars_;
}

void TVantikControl::SetControlPars(const TControlPars& pars) {
  // Records that fail ControlParsSizeValid are ignored.
  if (!ControlParsSizeValid(pars)) return;
  std::lock_guard<std::mutex> lock(parsLock_);
  controlPars_ = pars;
}

void TVantikControl::GetCalibPars(TCalibPars& pars) {
  std::lock_guard<std::mutex> lock(parsLock_);
  pars = calibPars_;
}

void TVantikControl::SetCalibPars(const TCalibPars& pars) {
  if (!CalibParsSizeValid(pars)) return;
  std::lock_guard<std::mutex> lock(parsLock_);
  calibPars_ = pars;
}

int32_t TVantikControl::LoadSettings(const std::string& fileName) {
  TVantikSettings s;
  std::string error;
  // Errors met while reading are logged line by line. The values in s are applied even when ok is
  // false, and the call then returns kErrException.
  const bool ok = ortax::LoadSettings(fileName, s, &error,
                                      [this](const std::string& line) { log_->AddError(line); });
  std::lock_guard<std::mutex> lock(parsLock_);
  ToConnectPars(s.Connect, connectPars_);
  connectPars_.Size = kConnectParsSize;
  controlPars_ = s.ControlPars;
  calibPars_ = s.CalibPars;
  calibRMIfRequired_ = s.CalibRMIfRequired;
  protfile_ = s.Protfile;
  initCommands_ = s.InitCommands;
  return ok ? 0 : kErrException;
}

namespace {
TVantikSettings CollectSettings(const TConnectPars& cp, const TControlPars& ctl, const TCalibPars& cal,
                                bool calibRM, bool protfile, const std::vector<std::string>& init) {
  TVantikSettings s;
  s.Connect = FromConnectPars(cp);
  s.ControlPars = ctl;
  s.CalibPars = cal;
  s.CalibRMIfRequired = calibRM;
  s.Protfile = protfile;
  s.InitCommands = init;
  return s;
}
}  // namespace

int32_t TVantikControl::SaveSettings(const std::string& fileName) {
  TVantikSettings s;
  {
    // The settings are snapshotted under parsLock_, so the file write runs outside the lock.
    std::lock_guard<std::mutex> lock(parsLock_);
    s = CollectSettings(connectPars_, controlPars_, calibPars_, calibRMIfRequired_, protfile_, initCommands_);
  }
  std::string error;
  if (ortax::SaveSettings(fileName, s, &error)) return 0;
  log_->AddError(log_->Text(2) + " " + error);
  return kErrException;
}

int32_t TVantikControl::SaveSettings(const std::u16string& fileName) {
  TVantikSettings s;
  {
    std::lock_guard<std::mutex> lock(parsLock_);
    s = CollectSettings(connectPars_, controlPars_, calibPars_, calibRMIfRequired_, protfile_, initCommands_);
  }
  std::string error;
  if (ortax::SaveSettings(fileName, s, &error)) return 0;
  log_->AddError(log_->Text(2) + " " + error);
  return kErrException;
}

int32_t TVantikControl::SendInitCommands() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(parsLock_);
    // The init lines are copied out under the lock, so no lock is held while they are sent.
    lines = initCommands_;
  }
  return ortax::SendInitCommands(*this, lines, [this](const std::string& line) { log_->AddError(line); });
}

int32_t TVantikControl::ApplyControlPars(int32_t mode) {
  TControlPars pars{};
  bool protfile;
  {
    std::lock_guard<std::mutex> lock(parsLock_);
    pars = controlPars_;
    protfile = protfile_;
  }
  // The protocol-file flag is passed on only when the log is not already writing a file.
  return ortax::ApplyControlPars(*this, mode, pars, protfile && !log_->FileLogging());
}

// ---------------------------------------------------------------------------
// callbacks, log, windows

TIfaceMessageProc TVantikControl::GetMessageProc() { return messageProc_.load(); }
void TVantikControl::SetMessageProc(TIfaceMessageProc proc) { messageProc_.store(proc); }
void* TVantikControl::GetMessageData() { return messageData_.load(); }
void TVantikControl::SetMessageData(void* data) { messageData_.store(data); }

// Stores both values. When connected, it also updates the running thread at once; otherwise
// ConnectSimple hands the values over on the next connect.
void TVantikControl::SetMessageCallbackEx(TIfaceMessageProc proc, void* userData) {
  messageProc_.store(proc);
  messageData_.store(userData);
  auto thread = connected_.load() ? CommThread() : nullptr;
  if (thread) thread->SetMessageCallback(userData, proc);
}

// This goes to SetGlobalIfaceMessageProc, not to this control's messageProc_ and messageData_.
void TVantikControl::SetMessageCallback(TIfaceMessageProc proc) { SetGlobalIfaceMessageProc(proc); }

int32_t TVantikControl::SetProtPath(const std::string& folder) {
  log_->SetLogDir(folder);
  std::lock_guard<std::mutex> lock(parsLock_);
  protPath_ = folder;
  return 0;
}

int32_t TVantikControl::SetShowProt(bool on) {
  // The window is shown or hidden even when not connected. Only the thread update needs a
  // connection.
  ShowWindow(TWindow::Prot, on);
  auto thread = connected_.load() ? CommThread() : nullptr;
  if (!thread) return kErrNotConnected;
  thread->SetShowProt(on);
  return 0;
}

int32_t TVantikControl::SetShowCmdList(bool on) {
  auto thread = connected_.load() ? CommThread() : nullptr;
  if (!thread) return kErrNotConnected;
  thread->SetShowCmdList(on);
  return 0;
}

int32_t TVantikControl::EnableErrorCallback(bool on) {
  errorCallbackEnabled_.store(on);
  return 0;
}

void TVantikControl::SetErrorCallback(TErrorCallback callback) {
  std::lock_guard<std::mutex> lock(cbLock_);
  errorCallback_ = std::move(callback);
}

void TVantikControl::SetNotifyCallback(TNotifyProc proc) {
  std::lock_guard<std::mutex> lock(cbLock_);
  notify_ = std::move(proc);
}

void TVantikControl::SetProcessMessagesProc(TProcessMessagesProc proc) {
  ortax::SetProcessMessagesProc(std::move(proc));
}

void TVantikControl::SetProcessMessagesNothing() { ortax::SetProcessMessagesNothing(); }

int32_t TVantikControl::EnableLogFile(bool on) {
  log_->EnableLogFile(on);
  return 0;
}

int32_t TVantikControl::EnableLogFileEx(bool on, const std::string& fileName) {
  std::string name = fileName;
  // A relative name is made absolute from the current directory at this moment. If getcwd fails,
  // the name stays relative.
  if (on && !name.empty() && name[0] != '/') {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) name = std::string(buf) + "/" + name;
  }
  log_->EnableLogFileEx(on, name);
  return 0;
}

int32_t TVantikControl::SetLanguage(const std::string& language) {
  // Returns kErrException when the log rejects the language.
  return log_->SetLanguage(language) ? 0 : kErrException;
}

int32_t TVantikControl::GetDLLVersionStr(std::string& version) {
  const int* parts = kOrtaxVersionParts;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", parts[0], parts[1], parts[2], parts[3]);
  version = buf;
  log_->AddLine("VantikAPI Version = " + version);
  return 0;
}

void TVantikControl::SetProtLineSink(TLineSink sink) {
  std::lock_guard<std::mutex> lock(cbLock_);
  // Giving a sink makes the log keep protocol lines. TimerTick later resets this from whether
  // protSink_ is set.
  if (sink) log_->SetLinesKept(true);
  protSink_ = std::move(sink);
}

void TVantikControl::SetCmdListSink(TLineSink sink) {
  std::lock_guard<std::mutex> lock(cbLock_);
  cmdSink_ = std::move(sink);
}

void TVantikControl::SetShowWindowProc(TShowWindowProc proc) {
  std::lock_guard<std::mutex> lock(cbLock_);
  showWindow_ = std::move(proc);
}

void TVantikControl::SetProtWindowProc(TProtWindowProc proc) {
  std::lock_guard<std::mutex> lock(cbLock_);
  protWindow_ = std::move(proc);
}

int32_t TVantikControl::GetProtWindowHandle(TWindowHandle& handle) {
  // The handle is cleared first and again on failure, so a caller never gets a partial handle. A
  // missing procedure, a false return or a std::exception all give kErrException.
  handle = {};
  TProtWindowProc proc;
  {
    std::lock_guard<std::mutex> lock(cbLock_);
    proc = protWindow_;
  }
  bool ok = false;
  try {
    ok = proc && proc(handle);
  } catch (const std::exception& e) {
    log_->AddError(log_->Text(2) + " GetProtWindowHandle (" + e.what() + ")");
  }
  if (!ok) {
    handle = {};
    return kErrException;
  }
  return 0;
}

void TVantikControl::SetMainThreadId(std::thread::id id) {
  mainThread_.store(id);
  // Passed on to any published thread without the connected_ check the other setters use.
  auto thread = CommThread();
  if (thread) thread->SetMainThreadId(id);
}

void TVantikControl::TimerTick(bool always) {
  // always lets a caller flush pending lines and notifications even while the timer is disabled,
  // for example after Disconnect.
  if (!always && !timerEnabled_.load()) return;
  TLineSink prot, cmd;
  TNotifyProc notify;
  {
    std::lock_guard<std::mutex> lock(cbLock_);
    prot = protSink_;
    cmd = cmdSink_;
    notify = notify_;
  }
  // Lines without a window are dropped, as the design's windows would; until
  // a window takes them again they are not even kept (a log file still gets
  // them).
  auto protLines = log_->TakeProtLines();
  if (prot && !protLines.empty()) prot(protLines);
  {
    std::lock_guard<std::mutex> lock(cbLock_);
    // Read again under the lock, because the sink may have been set or cleared while lines were
    // being delivered.
    log_->SetLinesKept(static_cast<bool>(protSink_));
  }
  auto cmdLines = log_->TakeCmdLines();
  if (cmd && !cmdLines.empty()) cmd(cmdLines);
  const std::string last = log_->TakeLastError();
  if (notify && !last.empty()) notify(kNotifyMessage, last);
  // exchange clears the flag on every tick, so a loss is reported once; when no notify procedure
  // is set, that report is dropped.
  if (connectionLost_.exchange(false) && notify) notify(kWmConnectionLost, std::string());
}

// ---------------------------------------------------------------------------
// unasked data of the controller

void TVantikControl::SetOsziCallback(TOsziProc proc) {
  std::lock_guard<std::mutex> guard(osziLock_);
  oszi_ = std::move(proc);
}

void TVantikControl::DeliverOszi(int32_t code, const std::string& text) {
  TOsziProc proc;
  {
    std::lock_guard<std::mutex> guard(osziLock_);
    // The oszi callback has its own lock, so delivery does not contend with users of cbLock_.
    proc = oszi_;
  }
  if (proc) proc(code, text);
}

void TVantikControl::DeliverControllerMessage(int32_t code, const std::string& text) {
  std::string_view t = text;
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n' || t.back() == ' ')) t.remove_suffix(1);
  // Card error records go only to the error list; the protocol gets them through the log's line
  // filter.
  if (code == kCardErrorChannel) {
    errorListFeed_.AddErrorRecords(t);
    return;
  }
  std::string line;
  if (code == kCardReportChannel) {
    // The report text is prefixed with the channel number, as "ChannelId: <kCardReportChannel>
    // SubId: <text>".
    line = "ChannelId: " + std::to_string(code) + " SubId: " + std::string(t);
  } else if (code == kControllerMessageCode) {
    line = std::string(t);
  } else {
    // Every other code is dropped.
    return;
  }
  errorListFeed_.AddMessage(line);
  // A status connection message with TABs is an error-channel record: the
  // error channel already puts it into the protocol.
  if (code == kControllerMessageCode && line.find('\t') != std::string::npos) return;
  if (log_->Wanted()) log_->AddLine(line);
}

// ---------------------------------------------------------------------------
// error channel

int32_t TVantikControl::FormatErrorChannel(const std::string& record, std::string& text) {
  text.clear();
  // Only the first line of the record is used.
  std::string line = record.substr(0, record.find_first_of("\r\n"));
  std::vector<std::string> fields;
  size_t start = 0;
  // Splits on TABs into at most 101 fields. Text after the last TAB is kept only when a TAB came
  // before it, so a line without any TAB yields no field and fails.
  while (fields.size() < 101) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string::npos) {
      if (start < line.size() && !fields.empty()) fields.push_back(line.substr(start));
      break;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  if (fields.empty()) return kErrException;
  // A single field arises only from one trailing TAB, as in "abc" followed by TAB, and the line is
  // shown as it stands.
  if (fields.size() == 1) {
    text = line;
    return 0;
  }
  int32_t type = 0;
  // Types other than 0 and 99 return 0 with an empty text.
  if (!TryParseInt32(fields[0], type)) return kErrException;  // the type must be a number
  if (type == 0) {
    auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
    // Fields that do not parse keep these defaults, and axis -1 leaves out the axis prefix.
    int32_t axis = -1, number = 0, seconds = 0, millis = 0;
    TryParseInt32(field(1), axis);
    TryParseInt32(field(2), number);
    TryParseInt32(field(3), seconds);
    std::string ms = field(4);
    while (!ms.empty() && static_cast<unsigned char>(ms.back()) <= ' ') ms.pop_back();
    while (!ms.empty() && static_cast<unsigned char>(ms.front()) <= ' ') ms.erase(0, 1);
    TryParseInt32(ms, millis);
    // The display text is "number TAB axis-and-error text TAB timestamp". Axis 0 maps to X and
    // axis 3 to A.
    text = field(2) + "\t";
    if (axis >= 0 && axis < 4)
      text += log_->Text(0) + " " + std::string(1, "XYZA"[axis]) + ": ";
    text += log_->Lookup("Errors", number, "") + " \t";
    // Seconds and milliseconds of the controller plus the offset (days).
    const double total = seconds + millis / 1000.0 + timeOffset_.load() * 86400.0;
    const std::time_t whole = static_cast<std::time_t>(total);
    // Adding 0.5 rounds to the nearest millisecond, and % 1000 turns 999.6 ms into 0 without
    // carrying into the seconds.
    const int msPart = static_cast<int>((total - static_cast<double>(whole)) * 1000.0 + 0.5) % 1000;
    std::tm tm{};
    // gmtime_r is used because the offset already moved the time to local wall-clock time.
    gmtime_r(&whole, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d  %02d:%02d:%02d:%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, msPart);
    text += buf;
  } else if (type == 99) {
    // Type 99 shows its second field as it stands.
    text = fields[1];
  }
  return 0;
}

// Each input line is "head TAB record" and gives exactly one output line, which is empty for
// record types other than 0 and 99. The first record that fails to format ends the call with its
// code, and earlier output lines stay in place.
int32_t TVantikControl::FilterErrorChannel(const std::vector<std::string>& input,
                                           std::vector<std::string>& output) {
  for (const std::string& raw : input) {
    const size_t tab = raw.find('\t');
    const std::string head = tab == std::string::npos ? raw : raw.substr(0, tab);
    const std::string record = tab == std::string::npos ? std::string() : raw.substr(tab + 1);
    std::string display;
    const int32_t res = FormatErrorChannel(record, display);
    if (res != 0) return res;
    const std::string typeText = record.substr(0, record.find('\t'));
    int32_t type = -1;
    TryParseInt32(typeText, type);
    if (type == 0) {
      // For type 0 the timestamp is left off. Only the number and the axis-and-error text before
      // the second TAB are shown, followed by the head in brackets.
      const size_t t1 = display.find('\t');
      std::string first = display.substr(0, t1);
      std::string second;
      if (t1 != std::string::npos) {
        const size_t t2 = display.find('\t', t1 + 1);
        second = display.substr(t1 + 1, t2 == std::string::npos ? std::string::npos : t2 - t1 - 1);
      }
      // Example: number 17 and head H give Text(5) ": 17 ", then the axis-and-error text, then
      // "(H)".
      output.push_back(log_->Text(5) + ": " + first + " " + second + "(" + head + ")");
    } else if (type == 99) {
      output.push_back(log_->Text(5) + ": " + display + "(" + head + ")");
    } else {
      output.push_back(std::string());
    }
  }
  return 0;
}

}  // namespace ortax
