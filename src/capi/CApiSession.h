// What one handle of the C library stands for: an API object and what the
// library keeps beside it (the last failure's text, the log lines not yet
// taken, the parameter tool of the connection, the running program).
//
// Handles are numbers, never addresses: TCApiHandles maps them to sessions
// and hands out shared owners, so a call that is still running keeps its
// session alive after the handle was freed, and a freed or made-up handle is
// only a number that is not found.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "link/ApiTypes.h"
#include "link/VKComm.h"

namespace ortax {

class TParamTool;
class TProgThread;
class TVkHandler;
class TVkParamChannel;

// The library's own result codes (beside the API's).
inline constexpr int32_t kCApiBadHandle = 4901;
inline constexpr int32_t kCApiTruncated = 4902;
inline constexpr int32_t kCApiArgument = 4903;
inline constexpr int32_t kCApiBusy = 4904;
inline constexpr int32_t kCApiParams = 4905;
inline constexpr int32_t kCApiProgram = 4906;

// The text of any code the library answers.
std::string CApiResultText(int32_t code, const TVKLog* log = nullptr);

// Copies `text` into the caller's buffer, zero-terminated, cut at a UTF-8
// character boundary when it does not fit: 0, kCApiTruncated, or
// kCApiArgument for a missing buffer.
int32_t CopyTextOut(const std::string& text, char* buffer, size_t size);

// The program's texts as the library hands them on (kinds of ortax.h).
using TCApiProgramProc = std::function<bool(int32_t kind, const std::string& text)>;

class TCApiSession {
 public:
  // Time-outs the session starts with: an answer, a move, a calibration.
  static constexpr int32_t kAnswerMs = 1000;
  static constexpr int32_t kMoveMs = 2000000;
  static constexpr int32_t kCalibMs = 120000;

  TCApiSession();
  ~TCApiSession();
  TCApiSession(const TCApiSession&) = delete;
  TCApiSession& operator=(const TCApiSession&) = delete;

  TVantikControl& Api() { return api_; }

  // Connects with `pars` (Size, InterfaceType, ComName, BaudRate, Demo as
  // the caller sets them); kCApiBusy while another connect runs.
  int32_t Connect(TConnectPars pars);
  // Connects with the connection the loaded settings file holds.
  int32_t ConnectStored();
  // Ends a waiting command or a connect in progress, then disconnects.
  int32_t Disconnect();
  // Ends the command that waits now and marks the parameter operation in
  // progress as cancelled.
  int32_t Abort();
  // Before the handle goes: the program stops, the link ends.
  void Close();

  // Records the failure of an API call: the log's last error line becomes
  // the session's last error. Returns `code`.
  int32_t Failed(int32_t code);
  // A failure of the library's own with its text. Returns `code`.
  int32_t Failed(int32_t code, const std::string& text);
  std::string LastError() const;

  // The protocol lines gathered since the last call: whole lines that fit
  // into `size` bytes (each with "\n"), the rest kept.
  int32_t ReadLog(char* buffer, size_t size, size_t* pending);

  // Runs `op` on the parameter tool of this connection (made on first use,
  // after each connect again). False from `op` gives kCApiParams or the
  // tool's result code, with its error text.
  int32_t WithParams(const std::function<bool(TParamTool& tool)>& op);

  int32_t RunProgram(std::vector<std::string> lines, const TCApiProgramProc& proc);
  int32_t StopProgram(bool stopAxes);

 private:
  int32_t ApplyTimeouts(int32_t result);

  TVantikControl api_;
  std::mutex connectLock_;
  std::atomic<uint64_t> connection_{0};  // counts connects
  std::atomic<uint64_t> aborts_{0};      // counts Abort() calls

  mutable std::mutex errorLock_;
  std::string lastError_;

  std::mutex logLock_;
  std::deque<std::string> logLines_;

  std::mutex paramsLock_;
  uint64_t paramsConnection_ = 0;
  std::unique_ptr<TVkHandler> vk_;
  std::unique_ptr<TVkParamChannel> channel_;
  std::unique_ptr<TParamTool> params_;

  std::mutex programLock_;  // held while a program runs
  std::mutex runningLock_;
  TProgThread* running_ = nullptr;
};

class TCApiHandles {
 public:
  static TCApiHandles& Instance();
  uintptr_t Add(std::shared_ptr<TCApiSession> session);
  std::shared_ptr<TCApiSession> Find(uintptr_t handle);
  // Takes the session out; null when the handle is unknown.
  std::shared_ptr<TCApiSession> Remove(uintptr_t handle);

 private:
  std::mutex lock_;
  std::unordered_map<uintptr_t, std::shared_ptr<TCApiSession>> sessions_;
  uintptr_t next_ = 0x10000;
};

}  // namespace ortax
