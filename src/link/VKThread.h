// The command thread: owns the conversation with one connected controller.
// Its worker performs the connection handshake, detects the controller
// model, and then executes the command records that any thread queues
// through the API object, strictly one at a time. A waiting motion serves
// other queued commands (position queries, stop) in between on the same line.
//
// Callers block in Execute until their command has run or the thread stops.
// The caller that is the program's main thread waits in slices and runs the
// process-messages hook between them, so that the user interface stays
// alive.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/SyncObjects.h"
#include "link/VKCommTable.h"
#include "link/if_Ger.h"
#include "models/VantikTypes.h"

namespace ortax {

class TVKLog;
class TThList;
class Tst_ger;
struct TControlPars;

// Sizes of the records; a record whose Size differs is refused.
inline constexpr int32_t kCmdRecordSize = 352;
inline constexpr int32_t kConnectParsSize = 174;

// Result codes of the link.
enum : int32_t {
  kResultOk = 0,
  kErrRecordSize = 4001,
  kErrCommandNumber = 4002,
  kErrException = 4003,
  kErrInterfaceType = 4004,
  kErrConnect = 4005,
  kErrNotConnected = 4006,
  kErrRead = 4007,
  kErrWrite = 4008,
  kErrAborted = 4009,
  kErrNotAvailable = 4010,
};

// Command numbers the thread uses for itself (never sent by the API's
// command operations): the model's axis count, and the connect and
// disconnect lines of the log.
inline constexpr int32_t kCmdSetAxisCount = 1001;
inline constexpr int32_t kCmdConnect = 1002;
inline constexpr int32_t kCmdDisconnect = 1003;

// Interface types of TConnectPars.
enum : int32_t {
  kIfaceSerial = 1,
  kIfaceIsaCard = 3,
  kIfacePciCard = 4,
  kIfacePPCard = 5,
  kIfaceSerialHandshake = 11,
  kIfaceEthernet = 12,
};

// How the arguments of a command travel in its record (see VKCommTable.h).
enum class TCmdShape : uint8_t {
  NONE,
#define ORTAX_SHAPE_ENUM(s) s,
  ORTAX_VANTIK_SHAPES(ORTAX_SHAPE_ENUM)
#undef ORTAX_SHAPE_ENUM
};

// One API call. Built (zero-filled) by the API object, filled with the
// result by the worker.
struct TCmdRecord {
  int32_t Size = kCmdRecordSize;
  int32_t Cmd = 0;
  TAxisVector Vec{};
  int32_t Value = 0;
  TAxisFlags AxisMask{1, 1, 1, 1};
  int32_t Index = 0;
  bool Flag = false;
  std::string Text;  // at most 255 characters
  int32_t Par1 = 0;
  int32_t Par2 = 0;
  int32_t Par3 = 0;
  int32_t Par4 = 0;
  int32_t Result = 0;
  bool Done = false;
  uint32_t CallerThreadId = 0;

  // --- beyond the fixed fields ---
  // The operation's name and shape, for the log; null: looked up by Cmd.
  const char* Name = nullptr;
  TCmdShape Shape = TCmdShape::NONE;
  // GetConfig: the caller's buffer (Par1 bytes); ReadControlPars: the record
  // that receives the configuration. Not owned.
  void* Buffer = nullptr;
  // Keeps Buffer alive as long as any holder of the record needs it.
  std::shared_ptr<void> Keep;
};

// Connection parameters and results.
struct TConnectPars {
  int32_t Size = kConnectParsSize;
  int32_t InterfaceType = kIfaceSerial;
  std::string ComName;  // at most 32 characters
  int32_t ShowProt = 0;     // 0 or -1
  int32_t ShowCmdList = 0;  // 0 or -1
  int32_t BaudRate = 9600;
  int32_t IOAdress = 0;
  int32_t CardIndex = 0;
  int32_t ControllerType = 0;  // out
  std::string Version;         // out, at most 64 characters
  int32_t AxisCount = 0;       // out
  int32_t Result = 0;          // out
  int32_t NewCommandSet = 0;   // out, 0 or -1
  int32_t DetInfo = 0;         // out
  std::array<int32_t, 6> DetFlags{};  // out, each 0 or -1
  int32_t Demo = 0;
};

// The call line of the log: before the command ran (after = false) outputs
// show "=?" (texts, vectors) or "=" and the record's value; after it ran
// every output shows "=" and its value.
std::string FormatCallLine(const TCmdRecord& rec, bool after);
// Name and shape of the command operation with that number (the first of
// the table; "" and NONE when there is none).
const char* CommandName(int32_t cmd, TCmdShape* shape = nullptr);

// --- the process-messages hook ---------------------------------------------
// Unset (the default): the built-in pump, which has nothing to dispatch in a
// program without windows and only yields briefly. Set: the procedure runs.
// "Nothing" (the design's -1): no pumping at all.
using TProcessMessagesProc = std::function<void()>;
void SetProcessMessagesProc(TProcessMessagesProc proc);  // empty: unset
void SetProcessMessagesNothing();
void CallProcessMessages();

// A compact number for a thread, as the log shows it.
uint32_t CurrentThreadNumber();

// The model factory: the class named by a detection rule, or null when that
// family is not built yet. `family` is the class name of the rule.
std::unique_ptr<Tst_ger> CreateControllerModel(const std::string& family, TVantikControl* owner);

// Outcome of the model detection of one version reply (pure, for tests).
struct TModelChoice {
  std::string Family;  // model class name
  int32_t AxisCount = 0;
  int32_t ControllerType = 0;
  int32_t TvrAxisCount = -1;  // -1: leave the model's default
};
TModelChoice ChooseModel(int32_t interfaceType, const std::string& version, bool newCommandSet,
                         const std::string& detail);

class TVantikCommThread {
 public:
  // Waits of callers and of the worker (ms).
  static constexpr int kCallerWaitMs = 20000;
  static constexpr int kMainThreadSliceMs = 10;
  static constexpr int kWorkerWaitMs = 5000;
  static constexpr int kConnectTimeoutMs = 560000;
  static constexpr int kEndBoundMs = 500;

