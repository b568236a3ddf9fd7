#include "link/VKThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <new>

#include "link/VKComm.h"
#include "link/VKLog.h"
#include "models/CorrectionError.h"
#include "models/ModelFactory.h"
#include "models/ReplyParser.h"
#include "models/st_ger.h"
#include "settings/Numbers.h"
#include "transport/if_Demo.h"
#include "transport/ThreadHandler.h"
#include "transport/TransportFactory.h"
#include "transport/if_PP.h"

namespace ortax {

TExceptionWords DescribeException(const std::exception& e) {
  if (dynamic_cast<const EInitIFACE*>(&e)) return {"EInitIFACE", 40};
  if (dynamic_cast<const EReadIFACE*>(&e)) return {"EReadIFACE", 41};
  if (dynamic_cast<const EWriteIFACE*>(&e)) return {"EWriteIFACE", 42};
  if (dynamic_cast<const EConvertError*>(&e)) return {"EConvertError", 43};
  if (dynamic_cast<const ECorrectionError*>(&e)) return {"ECorrectionError", 44};
  if (dynamic_cast<const EConnect*>(&e)) return {"EConnect", 45};
  if (dynamic_cast<const std::bad_alloc*>(&e)) return {"EOutOfMemory", 46};
  return {"Exception", 47};
}

void LogException(TVKLog& log, const std::exception& e, bool withClassName) {
  const TExceptionWords words = DescribeException(e);
  const std::string head = log.Text(2) + " ";
  const std::string message = e.what();
  const std::string logLine =
      withClassName ? head + words.ClassName + " (" + message + ")" : head + message;
  std::string plain = head + log.Text(words.TextNumber);
  if (!message.empty()) plain += " (" + message + ")";
  log.AddError(logLine, plain);
}

namespace {

using Clock = std::chrono::steady_clock;

// Commands that may run long: only these are logged in parallel mode.
bool IsNestingCommand(int32_t cmd) {
  switch (cmd) {
    case 1: case 2: case 3: case 4: case 26: case 27: case 28: case 29:
    case 33: case 34: case 46: case 94: case 158:
      return true;
    default:
      return false;
  }
}

// Commands that never run nested inside a waiting motion.
bool IsExcludedFromNesting(int32_t cmd) {
  switch (cmd) {
    case 1: case 2: case 3: case 4: case 15: case 28: case 29: case 33: case 34:
    case 46: case 94: case 157: case 158: case 186: case 407:
      return true;
    default:
      return false;
  }
}

std::string DropTrailingCr(std::string s) {
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

// ---------------------------------------------------------------------------
// the thread object

struct TVantikCommThread::Node {
  TCmdRecord rec;
  TEvent done{false, false};
  std::atomic<bool> finished{false};
};

TVantikCommThread::TVantikCommThread(TConnectPars& pars, TVKLog* log, TVantikControl* owner,
                                     TThList* threads, std::thread::id mainThread,
                                     const std::atomic<bool>* cancel)
    : log_(log), owner_(owner), threads_(threads), mainThread_(mainThread) {
  {
    std::lock_guard<std::mutex> lock(parsLock_);
    pars_ = pars;
  }
  showCmdList_.store(pars.ShowCmdList != 0);
  worker_ = std::thread([this] { WorkerMain(); });
  if (threads_) {
    registryKey_ = threads_->Add(worker_.get_id(), "TVantikCommThread", [this] {
      terminated_.store(true);
      newCommand_.Set();
    });
  }
  // Wait for the end of the connection phase; keep the messages flowing.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
  bool done = false;
  bool cancelled = false;
  while (!done && Clock::now() < deadline) {
    {
      std::unique_lock<std::mutex> lock(connectLock_);
      done = connectCv_.wait_for(lock, std::chrono::milliseconds(kMainThreadSliceMs),
                                 [this] { return connectDone_.load(); });
    }
    if (!done && !cancelled && cancel && cancel->load()) {
      // The operator gave up: every wait of the handshake ends now.
      cancelled = true;
      Stop();
    }
    if (!done) CallProcessMessages();
  }
  std::lock_guard<std::mutex> lock(parsLock_);
  if (cancelled) {
    pars_.Result = kErrAborted;
    if (log_) log_->AddError(log_->Text(3));
  } else if (!done) {
    pars_.Result = kErrConnect;
    if (log_) log_->AddError(log_->Text(2) + " IFACE Initialisation timed out");
  }
  pars = pars_;
}

TVantikCommThread::~TVantikCommThread() {
  Stop();
  WaitForEnd(60000);
}

TConnectPars TVantikCommThread::Pars() const {
  std::lock_guard<std::mutex> lock(parsLock_);
  return pars_;
}

void TVantikCommThread::SetShowProt(bool on) {
  std::lock_guard<std::mutex> lock(parsLock_);
  pars_.ShowProt = on ? -1 : 0;
}

void TVantikCommThread::SetShowCmdList(bool on) {
  {
    std::lock_guard<std::mutex> lock(parsLock_);
    pars_.ShowCmdList = on ? -1 : 0;
  }
  showCmdList_.store(on);
}

void TVantikCommThread::SetMessageCallback(void* userData, TIfaceMessageProc proc) {
  std::lock_guard<std::mutex> lock(objLock_);
  if (model_ && transport_) transport_->SetMessageCallback(userData, proc);
}

void TVantikCommThread::SetAxisCount(int32_t n) {
  // The model talks to the controller when its axis count changes, so the
  // worker does it, like any command.
  TCmdRecord rec;
  rec.Cmd = kCmdSetAxisCount;
  rec.Name = "SetAxisCount";
  rec.Shape = TCmdShape::ISET;
  rec.Index = n;
  rec.CallerThreadId = CurrentThreadNumber();
  Execute(rec);
}

TIFACE_GER* TVantikCommThread::Transport() const { return transport_.get(); }

// ---------------------------------------------------------------------------
// caller's side

void TVantikCommThread::Execute(TCmdRecord& rec) {
  const bool pumping = std::this_thread::get_id() == mainThread_.load() && ProcessMessagesInstalled();
  if (!pumping && RunOnCaller(rec)) return;

  auto node = std::make_shared<Node>();
  node->rec = rec;
  node->rec.Done = false;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    if (terminated_.load()) {
      rec.Result = kErrAborted;
      rec.Done = false;
      return;
    }
    queue_.push_back(node);
    waiting_.push_back(node);
  }
  newCommand_.Set();

  while (!node->finished.load(std::memory_order_acquire) && !terminated_.load()) {
    if (pumping) {
      if (!node->done.Wait(kMainThreadSliceMs)) CallProcessMessages();
    } else {
      node->done.Wait(kCallerWaitMs);
    }
  }
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), node), waiting_.end());
    queue_.erase(std::remove(queue_.begin(), queue_.end(), node), queue_.end());
  }
  if (node->finished.load(std::memory_order_acquire)) {
    rec = node->rec;
    rec.Done = true;
  } else {
    // The thread stopped before the command ran (or while it ran): it counts
    // as aborted, never as a success.
    rec.Result = kErrAborted;
    rec.Done = false;
  }
}

