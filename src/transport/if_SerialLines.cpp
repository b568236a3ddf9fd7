#include "transport/if_SerialLines.h"

#include <chrono>
#include <vector>

namespace ortax {

TIFACE_SerialLines::CallGuard::CallGuard(TIFACE_SerialLines& t) : t_(t) {
  std::lock_guard<std::mutex> guard(t_.callLock_);
  ++t_.activeCalls_;
}

TIFACE_SerialLines::CallGuard::~CallGuard() {
  std::lock_guard<std::mutex> guard(t_.callLock_);
  if (--t_.activeCalls_ == 0) t_.callsDone_.notify_all();
}

TIFACE_SerialLines::TIFACE_SerialLines(TVantikControl* owner, TThList* threadList, bool captureOnStatusRead)
    : TIFACE_GER(owner, threadList), captureOnStatusRead_(captureOnStatusRead) {}

TIFACE_SerialLines::~TIFACE_SerialLines() { Shutdown(); }

void TIFACE_SerialLines::Shutdown() {
  closing_ = true;
  Terminated = true;
  endEvent_.Set();
  PulseAbort();
  {
    std::unique_lock<std::mutex> lock(callLock_);
    callsDone_.wait(lock, [this] { return activeCalls_ == 0; });
  }
  StopReader();
  port_.Close();
}

void TIFACE_SerialLines::StopReader() {
  Terminated = true;
  if (reader_.joinable()) {
    port_.Wake();
    {
      std::lock_guard<std::mutex> guard(ioLock_);
      readerReturn_.notify_all();
    }
    reader_.join();
  }
  // Only now, with the thread joined, does the registry learn that it ended.
  registration_.Release();
}

void TIFACE_SerialLines::OpenDevice(const std::string& portName, int baud, bool handshake, int attempts,
                                    int stopBits) {
  if (port_.IsOpen() || closing_) throw EInitIFACE(kMsgOpen);

  const std::string path = platform::SerialDevicePath(portName);
  platform::TSerialOpenResult opened = platform::TSerialOpenResult::CannotOpen;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    opened = port_.Open(path, baud, handshake, stopBits);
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
}

void TIFACE_SerialLines::StartReader(const std::string& portName, const std::string& label) {
  PortName = portName;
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
    const int key = ThreadList->Add(reader_.get_id(), label + " " + PortName, [this] {
      Terminated = true;
      port_.Wake();
      std::lock_guard<std::mutex> guard(ioLock_);
      readerReturn_.notify_all();
    });
    registration_ = TThreadRegistration(ThreadList, key);
  }
  SetExtValue(2);
  ReaderStarted.Wait(kReaderStartMs);
}

void TIFACE_SerialLines::ReaderLoop() {
  {
    std::lock_guard<std::mutex> guard(ioLock_);
    BeginInput();
    seenClearGeneration_ = clearGeneration_.load();
    inputBuffer_.resize(InputBufferSize());
  }
  ReaderStarted.Set();
  while (ReaderMayRead()) {
    const auto waited = port_.WaitReadable(-1);
    if (Terminated) break;
    switch (waited) {
      case platform::TSerialWaitResult::Woken:
      case platform::TSerialWaitResult::Timeout:
        continue;
      case platform::TSerialWaitResult::HangUp:
      case platform::TSerialWaitResult::Error:
        MarkDead();
        return;
      case platform::TSerialWaitResult::Readable:
        break;
    }
    long n;
    {
      std::lock_guard<std::mutex> guard(ioLock_);
      // A command's thread took the device meanwhile: the bytes are its.
      if (commandReads_) continue;
      n = TakeAvailableLocked();
    }
    if (n < 0) {
      MarkDead();
      return;
    }
  }
}