  // Starts the worker and blocks until the connection phase has ended; the
  // outcome is in pars.Result (the thread's copy comes back into `pars`).
  // `mainThread` is the program's main thread (callers on it pump messages).
  TVantikCommThread(TConnectPars& pars, TVKLog* log, TVantikControl* owner, TThList* threads,
                    std::thread::id mainThread);
  // Stops the worker, wakes every wait and joins it.
  ~TVantikCommThread();
  TVantikCommThread(const TVantikCommThread&) = delete;
  TVantikCommThread& operator=(const TVantikCommThread&) = delete;

  // Queues the record and blocks until it has been executed or the thread
  // stops. A command that did not run because the thread stopped returns
  // with Result 4009 and Done false.
  void Execute(TCmdRecord& rec);
  // Tells the worker to end and wakes every wait (callers, reads).
  void Stop();
  // Joins the worker. When it has not ended within boundMs the log says so
  // and the join continues (every wait it can be in has been woken). True
  // when it ended within the bound.
  bool WaitForEnd(int boundMs = kEndBoundMs);
  // Makes a waiting read of the current command give up (result 4009).
  void SetAbortFlag();

  void SetShowProt(bool on);
  void SetShowCmdList(bool on);
  void SetMessageCallback(void* userData, TIfaceMessageProc proc);
  void SetAxisCount(int32_t n);
  void SetMainThreadId(std::thread::id id) { mainThread_.store(id); }

  TConnectPars Pars() const;
  bool Terminated() const { return terminated_.load(); }
  bool WorkerEnded() const { return workerEnded_.load(); }
  bool ParallelMode() const { return parallelMode_.load(); }
  bool RetryEnabled() const { return retryEnabled_.load(); }

 private:
  struct Node;
  using NodePtr = std::shared_ptr<Node>;

  void WorkerMain();
  void Connecting();
  void ConnectHandshake();
  void ExecuteWithRetry(TCmdRecord& rec);
  void ExecuteOne(TCmdRecord& rec);
  void Dispatch(TCmdRecord& rec);
  void ErrorQuery(TCmdRecord& rec);
  void OnIdle();
  void FinishNode(const NodePtr& node);
  void LogCall(const TCmdRecord& rec, bool after);
  void LogData(int direction, const std::string& text);
  bool LogCalls() const;
  void FreeModel();
  TIFACE_GER* Transport() const;

  TVKLog* log_;
  TVantikControl* owner_;
  TThList* threads_;
  std::atomic<std::thread::id> mainThread_;

  mutable std::mutex parsLock_;
  TConnectPars pars_;

  // The model (owns nothing) and the transport; only the worker uses them,
  // except the abort paths, which go through the lock.
  mutable std::mutex objLock_;
  std::unique_ptr<TIFACE_GER> transport_;
  std::unique_ptr<Tst_ger> model_;

  std::mutex queueLock_;
  std::deque<NodePtr> queue_;
  std::vector<NodePtr> waiting_;  // every node whose caller waits
  TEvent newCommand_;

  std::atomic<bool> terminated_{false};
  std::atomic<bool> connectDone_{false};
  std::atomic<bool> workerEnded_{false};
  std::atomic<bool> parallelMode_{false};
  std::atomic<bool> nestingAllowed_{false};
  std::atomic<bool> retryEnabled_{true};
  std::atomic<bool> executing_{false};
  std::atomic<bool> showCmdList_{false};
  uint32_t lastLoggedThread_ = 0;  // worker only
  std::mutex logThreadLock_;

  std::mutex connectLock_;
  std::condition_variable connectCv_;

  std::thread worker_;
  int registryKey_ = 0;
  bool joined_ = false;
};

}  // namespace ortax
