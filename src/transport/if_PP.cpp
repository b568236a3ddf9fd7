/*
 * Implements the card transport on the shared serial reader, plus a bounded thread-safe queue that
 * can serve as a channel consumer. BeginInput builds a stream parser whose sink sends text lines
 * to HandLine and decoded blocks to HandBlock, and TakeInput feeds it the bytes the reader pulls
 * from the device. HandLine offers status lines to the message callback before capturing or
 * queuing them. HandBlock fans blocks out to the message callback, OnData and the per-channel
 * consumers. ReportDropped turns the parser's drop counters into one note per change, and Write
 * waits for the device's output queue to drain.
 */
#include "transport/if_PP.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace ortax {

namespace {

// "hh:nn:ss:zzz", local time of day.
std::string TimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the current second, taken from the same time point as secs so the two
  // agree.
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
  return [this](int channel, const std::string& text) { Push(channel, text); };
}

void TCardBlockQueue::Push(int channel, const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A full queue counts and discards the block: with capacity 1024, the 1025th block not yet
    // popped raises Dropped() to 1.
    if (items_.size() >= capacity_) {
      ++dropped_;
      return;
    }
    items_.push_back(TCardBlock{channel, text});
  }
  // Notified after the lock is released; wakes one waiting Pop.
  ready_.notify_one();
}

