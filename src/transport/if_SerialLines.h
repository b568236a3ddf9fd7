// What the transports over a terminal device share: the serial transport
// (TIFACE_RS232T) and the card transport (TIFACE_PP) both open a device,
// run a reader thread of their own that hands complete lines over (status
// lines while StatusCapture is set to LastStatus and StatusReady, every
// other line to Lines and LineReady), and answer the caller's reads from
// those hand-overs, an abort, a hang-up or the time-out.
//
// Late replies. A read that times out leaves its reply owed. A line (not a
// status line) that comes while a reply is owed is that late reply: a read
// that waits again for the same reply still takes it, but the next command
// never does. Writing a command drops late lines still queued, and
// ClearInput first waits for owed replies and drops them, so that the
// command thread's error query and the connect handshake go on from a quiet
// line. Status lines are never dropped. An owed reply that has not come
// kLateReplyMs after its time-out counts as never coming, so a reply that is
// lost cannot make the link drop later ones.
//
// Who reads the device. While nobody waits for a reply, the reader thread
// does. A command that reads its reply (ReadLine) reads the device itself on
// its own thread, through the same cutting and the same hand-overs, so that
// the reply reaches it without a thread hand-off; meanwhile the reader stays
// away from the device. It comes back kReaderReturnMs after the last such
// read (kReaderReturnWaitedMs while a ReadStatus waits on another thread),
// and at once when a read has to wait for the reader (ReadStatus,
// ClearInput) or the transport ends. While a reply is owed, writing a
// command first takes what came meanwhile, so that the late reply is still
// recognised as late.
//
// A derived transport tells how the reader takes the bytes (TakeInput), how
// it forgets a partial line (ForgetPartialInput) and how drops are noted in
// the log (ReportDropped). Its destructor must call Shutdown() first, so that
// the reader thread has ended before the derived parts go.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/SyncObjects.h"
#include "transport/ThreadHandler.h"
#include "transport/if_Ger.h"
#include "platform/SerialPort.h"

namespace ortax {

class TIFACE_SerialLines : public TIFACE_GER {
 public:
  // Time a write may take, and the time the opening waits for the reader.
  static constexpr int kWriteTimeoutMs = 1000;
  static constexpr int kReaderStartMs = 2000;
  // How long after its read timed out a reply is still awaited as late.
  static constexpr int kLateReplyMs = 3000;
  // How long after a command's own read the reader thread takes the device
  // back.
  static constexpr int kReaderReturnMs = 20;
  // The same while a read waits for a line that the reader hands over.
  static constexpr int kReaderReturnWaitedMs = 2;

  // Ends every read that waits (EAbort), waits until calls running on other
  // threads have left, wakes and joins the reader thread, closes the device.
  ~TIFACE_SerialLines() override;

  // Drops what was received and not yet read and what waits to be sent,
  // including the reader's partial line, and makes a waiting read give up.
  void Purge() override;
  void AbortRead(bool pulseOnly) override;
  int InQueueCount() override;
  int OutQueueCount() override;
  // Whether the device is open and has not hung up.
  bool IsReady() override;
  int ReadLine(std::string& line) override;
  void ReadStatus(std::string& line) override;
  void ArmStatusCapture() override;
  void ClearInput() override;
  void Flush(int mode) override;
  void SetExtValue(int value) override;

  // Whether the device has hung up or failed (cable pulled, other end gone).
  bool PortDead() const { return dead_.load(); }
  // Bytes the reader dropped so far.
  std::uint64_t DroppedBytes() const { return droppedBytes_.load(); }
  // Replies owed by reads that timed out and still awaited (not expired).
  int LateRepliesOwed();
  // Late replies dropped so far.
  std::uint64_t LateRepliesDropped() const { return lateDropped_.load(); }
  // Reads of a reply that wait for the device right now (tests, diagnostics).
  int ReadsWaiting() const { return readsWaiting_.load(); }
  // The value last given to SetExtValue (the reader's requested priority).
  int ReaderPriority() const { return readerPriority_.load(); }

  // --- fields ---
  // The device name given to the opening, as given.
  std::string PortName;
  std::atomic<bool> Terminated{false};
  TEvent LineReady;      // auto-reset: a line was appended to Lines
  TEvent AbortEvent;     // auto-reset: set or pulsed to make a waiting read give up
  TEvent StatusReady;    // auto-reset: a status line was stored in LastStatus
  TEvent ReaderStarted;  // auto-reset: the reader thread runs
  TSyncString LastStatus;
  TSyncStringQueue Lines;  // complete lines, each still ending in CR

 protected:
  static constexpr const char* kMsgOpen = "Error opening com port";
  static constexpr const char* kMsgNotComm = "File handle is not a comm handle. ";
  static constexpr const char* kMsgInit = "Error: init RS232 !";
  static constexpr const char* kMsgReadTimeout = "Timeout read RS232 !";
  static constexpr const char* kMsgLost = "Error read RS232, connection lost!";
  static constexpr const char* kMsgWriteState = "Error: write RS232 ! (ClearCommError)";
  static constexpr const char* kMsgWriteTimeout = "Error: write RS232 ! (TimeOut)";
  static constexpr const char* kMsgWriteCount = "Error: write RS232 ! (CharsWritten)";

  // captureOnStatusRead: ReadStatus sets StatusCapture itself before it
  // waits, instead of relying on ArmStatusCapture.
  TIFACE_SerialLines(TVantikControl* owner, TThList* threadList, bool captureOnStatusRead);

