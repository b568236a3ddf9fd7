/*
 * Keeps each C-library handle's state beside its API object and maps handle numbers to shared
 * sessions. Every failure passes through Failed, which stores a text under errorLock_ for
 * LastError. Connect and Disconnect bump connection_, and WithParams compares that count to decide
 * when to rebuild its handler, channel and parameter tool. Abort bumps aborts_, which the cancel
 * predicate of a parameter operation compares with the count taken when the operation started.
 * RunProgram holds programLock_ for the whole run and publishes the program under runningLock_, so
 * StopProgram on another thread can reach it; Close stops the program before it disconnects.
 */
#include "capi/CApiSession.h"

#include <thread>

#include "app/ParamTool.h"
#include "app/VkHandler.h"
#include "app/VkParamChannel.h"
#include "automation/ProgThread.h"
#include "config_tree/ControlSequences.h"
#include "config_tree/ParamChannel.h"
#include "link/ResultText.h"
#include "settings/TextCodec.h"

namespace ortax {

// The library's own codes get fixed texts here; every other code, including the API's, goes to
// ResultText, which may use the log when one is passed.
std::string CApiResultText(int32_t code, const TVKLog* log) {
  switch (code) {
    case kCApiBadHandle: return "invalid handle: null, freed, or not made by ortax_create";
    case kCApiTruncated: return "the text was cut to the size of the buffer";
    case kCApiArgument: return "invalid argument";
    case kCApiBusy: return "the handle is busy connecting, disconnecting or running a program";
    case kCApiParams: return "the parameter file or entry could not be used";
    case kCApiProgram: return "the program could not be run or failed";
    default: return ResultText(code, log);
  }
}

int32_t CopyTextOut(const std::string& text, char* buffer, size_t size) {
  if (!buffer || size == 0) return kCApiArgument;
  // Fits when the text is shorter than size: for example, 5 bytes into size 6 copies 5 and puts
  // the terminator at index 5.
  if (text.size() < size) {
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return 0;
  }
  // At most size-1 bytes are kept so the terminator still fits, and CutUtf8 may keep fewer so that
  // no multi-byte character is split.
  const std::string cut = CutUtf8(text, size - 1);
  cut.copy(buffer, cut.size());
  buffer[cut.size()] = '\0';
  return kCApiTruncated;
}

namespace {

// The program's texts and questions go to the caller's procedure; the
// last error box's text is kept as the run's error.
class TCApiProgHost : public TProgHost {
 public:
  // Holds only references, so the API and the procedure must outlive the host; RunProgram keeps
  // both alive until after Join.
  TCApiProgHost(TVantikControl& api, const TCApiProgramProc& proc) : api_(api), proc_(proc) {}
  void StatusText(const std::string& text) override { Hand(1, text); }
  void Position(const TAxisVector&) override {}
  void ProgLine(int32_t) override {}
  void ProgBreak() override {}  // nobody to continue a pause: the run goes on
  // Calibration and reference measurement run directly on the session's API; success means a
  // result of 0.
  bool Calibrate() override { return api_.Calibrate() == 0; }
  bool RMeasure() override { return api_.RMeasure() == 0; }
  void MessageBox(const std::string& text) override { Hand(2, text); }
  bool Choice(const std::string& text) override { return Hand(3, text); }
  // The text is stored before the callback runs, so Errors has it even when the procedure throws
  // or never returns.
  void ErrorBox(const std::string& text) override {
    {
      std::lock_guard<std::mutex> l(lock_);
      errors_.push_back(text);
    }
    Hand(4, text);
  }
  // Joins the stored error texts, oldest first, with line breaks; the result is empty when no
  // error box came.
  std::string Errors() {
    std::lock_guard<std::mutex> l(lock_);
    std::string all;
    for (const auto& e : errors_) all += (all.empty() ? "" : "\n") + e;
    return all;
  }

