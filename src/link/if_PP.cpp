/*
 * Serves the card link over a serial port. OpenNet opens the device and starts a reader thread
 * that feeds received bytes to a TCardStreamParser, which delivers text lines and channel blocks.
 * Lines go to the Lines queue and signal LineReady. Status lines go to LastStatus and StatusReady
 * while capture is armed. Blocks go to DoMessage and to the per-channel consumers. ReadLine and
 * ReadStatus wait on those events together with endEvent_ (connection lost) and AbortEvent. Most
 * calls hold a CallGuard, and the destructor waits for the active-call count to reach zero before
 * it stops the reader and closes the port.
 */
#include "link/if_PP.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace ortax {

namespace {

const char* const kMsgOpen = "Error opening com port";
const char* const kMsgNotComm = "File handle is not a comm handle. ";
const char* const kMsgInit = "Error: init RS232 !";
const char* const kMsgReadTimeout = "Timeout read RS232 !";
const char* const kMsgLost = "Error read RS232, connection lost!";
const char* const kMsgWriteState = "Error: write RS232 ! (ClearCommError)";
const char* const kMsgWriteTimeout = "Error: write RS232 ! (TimeOut)";
const char* const kMsgWriteCount = "Error: write RS232 ! (CharsWritten)";

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped at zero, so a deadline that has passed gives a zero wait rather than a negative one.
  return left > 0 ? static_cast<int>(left) : 0;
}

// "hh:nn:ss:zzz", local time of day.
std::string TimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // The millisecond part comes from the epoch time modulo 1000, so 12:03:07 plus 45 ms prints as
  // "12:03:07:045".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%03d", tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

}  // namespace

// ---------------------------------------------------------------------------

TCardChannelConsumer TCardBlockQueue::Consumer() {
  // The returned function holds this queue by pointer, so the queue must outlive every port it is
  // registered with.
  return [this](int channel, const std::string& text) { Push(channel, text); };
}

void TCardBlockQueue::Push(int channel, const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // When the queue is full, the new block is counted and discarded while the older blocks stay.
    if (items_.size() >= capacity_) {
      ++dropped_;
      return;
    }
    items_.push_back(TCardBlock{channel, text});
  }
  // The waiter is notified after the lock is released.
  ready_.notify_one();
}

bool TCardBlockQueue::Pop(TCardBlock& block, int timeoutMs) {
  std::unique_lock<std::mutex> lock(lock_);
  const auto has = [this] { return !items_.empty(); };
  // A negative timeout waits without limit; a zero timeout only checks the queue once.
  if (timeoutMs < 0) {
    ready_.wait(lock, has);
  } else if (!ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), has)) {
    return false;
  }
  block = std::move(items_.front());
  items_.pop_front();
  return true;
}

std::size_t TCardBlockQueue::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return items_.size();
}

std::uint64_t TCardBlockQueue::Dropped() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dropped_;
}

void TCardBlockQueue::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  items_.clear();
}

// ---------------------------------------------------------------------------

class TIFACE_PP::CallGuard {
 public:
  explicit CallGuard(TIFACE_PP& t) : t_(t) {
    std::lock_guard<std::mutex> guard(t_.callLock_);
    // The count lets the destructor wait until no call is inside the object.
    ++t_.activeCalls_;
  }
  ~CallGuard() {
    std::lock_guard<std::mutex> guard(t_.callLock_);
    // The last call to leave wakes the destructor.
    if (--t_.activeCalls_ == 0) t_.callsDone_.notify_all();
  }
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

 private:
  TIFACE_PP& t_;
};

TIFACE_PP::TIFACE_PP(TVantikControl* owner, TThList* threadList) : TIFACE_GER(owner, threadList) {}

TIFACE_PP::~TIFACE_PP() {
  // closing_ makes new opens, writes and reads refuse. The three events wake reads that are
  // already waiting, so activeCalls_ can reach zero before the reader is stopped and the port is
  // closed.
  closing_ = true;
  Terminated = true;
  endEvent_.Set();
  AbortEvent.Pulse();
  {
    std::unique_lock<std::mutex> lock(callLock_);
    callsDone_.wait(lock, [this] { return activeCalls_ == 0; });
  }
  StopReader();
  port_.Close();
}

void TIFACE_PP::StopReader() {
  Terminated = true;
  if (reader_.joinable()) {
    // Wakes the reader out of WaitReadable(-1) so it sees Terminated and ends before the join.
    port_.Wake();
    reader_.join();
  }
  // The thread-list entry is released only after the thread has ended.
  registration_.Release();
}