bool TVantikCommThread::RunOnCaller(TCmdRecord& rec) {
  // What may wait long runs on the worker, which serves the others meanwhile.
  if (IsNestingCommand(rec.Cmd) || IsExcludedFromNesting(rec.Cmd)) return false;
  {
    // Commands queued before this one run first.
    std::lock_guard<std::mutex> lock(queueLock_);
    if (!queue_.empty() || terminated_.load()) return false;
  }
  bool borrowed = false;
  if (!gate_.TryAcquire()) {
    if (!gate_.TryBorrow()) return false;
    borrowed = true;
  }
  struct Release {
    TLineGate& gate;
    ~Release() { gate.Release(); }
  } release{gate_};
  if (terminated_.load() || workerEnded_.load()) {
    rec.Result = kErrAborted;
    rec.Done = false;
    return true;
  }
  rec.Done = false;
  if (borrowed) {
    RunNested(rec);
  } else {
    ExecuteWithRetry(rec);
  }
  rec.Done = true;
  return true;
}

void TVantikCommThread::Stop() {
  terminated_.store(true);
  ++aborts_;
  newCommand_.Set();
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    for (auto& node : waiting_) node->done.Set();
  }
  std::lock_guard<std::mutex> lock(objLock_);
  try {
    if (transport_ && !model_) transport_->AbortRead(true);
    if (model_) {
      model_->AbortWait();
      if (transport_) transport_->AbortRead(false);
    }
  } catch (...) {
  }
}

