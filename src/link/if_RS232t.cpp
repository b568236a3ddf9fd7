/*
 * Runs a serial link to the controller, with its own reader thread that waits for bytes, cuts them
 * into CR-ended lines and hands them over: status lines go to LastStatus while a capture is armed,
 * other non-empty lines go to the Lines queue. ReadLine and ReadStatus only wait on events that
 * the reader, a hang-up, an abort or the destructor raises. Every public call is counted by a
 * CallGuard, and the destructor waits for that count to reach zero before it stops the reader and
 * closes the port. Purge and ClearInput bump a generation counter that tells the reader to drop
 * its partial line.
 */
#include "link/if_RS232t.h"

#include <chrono>
#include <vector>

namespace ortax {

namespace {

// Texts of the exceptions raised below; kMsgWriteLength names the same 126-byte limit as
// kMaxWriteLength.
const char* const kMsgOpen = "Error opening com port";
const char* const kMsgNotComm = "File handle is not a comm handle. ";
const char* const kMsgInit = "Error: init RS232 !";
const char* const kMsgReadTimeout = "Timeout read RS232 !";
const char* const kMsgLost = "Error read RS232, connection lost!";
const char* const kMsgWriteState = "Error: write RS232 ! (ClearCommError)";
const char* const kMsgWriteTimeout = "Error: write RS232 ! (TimeOut)";
const char* const kMsgWriteCount = "Error: write RS232 ! (CharsWritten)";
const char* const kMsgWriteLength = "Error: write RS232 ! (Text longer than 126 bytes)";

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, clamped so that a passed deadline gives 0 rather than a
// negative wait.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// Counts the calls running in the transport, so that the destructor can wait
// until calls on other threads have left before it frees anything.
class TIFACE_RS232T::CallGuard {
 public:
  // The count is raised under callLock_, the same lock the destructor's wait uses, so a call
  // cannot slip in between its check and its sleep.
  explicit CallGuard(TIFACE_RS232T& t) : t_(t) {
    std::lock_guard<std::mutex> guard(t_.callLock_);
    ++t_.activeCalls_;
  }
  ~CallGuard() {
    std::lock_guard<std::mutex> guard(t_.callLock_);
    // Only the last call to leave wakes the destructor.
    if (--t_.activeCalls_ == 0) t_.callsDone_.notify_all();
  }
  CallGuard(const CallGuard&) = delete;
  CallGuard& operator=(const CallGuard&) = delete;