void TIFACE_PP::OpenNet(const std::string& comName, int baud) {
  CallGuard call(*this);
  if (port_.IsOpen() || closing_) throw EInitIFACE(kMsgOpen);

  const std::string path = platform::SerialDevicePath(comName);
  platform::TSerialOpenResult opened = platform::TSerialOpenResult::CannotOpen;
  // Up to kOpenAttempts tries, 10 ms apart.
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    opened = port_.Open(path, baud, true);
    // Only a busy or missing device is worth another try.
    if (opened != platform::TSerialOpenResult::CannotOpen) break;
  }
  switch (opened) {
    case platform::TSerialOpenResult::Ok:
      break;
    case platform::TSerialOpenResult::CannotOpen:
      throw EInitIFACE(kMsgOpen);
    case platform::TSerialOpenResult::NotATerminal:
      throw EInitIFACE(kMsgNotComm);
    case platform::TSerialOpenResult::CannotConfigure:
      throw EInitIFACE(kMsgInit);
  }
  // State from an earlier connection is reset before the thread starts, so a stale loss or stop
  // request cannot end the new reader at once.
  PortName = comName;
  dead_ = false;
  Terminated = false;
  endEvent_.Reset();
  ReaderStarted.Reset();

  try {
    reader_ = std::thread([this] { ReaderLoop(); });
  } catch (...) {
    port_.Close();
    throw EInitIFACE(kMsgInit);
  }
  if (ThreadList != nullptr) {
    // The thread list's stop request does what StopReader does before joining: it sets Terminated
    // and wakes the wait.
    const int key = ThreadList->Add(reader_.get_id(), "card reader " + PortName, [this] {
      Terminated = true;
      port_.Wake();
    });
    registration_ = TThreadRegistration(ThreadList, key);
  }
  SetExtValue(2);
  // Waits at most kReaderStartMs for the reader to signal, and does not fail when that time runs
  // out.
  ReaderStarted.Wait(kReaderStartMs);
  if (SettleMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
}

void TIFACE_PP::ReaderLoop() {
  ReaderStarted.Set();
  TCardStreamParser parser(kMaxPendingText, kMaxPendingBlock);
  // Purge and ClearInput raise clearGeneration_. Before parsing each chunk the reader compares the
  // counter and drops the parser's partial data, so bytes from before a clear are never joined to
  // later ones.
  unsigned seenClearGeneration = clearGeneration_.load();
  TCardStreamParser::TSink sink;
  sink.OnLine = [this](const std::string& line) { HandLine(line); };
  sink.OnBlock = [this](const TCardBlock& block) { HandBlock(block); };
  sink.OnDrop = [this](TCardStreamParser::TDrop what, TCardParse why, std::size_t bytes) {
    // Every dropped byte is counted for ReportDropped, but only bad blocks are counted separately
    // and written to stderr.
    droppedBytes_ += bytes;
    if (what == TCardStreamParser::TDrop::BadBlock) {
      ++badBlocks_;
      std::fprintf(stderr, "ortax: card %s: blockerror (%s, %zu bytes)\n", PortName.c_str(),
                   CardParseText(why), bytes);
    }
  };
  std::vector<char> buffer(64 * 1024);
  while (!Terminated) {
    // Waits without a time limit, so only data, a wake-up, a hang-up or an error ends the wait.
    const auto waited = port_.WaitReadable(-1);
    if (Terminated) break;
    switch (waited) {
      case platform::TSerialWaitResult::Woken:
      case platform::TSerialWaitResult::Timeout:
        continue;
      case platform::TSerialWaitResult::HangUp:
      case platform::TSerialWaitResult::Error:
        // A hang-up or error marks the link dead and ends the thread for good.
        MarkDead();
        return;
      case platform::TSerialWaitResult::Readable:
        break;
    }
    const long n = port_.ReadAvailable(buffer.data(), buffer.size());
    if (n < 0) {
      MarkDead();
      return;
    }
    if (n == 0) continue;
    const unsigned generation = clearGeneration_.load();
    if (generation != seenClearGeneration) {
      parser.Clear();
      seenClearGeneration = generation;
    }
    // Callbacks of the application run here; none may end this thread.
    try {
      parser.Take(buffer.data(), static_cast<std::size_t>(n), sink);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ortax: card %s: callback failed: %s\n", PortName.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "ortax: card %s: callback failed\n", PortName.c_str());
    }
  }
}

void TIFACE_PP::HandLine(const std::string& line) {
  // Each status line goes to DoMessage first. It is dropped when DoMessage consumed it and no
  // capture is armed. While capture is armed it goes to LastStatus instead of Lines. Otherwise it
  // is queued like any other line.
  if (IsStatusLine(line)) {
    const int answer = DoMessage(line, kCardStatusCode);
    const bool capture = StatusCapture.Get();
    if (answer == kCardStatusConsumed && !capture) return;
    if (capture) {
      LastStatus.Set(line);
      StatusReady.Set();
      return;
    }
  }
  Lines.Push(line);
  LineReady.Set();
}