bool TVantikCommThread::WaitForEnd(int boundMs) {
  if (joined_ || !worker_.joinable()) return true;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(boundMs, 0));
  while (!workerEnded_.load() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const bool inTime = workerEnded_.load();
  if (!inTime && log_)
    log_->AddError(log_->Text(2) + " command thread did not end within " + std::to_string(boundMs) +
                   " ms; waiting for it");
  if (worker_.get_id() == std::this_thread::get_id()) return inTime;  // never join oneself
  worker_.join();
  joined_ = true;
  if (threads_ && registryKey_) threads_->Remove(registryKey_);
  registryKey_ = 0;
  return inTime;
}

void TVantikCommThread::SetAbortFlag() {
  if (log_) {
    std::lock_guard<std::mutex> lock(logThreadLock_);
    const uint32_t id = CurrentThreadNumber();
    if (id != lastLoggedThread_) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "CallingThreadID=$%04X", id);
      log_->AddLine(buf);
      lastLoggedThread_ = id;
    }
    log_->AddLine("SetAbortFlag();");
  }
  ++aborts_;
  std::lock_guard<std::mutex> lock(objLock_);
  try {
    if (model_) model_->AbortWait();
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------
// worker

void TVantikCommThread::WorkerMain() {
  // The handshake owns the line until the connection is made.
  gate_.Acquire();
  try {
    Connecting();
  } catch (...) {
    std::lock_guard<std::mutex> lock(parsLock_);
    pars_.Result = kErrConnect;
  }
  int32_t result;
  {
    std::lock_guard<std::mutex> lock(parsLock_);
    result = pars_.Result;
  }
  {
    std::lock_guard<std::mutex> lock(connectLock_);
    connectDone_.store(true);
  }
  connectCv_.notify_all();
  if (result != 0) {
    // The line stays taken: no caller runs a command without a controller.
    FreeModel();
    workerEnded_.store(true);
    return;
  }

  TIFACE_GER* port = Transport();
  if (port) {
    port->WakeEvent = &newCommand_;
    port->OnIdle = [this] { OnIdle(); };
    port->Gate = &gate_;
  }
  // From here on callers may run commands themselves.
  gate_.Release();

  while (!terminated_.load()) {
    newCommand_.Wait(kWorkerWaitMs);
    if (!gate_.TryAcquire()) {
      // Another thread holds the line. When it waits in a motion it serves
      // queued commands itself on this event, which this wait just took.
      newCommand_.Set();
      gate_.Acquire();
    }
    while (!terminated_.load()) {
      NodePtr node;
      {
        std::lock_guard<std::mutex> lock(queueLock_);
        if (queue_.empty()) break;
        node = queue_.front();
        queue_.pop_front();
      }
      if (parallelMode_.load()) nestingAllowed_.store(IsNestingCommand(node->rec.Cmd));
      ExecuteWithRetry(node->rec);
      nestingAllowed_.store(false);
      FinishNode(node);
    }
    gate_.Release();
  }

  // Commands that callers run themselves have been aborted by Stop: the
  // line is taken for good before the model goes.
  gate_.Acquire();
  executing_.store(false);
  TCmdRecord bye;
  bye.Cmd = kCmdDisconnect;
  bye.Name = "Disconnect";
  bye.Shape = TCmdShape::ACT;
  bye.CallerThreadId = CurrentThreadNumber();
  LogCall(bye, false);
  FreeModel();
  workerEnded_.store(true);
}

void TVantikCommThread::FinishNode(const NodePtr& node) {
  node->rec.Done = true;
  node->finished.store(true, std::memory_order_release);
  node->done.Set();
}

void TVantikCommThread::FreeModel() {
  std::unique_ptr<Tst_ger> model;
  std::unique_ptr<TIFACE_GER> transport;
  {
    std::lock_guard<std::mutex> lock(objLock_);
    model = std::move(model_);
    transport = std::move(transport_);
  }
  if (model) model->Transport = nullptr;
  model.reset();
  // The transport's destructor ends its reads and joins its reader; it runs
  // outside the lock because it leaves the thread registry.
  transport.reset();
}

bool TVantikCommThread::LogCalls() const { return !(parallelMode_.load() && !nestingAllowed_.load()); }

void TVantikCommThread::LogData(int direction, const std::string& text) {
  if (!log_) return;
  // Direction 2: an error-channel record ("time" TAB record) of the card.
  if (direction == 2) {
    log_->AddErrorChannel(text);
    return;
  }
  if (LogCalls() && log_->Wanted()) log_->AddLine(TVKLog::FormatDataLine(direction, text));
}

void TVantikCommThread::ExecuteWithRetry(TCmdRecord& rec) {
  const unsigned aborts = aborts_.load();
  ExecuteOne(rec, aborts);
  if (retryEnabled_.load() && rec.Cmd > 400 && !AbortedSince(aborts) &&
      (rec.Result == kErrRead || rec.Result == kErrWrite || rec.Result == kErrException)) {
    rec.Result = 0;
    if (log_) log_->AddLine("Retrying command:");
    ExecuteOne(rec, aborts);
  }
}

void TVantikCommThread::ExecuteOne(TCmdRecord& rec, unsigned aborts) {
  rec.Result = 0;
  if (rec.Size != kCmdRecordSize) {
    rec.Result = kErrRecordSize;
    return;
  }
  if (rec.Cmd < 1) {
    rec.Result = kErrCommandNumber;
    return;
  }
  executing_.store(false);
  const bool logIt = LogCalls();
  if (logIt) LogCall(rec, false);
  // The error's words are looked up only when there is an error.
  auto err = [this] { return log_ ? log_->Text(2) : std::string("Fehler:"); };
  try {
    Dispatch(rec);
    executing_.store(true);
    if (logIt) LogCall(rec, true);
    return;
  } catch (const EReadIFACE& e) {
    rec.Result = kErrRead;
    if (log_) LogException(*log_, e, false);
  } catch (const EWriteIFACE& e) {
    rec.Result = kErrWrite;
    if (log_) LogException(*log_, e, false);
  } catch (const EVKCmdError& e) {
    rec.Result = e.ErrorNumber;
    if (log_) log_->AddError(err() + " " + e.what());
    return;
  } catch (const EAbort&) {
    rec.Result = kErrAborted;
    if (log_) log_->AddError(log_->Text(3));
    return;
  } catch (const std::exception& e) {
    rec.Result = kErrException;
    if (log_) LogException(*log_, e);
  } catch (...) {
    rec.Result = kErrException;
    if (log_) log_->AddError(err() + " unknown exception ()");
  }
  ErrorQuery(rec, aborts);
}

void TVantikCommThread::ErrorQuery(TCmdRecord& rec, unsigned aborts) {
  Tst_ger* model = model_.get();
  TIFACE_GER* port = Transport();
  // After an abort the operator's stop comes first: no more waiting here.
  if (!model || !port || terminated_.load() || AbortedSince(aborts)) return;
  const int32_t oldTimeout = model->ReadTimeout;
  try {
    port->ClearInput();
    if (AbortedSince(aborts)) return;
    model->ReadTimeout = 2000;
    const int32_t n = model->GetError();
    model->ReadTimeout = oldTimeout;
    if (n >= 1) {
      rec.Result = n;
      if (log_) {
        const std::string text = log_->Lookup("Errors", n, ControllerErrorText(n));
        log_->AddError(log_->Text(1) + " " + std::to_string(n) + " " + text);
      }
    }
  } catch (...) {
    model->ReadTimeout = oldTimeout;
    // The error number may still come: it must not answer the next command.
    try {
      if (!AbortedSince(aborts)) port->ClearInput();
    } catch (...) {
    }
  }
}

void TVantikCommThread::OnIdle() {
  NodePtr node;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    auto it = std::find_if(queue_.begin(), queue_.end(),
                           [](const NodePtr& n) { return !IsExcludedFromNesting(n->rec.Cmd); });
    if (it == queue_.end()) return;  // only motions wait: they run after this one
    node = *it;
    queue_.erase(it);
    // Wake the waiting read again only for a further record that may run
    // now; a queued motion would only make it spin.
    if (std::any_of(queue_.begin(), queue_.end(),
                    [](const NodePtr& n) { return !IsExcludedFromNesting(n->rec.Cmd); }))
      newCommand_.Set();
  }
  RunNested(node->rec);
  FinishNode(node);
}