 private:
  TIFACE_RS232T& t_;
};

TIFACE_RS232T::TIFACE_RS232T(TVantikControl* owner, TThList* threadList)
    : TIFACE_GER(owner, threadList) {}

TIFACE_RS232T::~TIFACE_RS232T() {
  // closing_ comes first, so that reads woken by endEvent_ raise EAbort through CheckReadable
  // instead of a lost-connection error.
  closing_ = true;
  Terminated = true;
  endEvent_.Set();
  AbortEvent.Pulse();
  {
    std::unique_lock<std::mutex> lock(callLock_);
    // Waits until no call is left running, so none of them still uses the port or the events when
    // the reader is stopped and the port is closed.
    callsDone_.wait(lock, [this] { return activeCalls_ == 0; });
  }
  StopReader();
  port_.Close();
}

void TIFACE_RS232T::StopReader() {
  Terminated = true;
  if (reader_.joinable()) {
    // Wake breaks the reader out of its wait on the port; without it, join could block until bytes
    // arrived.
    port_.Wake();
    reader_.join();
  }
  // Only now, with the thread joined, does the registry learn that it ended.
  registration_.Release();
}

void TIFACE_RS232T::OpenSerial(const std::string& portName, int baud, bool handshake) {
  CallGuard call(*this);
  if (port_.IsOpen() || closing_) throw EInitIFACE(kMsgOpen);

  // Each failure raises before any state is changed or a thread is started, so nothing needs
  // undoing.
  switch (port_.Open(platform::SerialDevicePath(portName), baud, handshake)) {
    case platform::TSerialOpenResult::Ok:
      break;
    case platform::TSerialOpenResult::CannotOpen:
      throw EInitIFACE(kMsgOpen);
    case platform::TSerialOpenResult::NotATerminal:
      throw EInitIFACE(kMsgNotComm);
    case platform::TSerialOpenResult::CannotConfigure:
      throw EInitIFACE(kMsgInit);
  }
  PortName = portName;
  dead_ = false;
  Terminated = false;
  // endEvent_ is manual-reset and may still be set from an earlier hang-up; it is cleared here so
  // that the new reads do not end at once.
  endEvent_.Reset();
  ReaderStarted.Reset();

  try {
    // If the thread cannot be created, the port opened above is closed again before raising.
    reader_ = std::thread([this] { ReaderLoop(); });
  } catch (...) {
    port_.Close();
    throw EInitIFACE(kMsgInit);
  }
  if (ThreadList != nullptr) {
    // The registry's stop callback does what StopReader does before its join: it sets Terminated
    // and wakes the reader.
    const int key = ThreadList->Add(reader_.get_id(), "RS232 reader " + PortName, [this] {
      Terminated = true;
      port_.Wake();
    });
    registration_ = TThreadRegistration(ThreadList, key);
  }
  SetExtValue(2);
  // The result of this wait is not checked; the open goes on even if the reader has not signalled
  // within kReaderStartMs.
  ReaderStarted.Wait(kReaderStartMs);

  try {
    // A failed first write stops the reader and closes the port again, so the caller's exception
    // leaves neither behind.
    Write(handshake ? "!cts 1\r" : "!cts 0\r", false);
  } catch (...) {
    StopReader();
    port_.Close();
    throw;
  }
}

void TIFACE_RS232T::ReaderLoop() {
  ReaderStarted.Set();
  TLineCutter cutter(kMaxCarryOver);
  unsigned seenClearGeneration = clearGeneration_.load();
  // The dropped count is published before the next line is handed over, so
  // the reading side reports the drop ahead of that line.
  const auto hand = [this, &cutter](const std::string& line) {
    dropped_ = cutter.Dropped();
    HandLine(line);
  };
  std::vector<char> buffer(4096);
  while (!Terminated) {
    // Waits on the port until it is woken, becomes readable or hangs up; Terminated is checked
    // right after, because StopReader and the registry callback wake it this way.
    const auto waited = port_.WaitReadable(-1);
    if (Terminated) break;
    switch (waited) {
      case platform::TSerialWaitResult::Woken:
      case platform::TSerialWaitResult::Timeout:
        continue;
      case platform::TSerialWaitResult::HangUp:
      case platform::TSerialWaitResult::Error:
        // A hang-up or error ends the thread; MarkDead sets endEvent_, so every waiting read fails
        // with the lost-connection error.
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
    if (n > 0) {
      // Input dropped by ClearInput or Purge includes the partial line, so
      // that its rest can never prefix the next reply.
      const unsigned generation = clearGeneration_.load();
      if (generation != seenClearGeneration) {
        cutter.Clear();
        seenClearGeneration = generation;
      }
      cutter.Take(buffer.data(), static_cast<std::size_t>(n), hand);
      // Published again after Take, so bytes dropped with no complete line after them are still
      // counted.
      dropped_ = cutter.Dropped();
    }
  }
}

void TIFACE_RS232T::HandLine(const std::string& line) {
  // A status line goes to LastStatus only while a capture is armed; at any other time it joins
  // Lines like any other line. Empty lines are not queued.
  if (StatusCapture.Get() && IsStatusLine(line)) {
    LastStatus.Set(line);
    StatusReady.Set();
  } else if (!line.empty()) {
    Lines.Push(line);
    LineReady.Set();
  }
}

void TIFACE_RS232T::MarkDead() {
  dead_ = true;
  endEvent_.Set();
}

void TIFACE_RS232T::CheckReadable() {
  if (closing_) throw EAbort();
  if (dead_) throw EReadIFACE(kMsgLost);
}

// Logs only the growth since the last report, for example 4200 dropped and 0 reported gives "[4200
// bytes without CR dropped]", and 4200 becomes the new baseline.
void TIFACE_RS232T::ReportDropped() {
  const std::uint64_t dropped = dropped_.load();
  if (dropped != droppedReported_) {
    const std::uint64_t count = dropped - droppedReported_;
    droppedReported_ = dropped;
    DoData(0, "[" + std::to_string(count) + " bytes without CR dropped]");
  }
}

int TIFACE_RS232T::ReadLine(std::string& line) {
  CallGuard call(*this);
  line.clear();
  CheckReadable();
  const auto deadline = Clock::now() + std::chrono::milliseconds(EffectiveReadTimeout());
  for (;;) {
    // A line that is waiting already is taken at once.
    if (Lines.Pop(line)) {
      ReportDropped();
      DoData(0, line);
      return 0;
    }
    // Indexes follow the list order: 0 hang-up or destruction, 1 a new line, 2 abort, anything
    // else the time-out.
    const int fired = TEvent::WaitAny({&endEvent_, &LineReady, &AbortEvent}, RemainingMs(deadline));
    switch (fired) {
      case 0:
        // Raises EAbort while closing and the lost error once dead; if neither holds, the lost
        // error is raised anyway.
        CheckReadable();
        throw EReadIFACE(kMsgLost);
      case 1:
        // Goes back to the Pop at the top of the loop, which takes the line.
        continue;
      case 2:
        throw EAbort();
      default:
        // One last Pop after the time-out, so a line that arrived as the wait ended is not lost.
        if (Lines.Pop(line)) {
          ReportDropped();
          DoData(0, line);
          return 0;
        }
        throw EReadIFACE(kMsgReadTimeout);
    }
  }
}

void TIFACE_RS232T::ReadStatus(std::string& line) {
  CallGuard call(*this);
  // Turns StatusCapture off on every way out, including exceptions, so that later status lines go
  // to Lines again.
  struct CaptureOff {
    TSyncFlag& flag;
    ~CaptureOff() { flag.Set(false); }
  } captureOff{StatusCapture};

  line.clear();
  CheckReadable();
  const auto deadline = Clock::now() + std::chrono::milliseconds(EffectiveReadTimeout());
  auto take = [&] {
    line = LastStatus.Get();
    ReportDropped();
    DoData(0, line);
  };
  while (Clock::now() < deadline) {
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
        // The WakeEvent branch runs the idle hook and then rechecks the link, since the hook may
        // take time during which the port could hang up or the transport start closing.
        if (OnIdle) OnIdle();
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

int TIFACE_RS232T::Write(const std::string& text, bool /*flag*/) {
  CallGuard call(*this);
  // Checked before the port is touched: a 127-byte text raises at once and sends nothing.
  if (text.size() > kMaxWriteLength) throw EWriteIFACE(kMsgWriteLength);
  if (closing_ || dead_ || !port_.IsOpen()) throw EWriteIFACE(kMsgWriteState);
  std::size_t written = 0;
  switch (port_.WriteAll(text.data(), text.size(), kWriteTimeoutMs, written)) {
    case platform::TSerialWriteResult::Ok:
      break;
    case platform::TSerialWriteResult::Timeout:
      throw EWriteIFACE(kMsgWriteTimeout);
    case platform::TSerialWriteResult::HangUp:
      // A hang-up seen while writing also ends the reads that are waiting, through endEvent_.
      MarkDead();
      throw EWriteIFACE(kMsgWriteState);
    case platform::TSerialWriteResult::Failed:
      throw EWriteIFACE(kMsgWriteState);
  }
  if (written != text.size()) throw EWriteIFACE(kMsgWriteCount);
  // Sent text is passed to DoData with 1 and received lines with 0; it is passed only after every
  // byte was written.
  DoData(1, text);
  return 0;
}

void TIFACE_RS232T::Purge() {
  CallGuard call(*this);
  // The set AbortEvent makes a waiting read raise EAbort; it stays set until a wait takes it or
  // Flush resets it.
  AbortEvent.Set();
  port_.Purge(true, true);
  // The reader sees the new generation and drops its partial line with the purged bytes.
  ++clearGeneration_;
}

void TIFACE_RS232T::AbortRead(bool pulseOnly) {
  CallGuard call(*this);
  // With pulseOnly, waiting reads get only a pulse; otherwise the event is also left set, so a
  // read that starts waiting later gives up as well.
  AbortEvent.Pulse();
  if (!pulseOnly) AbortEvent.Set();
}

int TIFACE_RS232T::InQueueCount() {
  CallGuard call(*this);
  return port_.InQueue();
}

int TIFACE_RS232T::OutQueueCount() {
  CallGuard call(*this);
  return port_.OutQueue();
}

bool TIFACE_RS232T::IsReady() {
  return port_.IsOpen() && !dead_ && !closing_;
}

void TIFACE_RS232T::ArmStatusCapture() {
  CallGuard call(*this);
  // A status line left over from an earlier capture must not end the next
  // wait.
  StatusReady.Reset();
  LastStatus.Set(std::string());
  StatusCapture.Set(true);
}

void TIFACE_RS232T::ClearInput() {
  CallGuard call(*this);
  // The 500 ms read timeout is set here and is not restored afterwards.
  ReadTimeout = 500;
  try {
    std::string ignored;
    // Waits at most 500 ms for one more line, which is logged and thrown away; a timeout, abort or
    // hang-up raised there is swallowed.
    ReadLine(ignored);
  } catch (...) {
  }
  port_.Purge(true, false);
  ++clearGeneration_;
  // Lines is emptied last, after the purge, so that lines handed over before the reader saw the
  // new generation do not survive.
  Lines.Clear();
}

void TIFACE_RS232T::Flush(int mode) {
  CallGuard call(*this);
  TIFACE_GER::Flush(mode);
  // Clears an abort left set by Purge or AbortRead, so that the next read is not ended by it.
  AbortEvent.Reset();
}

void TIFACE_RS232T::SetExtValue(int value) {
  // The reader's priority. Raising a thread's priority needs privileges on
  // Linux; the value is kept and the reader runs at normal priority. It
  // blocks in poll and wakes as soon as bytes arrive.
  readerPriority_ = value;
}

}  // namespace ortax