bool TIFACE_SerialLines::ReaderMayRead() {
  std::unique_lock<std::mutex> lock(ioLock_);
  while (commandReads_ && !Terminated) {
    // Someone waiting for a hand-over of the reader (a status line) gets
    // the reader back sooner.
    const auto returnAfter = std::chrono::milliseconds(readerWaits_ > 0 ? kReaderReturnWaitedMs : kReaderReturnMs);
    if (!directActive_ && Clock::now() >= lastDirect_ + returnAfter) {
      commandReads_ = false;
      break;
    }
    // A burst of commands does not wake the reader for each of them.
    readerReturn_.wait_for(lock, returnAfter);
  }
  return !Terminated;
}

long TIFACE_SerialLines::TakeAvailableLocked() {
  const long n = port_.ReadAvailable(inputBuffer_.data(), inputBuffer_.size());
  if (n <= 0) return n;
  const unsigned generation = clearGeneration_.load();
  if (generation != seenClearGeneration_) {
    ForgetPartialInput();
    seenClearGeneration_ = generation;
  }
  TakeInput(inputBuffer_.data(), static_cast<std::size_t>(n));
  return n;
}

void TIFACE_SerialLines::EndDirectRead() {
  std::lock_guard<std::mutex> guard(ioLock_);
  directActive_ = false;
  lastDirect_ = Clock::now();
  if (Terminated) {
    commandReads_ = false;
    readerReturn_.notify_all();
  }
}

void TIFACE_SerialLines::ReturnToReader() {
  std::lock_guard<std::mutex> guard(ioLock_);
  if (!commandReads_) return;
  commandReads_ = false;
  readerReturn_.notify_all();
}

void TIFACE_SerialLines::PulseAbort() {
  ++abortPulses_;
  // Two reads may wait at once: a motion's status wait and the short
  // command that borrowed the line from it. Each pulse wakes one of them.
  AbortEvent.Pulse();
  AbortEvent.Pulse();
  port_.Wake(platform::TSerialWaiter::Command);
}

void TIFACE_SerialLines::MarkDead() {
  dead_ = true;
  endEvent_.Set();
}

void TIFACE_SerialLines::CheckReadable() {
  if (closing_) throw EAbort();
  if (dead_) throw EReadIFACE(kMsgLost);
}

void TIFACE_SerialLines::SendAll(const std::string& text) {
  if (closing_ || dead_ || !port_.IsOpen()) throw EWriteIFACE(kMsgWriteState);
  bool owed;
  {
    std::lock_guard<std::mutex> guard(lateLock_);
    owed = !lateDue_.empty();
  }
  long taken = 0;
  if (owed) {
    // What came while no one read the device is cut now, before the
    // write, so that a late reply among it is known as late.
    std::lock_guard<std::mutex> guard(ioLock_);
    if (commandReads_) taken = TakeAvailableLocked();
  }
  if (taken < 0) {
    MarkDead();
    throw EWriteIFACE(kMsgWriteState);
  }
  // A line after this write may be its reply; one that came before is not.
  DropLateLines();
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
  if (written != text.size()) throw EWriteIFACE(kMsgWriteCount);
}

void TIFACE_SerialLines::PruneLateLocked() {
  const auto now = Clock::now();
  while (!lateDue_.empty() && lateDue_.front() <= now) lateDue_.pop_front();
}

int TIFACE_SerialLines::LateRepliesOwed() {
  std::lock_guard<std::mutex> guard(lateLock_);
  PruneLateLocked();
  return static_cast<int>(lateDue_.size());
}

void TIFACE_SerialLines::PushLine(const std::string& line) {
  bool late = false;
  {
    std::lock_guard<std::mutex> guard(lateLock_);
    // The line that ends a motion is never taken for a late reply.
    if (!IsStatusLine(line)) {
      PruneLateLocked();
      if (!lateDue_.empty()) {
        lateDue_.pop_front();
        late = true;
      }
    }
    Lines.Push(line);
    lineLate_.push_back(late);
  }
  if (late) lateTaken_.Set();
  LineReady.Set();
}

bool TIFACE_SerialLines::PopLine(std::string& line) {
  std::lock_guard<std::mutex> guard(lateLock_);
  if (!Lines.Pop(line)) return false;
  if (!lineLate_.empty()) lineLate_.pop_front();
  return true;
}