void TVantikCommThread::RunNested(TCmdRecord& rec) {
  nestingAllowed_.store(false);
  ExecuteWithRetry(rec);
  nestingAllowed_.store(true);
}

// ---------------------------------------------------------------------------
// connecting

void TVantikCommThread::Connecting() {
  try {
    ConnectHandshake();
  } catch (const std::exception& e) {
    if (log_) LogException(*log_, e);
    FreeModel();
    std::lock_guard<std::mutex> lock(parsLock_);
    pars_.Result = kErrConnect;
  }
}

void TVantikCommThread::ConnectHandshake() {
  FreeModel();
  TConnectPars p;
  {
    std::lock_guard<std::mutex> lock(parsLock_);
    p = pars_;
    pars_.Result = 0;
  }
  if (p.Demo) {
    ConnectDemo(p);
    return;
  }
  if (!OpenLink(p)) return;
  TIdentity id;
  if (!Identify(p, id)) return;
  InstallModel(p, id);
}

void TVantikCommThread::SetConnectResult(int32_t result) {
  std::lock_guard<std::mutex> lock(parsLock_);
  pars_.Result = result;
}

void TVantikCommThread::LogConnectLine(const TConnectPars& p) {
  if (!log_) return;
  const std::string line = "ConnectSimple(" + std::to_string(p.InterfaceType) + ", \"" + p.ComName +
                           "\", " + std::to_string(p.BaudRate) + ", " +
                           (p.ShowProt ? "true" : "false") + ");";
  log_->AddLine(line);
  if (showCmdList_.load()) log_->AddCmd(line);
}