void TIFACE_PP::HandBlock(const TCardBlock& block) {
  // Channel 0 (the field cannot be negative) is dropped silently.
  if (block.Channel <= 0) return;
  ++BlockCount;
  DoMessage(block.Text, block.Channel);
  // Channel 2 blocks are also logged with a time stamp.
  if (block.Channel == 2) DoData(kCardErrorDataDirection, TimeOfDay() + "\t" + block.Text);
  if (block.Channel >= kFirstChannel && block.Channel <= kLastChannel) {
    TCardChannelConsumer consumer;
    {
      std::lock_guard<std::mutex> guard(consumerLock_);
      // The consumer is copied under the lock and called outside it, so SetChannelConsumer can
      // replace it meanwhile and the old one may still get this block.
      consumer = consumers_[static_cast<std::size_t>(block.Channel)];
    }
    if (consumer) consumer(block.Channel, block.Text);
  }
}

void TIFACE_PP::MarkDead() {
  // The exchange makes the rest run once, even when the reader and Write both see the loss.
  if (dead_.exchange(true)) return;
  endEvent_.Set();
  AbortEvent.Pulse();
  // No loss is reported while the object is being destroyed.
  if (!closing_ && OnConnectionLost) {
    try {
      OnConnectionLost(this);
    } catch (...) {
      std::fprintf(stderr, "ortax: card %s: connection-lost handler failed\n", PortName.c_str());
    }
  }
}

void TIFACE_PP::CheckReadable() {
  if (closing_) throw EAbort();
  if (dead_) throw EReadIFACE(kMsgLost);
}

void TIFACE_PP::ReportDropped() {
  const std::uint64_t bad = badBlocks_.load();
  const std::uint64_t bytes = droppedBytes_.load();
  std::lock_guard<std::mutex> guard(reportLock_);
  // Only the increase since the last report is logged: with 5 bad blocks counted and 3 already
  // reported, the note says 2 blocks.
  if (bad == badReported_ && bytes == bytesReported_) return;
  const std::string note = "[blockerror: " + std::to_string(bad - badReported_) + " blocks, " +
                           std::to_string(bytes - bytesReported_) + " bytes dropped]";
  badReported_ = bad;
  bytesReported_ = bytes;
  DoData(0, note);
}

int TIFACE_PP::ReadLine(std::string& line) {
  CallGuard call(*this);
  line.clear();
  CheckReadable();
  // The deadline is fixed here, and waiting for lines does not extend it.
  const auto deadline = Clock::now() + std::chrono::milliseconds(EffectiveReadTimeout());
  for (;;) {
    if (Lines.Pop(line)) {
      ReportDropped();
      DoData(0, line);
      return 0;
    }
    // The result is the index in this list: 0 loss, 1 line, 2 abort; any other value is the
    // timeout.
    const int fired = TEvent::WaitAny({&endEvent_, &LineReady, &AbortEvent}, RemainingMs(deadline));
    switch (fired) {
      case 0:
        CheckReadable();
        throw EReadIFACE(kMsgLost);
      case 1:
        continue;
      case 2:
        throw EAbort();
      default:
        // One last pop on timeout catches a line that arrived at the very end.
        if (Lines.Pop(line)) {
          ReportDropped();
          DoData(0, line);
          return 0;
        }
        throw EReadIFACE(kMsgReadTimeout);
    }
  }
}

void TIFACE_PP::ReadStatus(std::string& line) {
  CallGuard call(*this);
  // Turns capture off on every way out, thrown errors included.
  struct CaptureOff {
    TSyncFlag& flag;
    ~CaptureOff() { flag.Set(false); }
  } captureOff{StatusCapture};

  StatusCapture.Set(true);
  line.clear();
  CheckReadable();
  const auto deadline = Clock::now() + std::chrono::milliseconds(EffectiveReadTimeout());
  auto take = [&] {
    line = LastStatus.Get();
    ReportDropped();
    DoData(0, line);
  };
  while (Clock::now() < deadline) {
    // WakeEvent at index 3 lets OnIdle run while waiting; that does not extend the deadline.
    const int fired =
        TEvent::WaitAny({&endEvent_, &StatusReady, &AbortEvent, WakeEvent}, RemainingMs(deadline));
    switch (fired) {
      case 0:
        CheckReadable();
        throw EReadIFACE(kMsgLost);
      case 1:
        take();
        return;
      case 2:
        throw EAbort();
      case 3:
        if (OnIdle) OnIdle();
        CheckReadable();
        continue;
      default:
        throw EReadIFACE(kMsgReadTimeout);
    }
  }
  // Once the deadline has passed, a status that is already there is still taken.
  if (StatusReady.Wait(0)) {
    take();
    return;
  }
  throw EReadIFACE(kMsgReadTimeout);
}