 private:
  // Kinds are 1 status, 2 message, 3 choice and 4 error. With no procedure, or when the procedure
  // throws, the answer is true, so a Choice counts as accepted and no exception reaches the
  // program thread.
  bool Hand(int32_t kind, const std::string& text) {
    if (!proc_) return true;
    try {
      return proc_(kind, text);
    } catch (...) {
      return true;
    }
  }
  TVantikControl& api_;
  const TCApiProgramProc& proc_;
  std::mutex lock_;
  std::vector<std::string> errors_;
};

}  // namespace

TCApiSession::TCApiSession() {
  // No caller of the library is a window thread that must keep pumping
  // messages while it waits: every caller simply blocks.
  api_.SetMainThreadId(std::thread::id{});
}

TCApiSession::~TCApiSession() { Close(); }

// Time-outs are applied only after a connect succeeds; a failed result is passed on with the log's
// text.
int32_t TCApiSession::ApplyTimeouts(int32_t result) {
  if (result != 0) return Failed(result);
  const int32_t r = api_.SetCommandTimeout(kAnswerMs, kMoveMs, kCalibMs);
  return r == 0 ? 0 : Failed(r);
}

int32_t TCApiSession::Connect(TConnectPars pars) {
  // try_to_lock means a second Connect, or a Disconnect holding the lock, makes this call return
  // kCApiBusy at once instead of waiting.
  std::unique_lock<std::mutex> l(connectLock_, std::try_to_lock);
  if (!l.owns_lock()) return Failed(kCApiBusy, "another connect or disconnect of this handle is in progress");
  // The connection record holds at most 32 characters of a device or host;
  // a longer one would name another device.
  if (pars.ComName.size() > 32)
    return Failed(kCApiArgument, "the device or host \"" + pars.ComName +
                                     "\" is longer than 32 characters; use a shorter path or a symbolic link");
  // Size is always set to the record size the API expects, whatever the caller passed.
  pars.Size = kConnectParsSize;
  int32_t r = api_.Connect(pars);
  // When the call itself returns 0, the outcome of the connect is read from pars.Result.
  if (r == 0) r = pars.Result;
  // The count rises even when the connect fails, so WithParams never reuses a parameter tool
  // across any connect attempt.
  connection_.fetch_add(1);
  if (r != 0) {
    const std::string detail = api_.Log().TakeLastError();
    const std::string where = pars.Demo ? std::string("the demonstration controller") : "\"" + pars.ComName + "\"";
    return Failed(r, "cannot connect to " + where + ": " + CApiResultText(r, &api_.Log()) +
                         (detail.empty() ? "" : " (" + detail + ")"));
  }
  return ApplyTimeouts(r);
}

int32_t TCApiSession::ConnectStored() {
  TConnectPars pars;
  api_.GetConnectPars(pars);
  return Connect(pars);
}

int32_t TCApiSession::Disconnect() {
  // This must come before the lock: a connect in progress holds connectLock_, and cancelling it
  // lets the lock below be taken without waiting for that connect's time-out.
  api_.CancelConnect();  // a connect in progress ends at once
  std::lock_guard<std::mutex> l(connectLock_);
  api_.Disconnect();
  // Bumping the count makes the next WithParams build a fresh parameter tool.
  connection_.fetch_add(1);
  return 0;
}

int32_t TCApiSession::Abort() {
  // Any parameter operation whose predicate captured the older count sees the change at its next
  // exchange.
  aborts_.fetch_add(1);
  const int32_t r = api_.SetAbortFlag();
  return r == 0 ? 0 : Failed(r);
}

void TCApiSession::Close() {
  // Stops without touching the axes, so the program thread is asked to end before the link under
  // it goes.
  StopProgram(false);
  Disconnect();
}

// Prefers the log's last error line, taken from the log; if there is none, the code's fixed text
// is used.
int32_t TCApiSession::Failed(int32_t code) {
  std::string text = api_.Log().TakeLastError();
  return Failed(code, text.empty() ? CApiResultText(code, &api_.Log()) : text);
}

// Also called with code 0 to replace the text after a success.
int32_t TCApiSession::Failed(int32_t code, const std::string& text) {
  std::lock_guard<std::mutex> l(errorLock_);
  lastError_ = text;
  return code;
}

std::string TCApiSession::LastError() const {
  std::lock_guard<std::mutex> l(errorLock_);
  return lastError_;
}

// New protocol lines are appended first, then the oldest are dropped down to kMaxPendingProtLines,
// so a caller that reads rarely loses the oldest lines.
int32_t TCApiSession::ReadLog(char* buffer, size_t size, size_t* pending) {
  std::lock_guard<std::mutex> l(logLock_);
  for (auto& line : api_.Log().TakeProtLines()) logLines_.push_back(std::move(line));
  while (logLines_.size() > TVKLog::kMaxPendingProtLines) logLines_.pop_front();
  int32_t r = 0;
  if (!buffer || size == 0) {
    r = kCApiArgument;
  } else {
    std::string out;
    // Only whole lines are taken, and only while each line plus its "\n" still leaves room for the
    // terminator. With size 10 and lines "abc" and "defg": 0+3+1=4<10, then 4+4+1=9<10, so both
    // are taken and out holds 8 bytes.
    while (!logLines_.empty() && out.size() + logLines_.front().size() + 1 < size) {
      out += logLines_.front();
      out += '\n';
      logLines_.pop_front();
    }
    if (out.empty() && !logLines_.empty()) {
      // One line longer than the whole buffer: its start, cut.
      out = logLines_.front() + "\n";
      // The line is removed even though only its start fits; CopyTextOut cuts it and returns
      // kCApiTruncated.
      logLines_.pop_front();
    }
    r = CopyTextOut(out, buffer, size);
  }
  // pending counts the lines still queued after this read, and it is set even on kCApiArgument.
  if (pending) *pending = logLines_.size();
  return r;
}

// paramsLock_ lets only one parameter operation of a handle run at a time. The tool is rebuilt
// when none exists or when a connect or disconnect has happened since it was built.
int32_t TCApiSession::WithParams(const std::function<bool(TParamTool& tool)>& op) {
  std::lock_guard<std::mutex> l(paramsLock_);
  if (!api_.IsConnected()) return Failed(kErrNotConnected, CApiResultText(kErrNotConnected));
  const uint64_t connection = connection_.load();
  if (!params_ || paramsConnection_ != connection) {
    // The channel is built over *vk_, so the tool and the channel are dropped before vk_ is
    // replaced.
    params_.reset();
    channel_.reset();
    vk_ = std::make_unique<TVkHandler>();
    vk_->SetControl(&api_);
    channel_ = std::make_unique<TVkParamChannel>(*vk_);
    TConnectPars cp;
    api_.GetConnectPars(cp);
    TEntryResult made;
    auto tree = CreateControlTreeFromController(*channel_, cp.ControllerType, cp.ControllerType, made);
    // A null tree with kTreeNoLink means this controller type has no parameter tree; any other
    // code is a failure to read the axes.
    if (!tree) {
      if (made.Code == kTreeNoLink)
        return Failed(kCApiParams, "this controller (type " + std::to_string(cp.ControllerType) +
                                       ") has no parameter tree");
      return Failed(made.Code, "cannot read the controller's axes: " + CApiResultText(made.Code, &api_.Log()));
    }
    params_ = std::make_unique<TParamTool>(std::move(tree));
    paramsConnection_ = connection;
  }
  // ortax_abort ends the operation at its next exchange.
  const uint64_t start = aborts_.load();
  // The predicate captures the abort count now, so only an Abort after this point cancels this
  // operation; the handler shares the same predicate.
  channel_->CancelRequested = [this, start] { return aborts_.load() != start; };
  vk_->Aborted = channel_->CancelRequested;
  // The tool's result fields are reset so that what follows reflects only this op.
  params_->Error.clear();
  params_->Code = 0;
  params_->Notes.clear();
  params_->Writing = false;
  const bool ok = op(*params_);
  std::string text = params_->Error;
  for (const std::string& note : params_->Notes) text += (text.empty() ? "" : "\n") + note;
  // On success the joined notes become the last error text, even when empty, replacing an older
  // text; the result stays 0.
  if (ok) {
    // Notes on a file that was still used are kept for the caller to read.
    Failed(0, text);
    return 0;
  }
  // Writing still set at a failure means part of the file had already been sent.
  if (params_->Writing) text += "\nthe lines sent before stay in the controller";
  // The tool's own code comes first; without one, kCApiParams is returned.
  return Failed(params_->Code != 0 ? params_->Code : kCApiParams, text);
}

int32_t TCApiSession::RunProgram(std::vector<std::string> lines, const TCApiProgramProc& proc) {
  // Only one program runs per handle: a second RunProgram returns kCApiBusy instead of waiting.
  std::unique_lock<std::mutex> l(programLock_, std::try_to_lock);
  if (!l.owns_lock()) return Failed(kCApiBusy, "a program runs on this handle already");
  if (!api_.IsConnected()) return Failed(kErrNotConnected, CApiResultText(kErrNotConnected));
  TCApiProgHost host(api_, proc);
  std::string syntax;
  // No display: status texts come from the program's UpdateDisplay lines.
  TProgThread program(std::move(lines), TProgOptions{false}, api_, host, syntax);
  if (!syntax.empty()) {
    std::string text;
    // Each syntax error becomes "line N: code message"; the summary text in syntax is used only
    // when this list is empty.
    for (const auto& e : program.SyntaxErrors())
      text += (text.empty() ? "" : "\n") + ("line " + std::to_string(e.Line) + ": " + std::to_string(e.Code) + " " +
                                            e.Message);
    return Failed(kCApiProgram, text.empty() ? syntax : text);
  }
  {
    // running_ is set only for the span from Start to Join and is cleared under the same lock
    // before program leaves scope, so StopProgram never reaches a destroyed program.
    std::lock_guard<std::mutex> r(runningLock_);
    running_ = &program;
  }
  program.Start();
  program.Join();
  {
    std::lock_guard<std::mutex> r(runningLock_);
    running_ = nullptr;
  }
  switch (program.EndReason()) {
    // A normal end clears the last error text.
    case TProgEnd::Normal: return Failed(0, std::string());
    case TProgEnd::Stopped: return Failed(kErrAborted, "the program was stopped");
    default: {
      const std::string errors = host.Errors();
      return Failed(kCApiProgram, errors.empty() ? "the program failed" : errors);
    }
  }
}

// Runs under runningLock_, so the program cannot be unpublished during the call; with no program
// running it does nothing and returns 0.
int32_t TCApiSession::StopProgram(bool stopAxes) {
  std::lock_guard<std::mutex> l(runningLock_);
  if (!running_) return 0;
  running_->Stopped = true;
  running_->Stop();
  if (stopAxes) {
    api_.SetAbortFlag();  // a move of the program that waits now
    api_.StopAxes();
  }
  return 0;
}

TCApiHandles& TCApiHandles::Instance() {
  // Never destroyed: sessions a process did not free are not torn down
  // while the process exits.
  static TCApiHandles* handles = new TCApiHandles;
  return *handles;
}

// Numbers step by 16 from 0x10000, so the first handle is 0x10010; each call gives a new number,
// so a freed handle is not found again.
uintptr_t TCApiHandles::Add(std::shared_ptr<TCApiSession> session) {
  std::lock_guard<std::mutex> l(lock_);
  next_ += 16;
  sessions_.emplace(next_, std::move(session));
  return next_;
}

// Returns a shared owner, so the session outlives a concurrent Remove until the caller drops it.
std::shared_ptr<TCApiSession> TCApiHandles::Find(uintptr_t handle) {
  std::lock_guard<std::mutex> l(lock_);
  auto it = sessions_.find(handle);
  return it == sessions_.end() ? nullptr : it->second;
}

// The session is moved out before the erase, so a second Remove of the same handle returns null.
std::shared_ptr<TCApiSession> TCApiHandles::Remove(uintptr_t handle) {
  std::lock_guard<std::mutex> l(lock_);
  auto it = sessions_.find(handle);
  if (it == sessions_.end()) return nullptr;
  auto session = std::move(it->second);
  sessions_.erase(it);
  return session;
}

}  // namespace ortax