bool TCardBlockQueue::Pop(TCardBlock& block, int timeoutMs) {
  std::unique_lock<std::mutex> lock(lock_);
  const auto has = [this] { return !items_.empty(); };
  // A negative timeout waits without limit; zero only checks, returning false at once when empty.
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

TIFACE_PP::TIFACE_PP(TVantikControl* owner, TThList* threadList)
    : TIFACE_SerialLines(owner, threadList, true) {}

TIFACE_PP::~TIFACE_PP() { Shutdown(); }

void TIFACE_PP::OpenNet(const std::string& comName, int baud) {
  CallGuard call(*this);
  // The card runs with one stop bit and RTS/CTS flow control.
  OpenDevice(comName, baud, true, kOpenAttempts, 1);
  StartReader(comName, "card reader");
  // The pause comes after the reader started, so output the card sends meanwhile is already being
  // read.
  if (SettleMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(SettleMs));
}

void TIFACE_PP::BeginInput() {
  // A fresh parser for each reader, so nothing half-parsed carries over from an earlier one.
  parser_.emplace(kMaxPendingText, kMaxPendingBlock);
  sink_.OnLine = [this](const std::string& line) { HandLine(line); };
  sink_.OnBlock = [this](const TCardBlock& block) { HandBlock(block); };
  sink_.OnDrop = [this](TCardStreamParser::TDrop what, TCardParse why, std::size_t bytes) {
    // Every kind of drop adds to the byte total; only bad blocks are also counted and logged.
    droppedBytes_ += bytes;
    if (what == TCardStreamParser::TDrop::BadBlock) {
      ++badBlocks_;
      std::fprintf(stderr, "ortax: card %s: blockerror (%s, %zu bytes)\n", PortName.c_str(),
                   CardParseText(why), bytes);
    }
  };
}

void TIFACE_PP::ForgetPartialInput() { parser_->Clear(); }

void TIFACE_PP::TakeInput(const char* data, std::size_t size) {
  // Callbacks of the application run here; none may end this thread.
  try {
    parser_->Take(data, size, sink_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ortax: card %s: callback failed: %s\n", PortName.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "ortax: card %s: callback failed\n", PortName.c_str());
  }
}

void TIFACE_PP::HandLine(const std::string& line) {
  if (IsStatusLine(line)) {
    const int answer = DoMessage(line, kCardStatusCode);
    const bool capture = StatusCapture.Get();
    // A status line consumed by the callback (result 0x10000, i.e. 65536) goes no further unless
    // capture is on; while capture is on it goes to LastStatus whatever the callback answered.
    if (answer == kCardStatusConsumed && !capture) return;
    if (capture) {
      LastStatus.Set(line);
      StatusReady.Set();
      return;
    }
  }
  PushLine(line);
}

void TIFACE_PP::HandBlock(const TCardBlock& block) {
  // Channel 0 (the field cannot be negative) is dropped silently.
  if (block.Channel <= 0) return;
  ++BlockCount;
  DoMessage(block.Text, block.Channel);
  if (block.Channel == 2) DoData(kCardErrorDataDirection, TimeOfDay() + "\t" + block.Text);
  if (block.Channel >= kFirstChannel && block.Channel <= kLastChannel) {
    TCardChannelConsumer consumer;
    {
      std::lock_guard<std::mutex> guard(consumerLock_);
      // Copied under the lock and called after it is released, so the consumer runs without
      // consumerLock_ held.
      consumer = consumers_[static_cast<std::size_t>(block.Channel)];
    }
    if (consumer) consumer(block.Channel, block.Text);
  }
}

void TIFACE_PP::MarkDead() {
  // exchange lets only the first caller through, so OnConnectionLost fires at most once until
  // StartReader resets dead_.
  if (dead_.exchange(true)) return;
  endEvent_.Set();
  AbortEvent.Pulse();
  if (!closing_ && OnConnectionLost) {
    try {
      OnConnectionLost(this);
    } catch (...) {
      std::fprintf(stderr, "ortax: card %s: connection-lost handler failed\n", PortName.c_str());
    }
  }
}

void TIFACE_PP::ReportDropped() {
  const std::uint64_t bad = badBlocks_.load();
  const std::uint64_t bytes = droppedBytes_.load();
  std::lock_guard<std::mutex> guard(reportLock_);
  // The counters are read before the lock. The note gives deltas since the last report: 3 bad
  // blocks with 1 already reported gives "2 blocks".
  if (bad == badReported_ && bytes == bytesReported_) return;
  const std::string note = "[blockerror: " + std::to_string(bad - badReported_) + " blocks, " +
                           std::to_string(bytes - bytesReported_) + " bytes dropped]";
  badReported_ = bad;
  bytesReported_ = bytes;
  DoData(0, note);
}

int TIFACE_PP::Write(const std::string& text, bool flag) {
  CallGuard call(*this);
  // Armed before anything is sent, so the card's status line after a
  // motion cannot slip past.
  if (flag) ArmStatusCapture();
  std::lock_guard<std::mutex> busy(writeLock_);
  // BusyOff clears WriteBusy on every exit, including the timeout throw below.
  WriteBusy = true;
  struct BusyOff {
    std::atomic<bool>& flag;
    ~BusyOff() { flag = false; }
  } busyOff{WriteBusy};

  SendAll(text);
  // Until the device has sent everything, within the write's time bound.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
  for (;;) {
    // Polled every 1 ms; the text is echoed to OnData only once the output queue is empty.
    const int queued = port_.OutQueue();
    if (queued <= 0) break;
    if (Clock::now() >= deadline) throw EWriteIFACE(kMsgWriteTimeout);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  DoData(1, text);
  return 0;
}

bool TIFACE_PP::IsReady() {
  // The card holds its input by dropping CTS: nothing can be sent then.
  return TIFACE_SerialLines::IsReady() && !port_.OutputHeldForCts();
}

int TIFACE_PP::SpecialCommand(TSpecialRequest& request) {
  std::lock_guard<std::mutex> guard(specialLock_);
  special_.push_back(request);
  // Index of the copy just stored: 0 for the first request.
  return static_cast<int>(special_.size() - 1);
}

std::vector<TSpecialRequest> TIFACE_PP::SpecialRequests() const {
  std::lock_guard<std::mutex> guard(specialLock_);
  return special_;
}

void TIFACE_PP::SetChannelConsumer(int channel, TCardChannelConsumer consumer) {
  // Channels outside 1..4 are ignored; consumers_ has kLastChannel + 1 slots, so the channel
  // indexes it directly.
  if (channel < kFirstChannel || channel > kLastChannel) return;
  std::lock_guard<std::mutex> guard(consumerLock_);
  consumers_[static_cast<std::size_t>(channel)] = std::move(consumer);
}

}  // namespace ortax