int TIFACE_PP::Write(const std::string& text, bool flag) {
  CallGuard call(*this);
  // Armed before anything is sent, so the card's status line after a
  // motion cannot slip past.
  if (flag) ArmStatusCapture();
  // writeLock_ lets only one write run at a time, and WriteBusy is true only inside it.
  std::lock_guard<std::mutex> busy(writeLock_);
  WriteBusy = true;
  struct BusyOff {
    std::atomic<bool>& flag;
    ~BusyOff() { flag = false; }
  } busyOff{WriteBusy};

  if (closing_ || dead_ || !port_.IsOpen()) throw EWriteIFACE(kMsgWriteState);
  std::size_t written = 0;
  switch (port_.WriteAll(text.data(), text.size(), kWriteTimeoutMs, written)) {
    case platform::TSerialWriteResult::Ok:
      break;
    case platform::TSerialWriteResult::Timeout:
      throw EWriteIFACE(kMsgWriteTimeout);
    case platform::TSerialWriteResult::HangUp:
      MarkDead();
      throw EWriteIFACE(kMsgWriteState);
    case platform::TSerialWriteResult::Failed:
      throw EWriteIFACE(kMsgWriteState);
  }
  // A partial write counts as failed even when WriteAll reported success.
  if (written != text.size()) throw EWriteIFACE(kMsgWriteCount);
  // Until the device has sent everything, within the write's time bound.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
  // Polls the output queue every millisecond until it is empty, within a second kWriteTimeoutMs
  // bound counted from after WriteAll.
  for (;;) {
    const int queued = port_.OutQueue();
    if (queued <= 0) break;
    if (Clock::now() >= deadline) throw EWriteIFACE(kMsgWriteTimeout);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Only text that was fully sent is logged.
  DoData(1, text);
  return 0;
}

void TIFACE_PP::Purge() {
  CallGuard call(*this);
  // The event is left set, so reads abort until Flush resets it.
  AbortEvent.Set();
  port_.Purge(true, true);
  // Makes the reader drop any partial data it held from before the purge.
  ++clearGeneration_;
}

void TIFACE_PP::AbortRead(bool pulseOnly) {
  CallGuard call(*this);
  AbortEvent.Pulse();
  // With pulseOnly, only reads waiting now are woken. Otherwise the event is also left set and
  // later reads keep throwing EAbort until Flush.
  if (!pulseOnly) AbortEvent.Set();
}

int TIFACE_PP::InQueueCount() {
  CallGuard call(*this);
  return port_.InQueue();
}

int TIFACE_PP::OutQueueCount() {
  CallGuard call(*this);
  return port_.OutQueue();
}

bool TIFACE_PP::IsReady() { return port_.IsOpen() && !dead_ && !closing_; }

void TIFACE_PP::ArmStatusCapture() {
  CallGuard call(*this);
  StatusReady.Reset();
  LastStatus.Set(std::string());
  StatusCapture.Set(true);
}

void TIFACE_PP::ClearInput() {
  CallGuard call(*this);
  // One line is read and thrown away with any failure ignored; then the input, the parser's
  // partial data and the queued lines are cleared.
  ReadTimeout = 500;
  try {
    std::string ignored;
    ReadLine(ignored);
  } catch (...) {
  }
  port_.Purge(true, false);
  ++clearGeneration_;
  Lines.Clear();
}

void TIFACE_PP::Flush(int mode) {
  CallGuard call(*this);
  TIFACE_GER::Flush(mode);
  // Resets the abort left by Purge or AbortRead, so reads work again.
  AbortEvent.Reset();
}

// Only stores the value.
void TIFACE_PP::SetExtValue(int value) { readerPriority_ = value; }

int TIFACE_PP::SpecialCommand(TSpecialRequest& request) {
  std::lock_guard<std::mutex> guard(specialLock_);
  // Requests are only stored; the returned number is the request's position in the list.
  special_.push_back(request);
  return static_cast<int>(special_.size() - 1);
}

std::vector<TSpecialRequest> TIFACE_PP::SpecialRequests() const {
  std::lock_guard<std::mutex> guard(specialLock_);
  return special_;
}

void TIFACE_PP::SetChannelConsumer(int channel, TCardChannelConsumer consumer) {
  // Channels outside kFirstChannel to kLastChannel are ignored without an error.
  if (channel < kFirstChannel || channel > kLastChannel) return;
  std::lock_guard<std::mutex> guard(consumerLock_);
  consumers_[static_cast<std::size_t>(channel)] = std::move(consumer);
}

}  // namespace ortax
