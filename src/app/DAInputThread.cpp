/*
 * Runs the background reading loop of the inputs and outputs page. Execute repeats cycles until
 * terminated_ is set. Each cycle fills a fresh TDAReading through ReadCycle, logs new problems
 * through Report, hands the record to onReading_, and then sleeps on wake_ under lock_. Stop sets
 * terminated_ and waits on done_ until Execute sets finished_, then joins. joinLock_ keeps
 * concurrent Stop calls from joining twice.
 */
#include "app/DAInputThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "app/PumpingWait.h"
#include "link/VantikGer.h"
#include "models/ReplyParser.h"

namespace ortax {

namespace {

// The API turns an exception of the model (a reply that does not convert)
// into kErrException; every other code is a query that failed.
TReadState StateOf(int32_t result) {
  // Any code other than OK and exception gives None, so the page keeps the value it showed before.
  if (result == kResultOk) return TReadState::Ok;
  if (result == kErrException) return TReadState::Unparsed;
  return TReadState::None;
}

// The reply is trimmed and then wrapped in double quotes for the log line.
std::string Quoted(std::string_view reply) { return "\"" + TrimReply(reply) + "\""; }

}  // namespace

TDAInputThread::TDAInputThread(TVantikGer& api, TReadingProc onReading, TLogProc onLog, int32_t intervalMs,
                               uint64_t serial)
    : api_(api),
      onReading_(std::move(onReading)),
      onLog_(std::move(onLog)),
      interval_(intervalMs < 1 ? 1 : intervalMs),
      serial_(serial) {
  // The thread starts by taking the lock, so it sees thread_ assigned.
  std::lock_guard<std::mutex> g(lock_);
  thread_ = std::thread([this] { Execute(); });
  // Stop compares against this id, because a thread cannot join itself; a Stop from inside a
  // callback only terminates.
  worker_ = thread_.get_id();
}

TDAInputThread::~TDAInputThread() { Stop(); }

void TDAInputThread::Terminate() {
  {
    std::lock_guard<std::mutex> g(lock_);
    terminated_ = true;
  }
  // Wakes the wait_for in Execute, so a stop does not have to wait out the rest of the interval.
  wake_.notify_all();
}

bool TDAInputThread::TerminateRequested() const {
  std::lock_guard<std::mutex> g(lock_);
  return terminated_;
}

void TDAInputThread::Stop() {
  Terminate();
  if (std::this_thread::get_id() == worker_) return;
  // Serializes concurrent Stop calls; a later caller finds thread_ no longer joinable and skips
  // the join.
  std::lock_guard<std::mutex> j(joinLock_);
  {
    // The exchange in progress ends first; the windows keep being served.
    std::unique_lock<std::mutex> g(lock_);
    // Waits on done_ until Execute sets finished_; a thread that was already joined also ends the
    // wait.
    WaitPumping(g, done_, [this] { return finished_ || !thread_.joinable(); });
  }
  if (thread_.joinable()) thread_.join();
}

bool TDAInputThread::Finished() const {
  std::lock_guard<std::mutex> g(lock_);
  return finished_;
}

void TDAInputThread::ReadCycle(TVantikGer& api, bool high, const std::function<bool()>& stopRequested,
                               TDAReading& r, std::vector<std::string>& problems) {
  r.High = high;
  // A null `stopRequested` never stops the cycle.
  const auto stopped = [&] { return stopRequested && stopRequested(); };
  // Without a connection, every state in the record stays None and only High is set.
  if (!api.IsConnected()) return;

  int32_t word = 0;
  r.Digital = StateOf(high ? api.GetDigitalInputsE(word) : api.GetDigitalInputs(word));
  // The word is copied only on Ok, so a failed or unparsed reply leaves DigitalWord at 0.
  if (r.Digital == TReadState::Ok) r.DigitalWord = word;
  if (r.Digital == TReadState::Unparsed)
    problems.push_back(std::string("digital inputs ") + (high ? "16-31" : "0-15") + ": the reply holds no input word");
  if (stopped()) return;

  word = 0;
  r.Switches = StateOf(api.GetSwitches(word));
  if (r.Switches == TReadState::Ok) r.SwitchWord = word;
  if (r.Switches == TReadState::Unparsed) problems.push_back("limit switches: the reply holds no switch word");
  if (stopped()) return;

  std::string reply;
  // A failed send leaves Stop at None; the reply is parsed only when the send succeeded.
  if (api.SendString("?stopstatus\r", reply, true, kShortQueryTimeoutMs) == kResultOk) {
    r.Stop = ParseStopStatusReply(reply, r.StopStatus);
    if (r.Stop == TReadState::Unparsed) problems.push_back("stop status: the reply " + Quoted(reply) + " is no number");
  }
  if (stopped()) return;

  TConnectPars cp;
  api.GetConnectPars(cp);
  // The return code of GetConnectPars is ignored; a default-constructed `cp` decides the
  // generation and the model check.
  r.CurrentGeneration = IsCurrentGeneration(cp.ControllerType);
  // The analogue inputs go in order; the first that fails ends them.
  if (cp.ControllerType != kNoAnalogInputsModel) {
    for (size_t i = 0; i < kAnalogInputChannels.size(); ++i) {
      int32_t v = 0;
      r.Analog[i] = StateOf(api.GetAnalogInput(kAnalogInputChannels[i], v));
      if (r.Analog[i] == TReadState::Ok) r.AnalogRaw[i] = v;
      if (r.Analog[i] == TReadState::Unparsed)
        problems.push_back("analogue input " + std::to_string(kAnalogInputChannels[i]) + ": the reply is no number");
      // Example: if channel 7 (index 1) fails, channels 8 and 9 stay None.
      if (r.Analog[i] != TReadState::Ok || stopped()) break;
    }
  }
  if (stopped()) return;

  int32_t v = 0;
  r.PT100 = StateOf(api.GetAnalogInput(kPT100Channel, v));
  if (r.PT100 == TReadState::Ok) r.PT100Raw = v;
  if (r.PT100 == TReadState::Unparsed) problems.push_back("PT100 input: the reply is no number");
  // A PT100 query that failed skips the motor and resistance queries; an unparsed PT100 reply
  // still goes on.
  if (r.PT100 == TReadState::None || stopped()) return;
  v = 0;
  r.Motor = StateOf(api.GetAnalogInput(kMotorVoltageChannel, v));
  if (r.Motor == TReadState::Ok) r.MotorRaw = v;
  if (r.Motor == TReadState::Unparsed) problems.push_back("motor voltage: the reply is no number");
  if (stopped()) return;

  std::string text;
  text.reserve(10);
  if (api.SendString("?pt100res\r", text, true, kShortQueryTimeoutMs) == kResultOk) {
    r.PT100Res = ParsePT100Reply(text, r.PT100Text);
    if (r.PT100Res == TReadState::Unparsed)
      problems.push_back("PT100 resistance: the reply " + Quoted(text) + " is no resistance");
  }
}

void TDAInputThread::Report(const std::vector<std::string>& problems) {
  for (const std::string& p : problems) {
    // A problem is logged only when it was absent in the previous cycle, so one that goes away for
    // a cycle and returns is logged again.
    if (std::find(lastProblems_.begin(), lastProblems_.end(), p) != lastProblems_.end()) continue;
    if (!onLog_) continue;
    try {
      onLog_("Eingänge/Ausgänge: " + p);
    } catch (...) {
      // A log that cannot take the line loses it; the reading goes on.
    }
  }
  // The list is replaced even without a log callback, so problems are tracked the same way either
  // way.
  lastProblems_ = problems;
}

void TDAInputThread::Execute() {
  const auto stopRequested = [this] { return TerminateRequested(); };
  std::unique_lock<std::mutex> g(lock_);
  while (!terminated_) {
    // lock_ is released for the queries, so Terminate and Finished do not block behind a slow
    // exchange.
    g.unlock();
    // Counts every cycle begun, including cycles that end early or find no connection.
    ++cycles_;
    TDAReading r;
    r.Serial = serial_;
    std::vector<std::string> problems;
    // Nothing a reply does leaves this thread: a cycle that ends early
    // still hands on what it read.
    try {
      ReadCycle(api_, high_.load(), stopRequested, r, problems);
    } catch (const std::exception& e) {
      problems.push_back(std::string("the reading cycle ended early: ") + e.what());
    } catch (...) {
      problems.push_back("the reading cycle ended early");
    }
    Report(problems);
    // A stop that arrives after this check still delivers this record; the receiver tells such
    // records apart by Serial.
    if (onReading_ && !TerminateRequested()) {
      try {
        onReading_(std::move(r));
      } catch (...) {
        // The receiver is going; the next cycle tries again.
      }
    }
    g.lock();
    // Checked again after relocking, so a Terminate during the cycle skips the pause.
    if (terminated_) break;
    wake_.wait_for(g, std::chrono::milliseconds(interval_), [this] { return terminated_; });
  }
  // Set while lock_ is still held, so Stop's wait on done_ cannot miss it.
  finished_ = true;
  done_.notify_all();
}

}  // namespace ortax