void TVantikCommThread::ConnectDemo(const TConnectPars& p) {
  // No controller at all: the demonstration line, which keeps what is
  // written to it and answers it back, and the simulated controller with
  // four axes. The operator's
  // notice reaches the application through the log's last-error text,
  // which the API object hands to its notification callback (5147).
  if (log_) {
    log_->AddLine("*** Demo-Modus aktiviert !! ***");
    log_->AddError("Demo-Modus aktiviert !!");
  }
  auto port = std::make_unique<TIFACE_Demo>(owner_, threads_);
  auto model = CreateControllerModel("Tst_Demo", owner_);
  model->Transport = port.get();
  model->SetAxisCount(4);
  {
    std::lock_guard<std::mutex> lock(objLock_);
    transport_ = std::move(port);
    model_ = std::move(model);
  }
  {
    std::lock_guard<std::mutex> lock(parsLock_);
    pars_.NewCommandSet = -1;
    pars_.ControllerType = 2;
    pars_.Version.clear();
    pars_.DetInfo = 1;
    pars_.DetFlags.fill(-1);
    pars_.AxisCount = 4;
  }
  model_->InitResolution(0);
  executing_.store(true);
  LogConnectLine(p);
}

bool TVantikCommThread::OpenLink(const TConnectPars& p) {
  // Error-channel records and the listeners' notes go to the log from the
  // listener threads; the log is safe to call from any thread.
  TTransportHooks hooks;
  hooks.ErrorChannel = [log = log_](const std::string& record) {
    if (log) log->AddErrorChannel(record);
  };
  hooks.Note = [log = log_](const std::string& note) {
    if (log) log->AddLine(note);
  };
  // Oscilloscope data and the controller's messages go to the API object,
  // which hands them to the application's receivers.
  hooks.Oszi = [owner = owner_](int code, const std::string& text) {
    if (owner) owner->DeliverOszi(code, text);
  };
  hooks.ControllerMessage = [owner = owner_](int code, const std::string& text) {
    if (owner) owner->DeliverControllerMessage(code, text);
  };
  std::unique_ptr<TIFACE_GER> port = CreateTransport(p.InterfaceType, owner_, threads_, hooks);
  if (!port) {
    SetConnectResult(kErrInterfaceType);
    return false;
  }
  port->OnData = [this](TIFACE_GER*, int direction, const std::string& text) {
    LogData(direction, text);
  };
  // The card's reader notices a pulled cable or a stopped card on its own:
  // the API object tells the application (WM_CONNECTIONLOST).
  if (auto* card = dynamic_cast<TIFACE_PP*>(port.get())) {
    card->OnConnectionLost = [owner = owner_](TIFACE_PP*) {
      if (owner) owner->ReportConnectionLost();
    };
  }
  {
    std::lock_guard<std::mutex> lock(objLock_);
    transport_ = std::move(port);
  }
  TIFACE_GER& t = *transport_;
  OpenTransport(t, p.InterfaceType, p.ComName, p.BaudRate);

  bool ready = false;
  for (int i = 0; i < 5 && !ready; ++i) {
    ready = t.IsReady();
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ready) throw EInitIFACE("IFACE not ready for transmition");
  return true;
}

