// The command thread: owns the conversation with one connected controller.
// Its worker performs the connection handshake, detects the controller
// model, and then executes the command records that threads queue through
// the API object; every command runs strictly one at a time. A waiting motion serves
// other queued commands (position queries, stop) in between on the same line.
//
// Callers block in Execute until their command has run or the thread stops.
// The caller that is the program's main thread, while the application has a
// process-messages hook, hands every command to the worker and waits in
// slices, running the hook between them, so that the user interface stays
// alive. Any other caller (and the main thread of a program without a hook)
// runs a short command on its own thread when the line is free, or lent by
// a motion that waits for its end (see TLineGate): the same command in the
// same order, without two thread hand-offs per command. Commands that may
// wait long (motions, calibrations) always run on the worker, which serves
// other threads' commands while they wait.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <stdexcept>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/LineGate.h"
#include "transport/SyncObjects.h"
#include "link/ApiTypes.h"
#include "link/ProcessMessages.h"
#include "models/ModelFactory.h"
#include "transport/if_Ger.h"
#include "models/VantikTypes.h"

namespace ortax {

class TVKLog;
class TThList;
class Tst_ger;
struct TControlPars;

// The handshake found no controller it can talk to (no or a wrong answer).
class EConnect : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An exception as the link reports it: the class name that the protocol's
// "Fehler:" line carries ("EInitIFACE", "EConvertError"; "Exception" for a
// kind of the library's own), and the number of the API text that says in
// words what failed, for the application.
struct TExceptionWords {
  std::string ClassName;
  int TextNumber = 0;
};
TExceptionWords DescribeException(const std::exception& e);

// Logs an exception that ended a command or the connection phase. The
// protocol gets "<text 2> <class name> (<message>)", or without the class
// name "<text 2> <message>"; the last error text, which the application
// shows, gets "<text 2> <description in words> (<message>)".
void LogException(TVKLog& log, const std::exception& e, bool withClassName = true);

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
  // `cancel`, when given, is watched during the connection phase: once it is
  // set the worker is stopped and the outcome is 4009.
  TVantikCommThread(TConnectPars& pars, TVKLog* log, TVantikControl* owner, TThList* threads,
                    std::thread::id mainThread, const std::atomic<bool>* cancel = nullptr);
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
  // The connection in three steps: open the transport, identify the
  // controller by its version (and detail) reply, install its model. A step
  // that fails with a result code stores it and returns false; one that
  // cannot go on throws.
  struct TIdentity {
    std::string Version;
    std::string Detail;
    bool HaveDetail = false;
    int32_t NewCommandSet = 0;
    TModelChoice Choice;
  };
  void ConnectHandshake();
  void ConnectDemo(const TConnectPars& p);
  bool OpenLink(const TConnectPars& p);
  bool Identify(const TConnectPars& p, TIdentity& id);
  void InstallModel(const TConnectPars& p, const TIdentity& id);
  void SetConnectResult(int32_t result);
  void LogConnectLine(const TConnectPars& p);
  // Runs rec on the calling thread when it may (see the top); false when
  // it has to be queued for the worker instead.
  bool RunOnCaller(TCmdRecord& rec);
  // Runs rec inside a waiting motion (on the worker from OnIdle, or on a
  // thread that borrowed the line).
  void RunNested(TCmdRecord& rec);
  // Runs rec, and once more after a failed read or write when retries are
  // on. An abort (SetAbortFlag, Stop) during the command ends its error
  // query and its retry as well: nothing of it waits any more.
  void ExecuteWithRetry(TCmdRecord& rec);
  // aborts: the abort count when the command began.
  void ExecuteOne(TCmdRecord& rec, unsigned aborts);
  void Dispatch(TCmdRecord& rec);
  void ErrorQuery(TCmdRecord& rec, unsigned aborts);
  bool AbortedSince(unsigned aborts) const { return aborts_.load() != aborts; }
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

  // Held by whichever thread runs a command (and by the worker while it
  // connects and once it ends); lent while a motion waits for its end.
  TLineGate gate_;

  std::mutex queueLock_;
  std::deque<NodePtr> queue_;
  std::vector<NodePtr> waiting_;  // every node whose caller waits
  TEvent newCommand_;

  std::atomic<bool> terminated_{false};
  // Counts SetAbortFlag and Stop calls.
  std::atomic<unsigned> aborts_{0};
  std::atomic<bool> connectDone_{false};
  std::atomic<bool> workerEnded_{false};
  std::atomic<bool> parallelMode_{false};
  std::atomic<bool> nestingAllowed_{false};
  std::atomic<bool> retryEnabled_{true};
  std::atomic<bool> executing_{false};
  std::atomic<bool> showCmdList_{false};
  uint32_t lastLoggedThread_ = 0;  // under logThreadLock_
  std::mutex logThreadLock_;

  std::mutex connectLock_;
  std::condition_variable connectCv_;

  std::thread worker_;
  int registryKey_ = 0;
  bool joined_ = false;
};

}  // namespace ortax