void TIFACE_SerialLines::DropLateLines() {
  std::vector<std::string> dropped;
  {
    std::lock_guard<std::mutex> guard(lateLock_);
    lateDue_.clear();
    std::vector<std::string> keep;
    std::string line;
    while (Lines.Pop(line)) {
      const bool late = !lineLate_.empty() && lineLate_.front();
      if (!lineLate_.empty()) lineLate_.pop_front();
      (late ? dropped : keep).push_back(line);
    }
    lineLate_.clear();
    for (const std::string& l : keep) {
      Lines.Push(l);
      lineLate_.push_back(false);
    }
  }
  for (const std::string& l : dropped) {
    ++lateDropped_;
    DoData(0, "[late reply dropped] " + l);
  }
}

void TIFACE_SerialLines::AwaitLateReplies() {
  for (;;) {
    Clock::time_point due;
    {
      std::lock_guard<std::mutex> guard(lateLock_);
      PruneLateLocked();
      if (lateDue_.empty()) return;
      due = lateDue_.back();
    }
    const int fired = TEvent::WaitAny({&endEvent_, &lateTaken_, &AbortEvent}, RemainingMs(due));
    if (fired == 0 || fired == 2) return;  // the device ended, or an abort
  }
}

int TIFACE_SerialLines::ReadLine(std::string& line) {
  CallGuard call(*this);
  return ReadLineDirect(line);
}

int TIFACE_SerialLines::ReadLineDirect(std::string& line) {
  line.clear();
  CheckReadable();
  const unsigned pulses = abortPulses_.load();
  const auto deadline = Clock::now() + std::chrono::milliseconds(EffectiveReadTimeout());
  {
    std::lock_guard<std::mutex> guard(ioLock_);
    commandReads_ = true;
    directActive_ = true;
  }
  struct End {
    TIFACE_SerialLines& t;
    ~End() { t.EndDirectRead(); }
  } end{*this};
  auto take = [&] {
    ReportDropped();
    DoData(0, line);
    return 0;
  };
  for (;;) {
    // A line handed over already (by the reader, or cut from an earlier
    // read) is taken first.
    if (PopLine(line)) return take();
    CheckReadable();
    if (abortPulses_.load() != pulses || AbortEvent.Wait(0)) throw EAbort();
    // Bytes that are there already end the wait at once.
    ++readsWaiting_;
    const auto waited = port_.WaitReadable(RemainingMs(deadline), platform::TSerialWaiter::Command);
    --readsWaiting_;
    switch (waited) {
      case platform::TSerialWaitResult::Readable: {
        long n;
        {
          std::lock_guard<std::mutex> guard(ioLock_);
          n = TakeAvailableLocked();
        }
        if (n < 0) {
          MarkDead();
          CheckReadable();
        }
        break;
      }
      case platform::TSerialWaitResult::HangUp:
      case platform::TSerialWaitResult::Error:
        MarkDead();
        CheckReadable();
        break;
      case platform::TSerialWaitResult::Woken:
        break;
      case platform::TSerialWaitResult::Timeout:
        if (PopLine(line)) return take();
        {
          std::lock_guard<std::mutex> guard(lateLock_);
          lateDue_.push_back(Clock::now() + std::chrono::milliseconds(kLateReplyMs));
        }
        throw EReadIFACE(kMsgReadTimeout);
    }
  }
}

int TIFACE_SerialLines::ReadLineFor(std::string& line, bool owe) {
  line.clear();
  CheckReadable();
  const auto deadline = Clock::now() + std::chrono::milliseconds(EffectiveReadTimeout());
  for (;;) {
    // A line that is waiting already is taken at once.
    if (PopLine(line)) {
      ReportDropped();
      DoData(0, line);
      return 0;
    }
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
        if (PopLine(line)) {
          ReportDropped();
          DoData(0, line);
          return 0;
        }
        if (owe) {
          std::lock_guard<std::mutex> guard(lateLock_);
          lateDue_.push_back(Clock::now() + std::chrono::milliseconds(kLateReplyMs));
        }
        throw EReadIFACE(kMsgReadTimeout);
    }
  }
}