bool TVantikCommThread::Identify(const TConnectPars& p, TIdentity& id) {
  TIFACE_GER& t = *transport_;
  // Version query, with resynchronisation when the controller is still
  // reporting status lines.
  std::string reply;
  bool lastFailed = true;
  int32_t failure = 0;
  for (int round = 0; round < 4; ++round) {  // a garbled reply is asked again, a few times
    reply.clear();
    lastFailed = true;
    for (int attempt = 0; attempt < 3 && !terminated_.load(); ++attempt) {
      try {
        const int w = t.Write("?ver\r", false);
        if (w != 0) {
          failure = w;
          break;
        }
        t.ReadTimeout = 1000;
        std::string line;
        const int r = t.ReadLine(line);
        if (r != 0) {
          failure = r;
          break;
        }
        if (IsStatusLine(line)) {
          if (log_) log_->AddLine(log_->Text(6));
          t.ClearInput();
          lastFailed = true;
          continue;
        }
        reply = line;
        lastFailed = false;
        break;
      } catch (const EAbort&) {
        lastFailed = true;
        break;
      } catch (const EReadIFACE&) {
        lastFailed = true;
        // A version reply that comes late is dropped here, so that neither
        // the next attempt, nor the detail query, nor the old-controller
        // fallback takes it for its own answer.
        try {
          t.ClearInput();
        } catch (...) {
        }
      } catch (...) {
        lastFailed = true;
      }
    }
    const auto cr = reply.find('\r');
    if (failure != 0 || lastFailed || cr == std::string::npos || cr < 49) break;
    if (log_) log_->AddLine(log_->Text(6));
    t.ClearInput();
  }
  if (failure != 0) {
    SetConnectResult(failure);
    FreeModel();
    return false;
  }

  id.NewCommandSet = 0;
  id.HaveDetail = false;
  if (Contains(reply, "ERR") || lastFailed || terminated_.load()) {
    if (terminated_.load()) throw EConnect("connection cancelled");
    t.Write(std::string("U\x07" "b\rUP\r", 7), false);
    t.ReadTimeout = 1000;
    std::string line;
    t.ReadLine(line);
    if (Contains(line, "ERR")) throw EConnect("no answer to the version query");
    reply = line;
  } else {
    id.NewCommandSet = -1;
    t.Write("?det\r", false);
    t.ReadTimeout = 1000;
    t.ReadLine(id.Detail);
    id.Detail = DropTrailingCr(id.Detail);
    id.HaveDetail = true;
  }

  id.Version = DropTrailingCr(reply);
  if (id.Version.size() > 64) id.Version.resize(64);
  id.Choice = ChooseModel(p.InterfaceType, id.Version, id.NewCommandSet != 0, id.Detail);
  return true;
}

void TVantikCommThread::InstallModel(const TConnectPars& p, const TIdentity& id) {
  const TModelChoice& choice = id.Choice;
  auto model = CreateControllerModel(choice.Family, owner_, p.InterfaceType);
  if (!model) throw EConnect("controller family " + choice.Family + " not supported yet");
  if (choice.AxisCount < 1 || choice.AxisCount > 4)
    throw EConnect("no axis count 1..4 in the version reply \"" + id.Version + "\"");
  model->Transport = transport_.get();
  model->SetAxisCount(static_cast<uint8_t>(choice.AxisCount));
  if (choice.TvrAxisCount >= 0) model->SetTvrAxisCount(static_cast<uint8_t>(choice.TvrAxisCount));
  {
    std::lock_guard<std::mutex> lock(objLock_);
    model_ = std::move(model);
  }

  int32_t det = 0;
  const bool detNumber = id.HaveDetail && TryParseInt32(id.Detail, det);
  {
    std::lock_guard<std::mutex> lock(parsLock_);
    pars_.Version = id.Version;
    pars_.NewCommandSet = id.NewCommandSet;
    pars_.ControllerType = choice.ControllerType;
    if (id.HaveDetail) {
      if (!detNumber) det = 0;  // an unreadable detail answer claims nothing
      pars_.DetInfo = det & 15;
      for (int i = 0; i < 6; ++i) pars_.DetFlags[i] = (det >> (8 + i)) & 1 ? -1 : 0;
    } else {
      pars_.DetInfo = 1;
      pars_.DetFlags.fill(-1);
    }
    pars_.AxisCount = model_->AxisCount;
  }
  model_->InitResolution(0);
  executing_.store(true);
  LogConnectLine(p);
}

}  // namespace ortax