  // Counts the calls running in the transport, so that the destructor can
  // wait until calls on other threads have left before it frees anything.
  class CallGuard {
   public:
    explicit CallGuard(TIFACE_SerialLines& t);
    ~CallGuard();
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;

   private:
    TIFACE_SerialLines& t_;
  };

  // Opens the device (path or "COMn") with stopBits stop bits, trying up to
  // `attempts` times 10 ms apart while it cannot be opened at all. Raises
  // EInitIFACE when it is open already, the transport is being destroyed,
  // or the opening failed.
  void OpenDevice(const std::string& portName, int baud, bool handshake, int attempts, int stopBits);
  // Notes portName, starts the reader thread (registered in ThreadList as
  // "<label> <portName>") and waits up to kReaderStartMs for it to run.
  // Raises EInitIFACE and closes the device when no thread can be started.
  void StartReader(const std::string& portName, const std::string& label);
  // Ends the reader thread and only then releases its registration.
  void StopReader();
  // What the destructors do; a second call does nothing more.
  void Shutdown();
  // Sends all of text within kWriteTimeoutMs; raises EWriteIFACE. From
  // here on, replies still owed are no longer recognisable as late.
  void SendAll(const std::string& text);

  // Reader thread: queues a complete line in Lines (a late reply when one is
  // owed and the line is no status line) and sets LineReady.
  void PushLine(const std::string& line);

  // Marks the device as hung up: every waiting read ends.
  virtual void MarkDead();
  // Raises EAbort while the transport is being destroyed and EReadIFACE
  // once the device has hung up.
  void CheckReadable();

  // --- the reading part: on the thread that reads the device (the reader
  // thread, or a command's thread reading its reply), one at a time ---
  // Once when the reader starts: fresh state for cutting the input.
  virtual void BeginInput() = 0;
  // Input was dropped by ClearInput or Purge: forget the partial line, so
  // that its rest can never prefix the next reply.
  virtual void ForgetPartialInput() = 0;
  virtual void TakeInput(const char* data, std::size_t size) = 0;
  // Bytes read at once by the reader.
  virtual std::size_t InputBufferSize() const = 0;

  // Notes drops since the last note in the log (OnData, direction 0), on the
  // reading side, ahead of the line read.
  virtual void ReportDropped() = 0;

  platform::TSerialPort port_;
  // Manual-reset: set when the device hangs up or the transport is
  // destroyed; every wait of a read includes it.
  TEvent endEvent_{true, false};
  std::atomic<bool> dead_{false};
  std::atomic<bool> closing_{false};
  std::atomic<std::uint64_t> droppedBytes_{0};

 private:
  void ReaderLoop();
  // Parks the reader while a command's thread reads the device; false when
  // the reader is to end.
  bool ReaderMayRead();
  // Reads what the device has and cuts it; ioLock_ held. The byte count,
  // 0 when nothing was there, -1 when the device is gone.
  long TakeAvailableLocked();
  // A read of a reply on the calling thread (see the top); the reply is
  // owed when it times out.
  int ReadLineDirect(std::string& line);
  // Ends a direct read: the reader takes the device back after
  // kReaderReturnMs (kReaderReturnWaitedMs while a ReadStatus waits), at
  // once when the transport ends.
  void EndDirectRead();
  // Gives the device back to the reader thread now.
  void ReturnToReader();
  // A read of a line that the reader thread hands over; owe: a time-out
  // leaves the reply owed.
  int ReadLineFor(std::string& line, bool owe);
  // Makes every running read give up (EAbort) and wakes them.
  void PulseAbort();
  // Waits until no reply is owed any more (each comes or expires), an
  // abort, or the end of the device.
  void AwaitLateReplies();
  // Takes the first queued line.
  bool PopLine(std::string& line);
  // Drops the late lines still queued (noted in the log) and forgets what
  // is owed.
  void DropLateLines();
  // Drops owed replies that have expired; lateLock_ held.
  void PruneLateLocked();

  const bool captureOnStatusRead_;
  std::thread reader_;
  TThreadRegistration registration_;
  std::atomic<int> readerPriority_{0};
  // Counts ClearInput and Purge calls; the reader then forgets its partial line.
  std::atomic<unsigned> clearGeneration_{0};
  // Counts the aborts that end every running read (pulses included).
  std::atomic<unsigned> abortPulses_{0};
  std::atomic<int> readsWaiting_{0};

  // Reading the device: the cutting state, the buffer and the fields below
  // are guarded by ioLock_.
  std::mutex ioLock_;
  std::condition_variable readerReturn_;
  std::vector<char> inputBuffer_;
  unsigned seenClearGeneration_ = 0;
  bool commandReads_ = false;   // a command's thread reads the device, not the reader
  bool directActive_ = false;   // a direct read runs now
  int readerWaits_ = 0;         // reads that wait for the reader thread's hand-over
  Clock::time_point lastDirect_{};

  // Expiry times of owed replies, oldest first.
  std::mutex lateLock_;
  std::deque<Clock::time_point> lateDue_;
  // One flag per line in Lines, in the same order: a late reply. Lines is
  // pushed, popped and cleared only under lateLock_.
  std::deque<bool> lineLate_;
  TEvent lateTaken_;  // auto-reset: a late reply came
  std::atomic<std::uint64_t> lateDropped_{0};

  std::mutex callLock_;
  std::condition_variable callsDone_;
  int activeCalls_ = 0;
};

}  // namespace ortax