void TIFACE_SerialLines::ReadStatus(std::string& line) {
  CallGuard call(*this);
  // The capture ends with this read, however it ends.
  struct CaptureOff {
    TSyncFlag& flag;
    ~CaptureOff() { flag.Set(false); }
  } captureOff{StatusCapture};

  if (captureOnStatusRead_) StatusCapture.Set(true);
  line.clear();
  CheckReadable();
  // The status line comes through the reader thread.
  struct ReaderWait {
    TIFACE_SerialLines& t;
    explicit ReaderWait(TIFACE_SerialLines& transport) : t(transport) {
      std::lock_guard<std::mutex> guard(t.ioLock_);
      ++t.readerWaits_;
    }
    ~ReaderWait() {
      std::lock_guard<std::mutex> guard(t.ioLock_);
      --t.readerWaits_;
    }
  } readerWait(*this);
  ReturnToReader();
  const auto deadline = Clock::now() + std::chrono::milliseconds(EffectiveReadTimeout());
  auto take = [&] {
    line = LastStatus.Get();
    ReportDropped();
    DoData(0, line);
  };
  while (Clock::now() < deadline) {
    int fired;
    {
      // Another thread may run a short command meanwhile (see TLineGate).
      TLineLend lend(Gate);
      fired = TEvent::WaitAny({&endEvent_, &StatusReady, &AbortEvent, WakeEvent}, RemainingMs(deadline));
    }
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
        // A command run meanwhile read its reply itself: the status line
        // comes through the reader again.
        ReturnToReader();
        CheckReadable();
        continue;
      default:
        throw EReadIFACE(kMsgReadTimeout);
    }
  }
  // The time ran out (possibly inside OnIdle): one last look without waiting.
  if (StatusReady.Wait(0)) {
    take();
    return;
  }
  throw EReadIFACE(kMsgReadTimeout);
}

void TIFACE_SerialLines::Purge() {
  CallGuard call(*this);
  AbortEvent.Set();
  port_.Wake(platform::TSerialWaiter::Command);
  port_.Purge(true, true);
  ++clearGeneration_;
}

void TIFACE_SerialLines::AbortRead(bool pulseOnly) {
  CallGuard call(*this);
  PulseAbort();
  if (!pulseOnly) AbortEvent.Set();
}

int TIFACE_SerialLines::InQueueCount() {
  CallGuard call(*this);
  return port_.InQueue();
}

int TIFACE_SerialLines::OutQueueCount() {
  CallGuard call(*this);
  return port_.OutQueue();
}

bool TIFACE_SerialLines::IsReady() { return port_.IsOpen() && !dead_ && !closing_; }

void TIFACE_SerialLines::ArmStatusCapture() {
  CallGuard call(*this);
  // A status line left over from an earlier capture must not end the next
  // wait.
  StatusReady.Reset();
  LastStatus.Set(std::string());
  StatusCapture.Set(true);
}

void TIFACE_SerialLines::ClearInput() {
  CallGuard call(*this);
  // Late replies and the quiet line are watched through the reader thread.
  ReturnToReader();
  // A reply that is late still comes: it is dropped here, not taken by the
  // next command.
  AwaitLateReplies();
  DropLateLines();
  ReadTimeout = 500;
  try {
    std::string ignored;
    ReadLineFor(ignored, false);
  } catch (...) {
  }
  port_.Purge(true, false);
  ++clearGeneration_;
  std::lock_guard<std::mutex> guard(lateLock_);
  Lines.Clear();
  lineLate_.clear();
}

void TIFACE_SerialLines::Flush(int mode) {
  CallGuard call(*this);
  TIFACE_GER::Flush(mode);
  AbortEvent.Reset();
}

void TIFACE_SerialLines::SetExtValue(int value) {
  // The reader's priority. Raising a thread's priority needs privileges on
  // Linux; the value is kept and the reader runs at normal priority. It
  // blocks in poll and wakes as soon as bytes arrive.
  readerPriority_ = value;
}

}  // namespace ortax
