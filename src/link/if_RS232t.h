// The serial transport: a terminal device (USB serial adapter, built-in
// port, pseudo-terminal) carrying the controller's CR-terminated lines.
//
// A reader thread of its own waits for bytes, cuts them into lines at CR and
// hands them over: status lines (while StatusCapture is set) to LastStatus
// and StatusReady, every other line to Lines and LineReady. The caller's
// reads only wait for a hand-over, an abort, a hang-up or their time-out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "link/LineCutter.h"
#include "link/SyncObjects.h"
#include "link/ThreadHandler.h"
#include "link/if_Ger.h"
#include "platform/SerialPort.h"

namespace ortax {

class TIFACE_RS232T : public TIFACE_GER {
 public:
  // Longest text that one Write sends.
  static constexpr std::size_t kMaxWriteLength = 126;
  // Longest run of bytes without CR that the reader keeps; a longer one is
  // dropped up to and including its CR.
  static constexpr std::size_t kMaxCarryOver = 4096;
  // Time a write may take, and the time OpenSerial waits for the reader.
  static constexpr int kWriteTimeoutMs = 1000;
  static constexpr int kReaderStartMs = 2000;

  explicit TIFACE_RS232T(TVantikControl* owner = nullptr, TThList* threadList = nullptr);
  // Ends every read that waits (EAbort), waits until calls running on other
  // threads have left, wakes and joins the reader thread, closes the port.
  ~TIFACE_RS232T() override;

  // Opens the port (a device path; "COMn" means /dev/ttyS(n-1)), starts the
  // reader thread and tells the controller the flow control ("!cts 1\r" or
  // "!cts 0\r"). Raises EInitIFACE, or EWriteIFACE when that first write
  // fails; a failed open leaves neither thread nor port behind.
  void OpenSerial(const std::string& portName, int baud, bool handshake) override;
  void Purge() override;
  void AbortRead(bool pulseOnly) override;
  int InQueueCount() override;
  int OutQueueCount() override;
  // Whether the port is open and has not hung up.
  bool IsReady() override;
  int ReadLine(std::string& line) override;
  int Write(const std::string& text, bool flag) override;
  void ReadStatus(std::string& line) override;
  void ArmStatusCapture() override;
  void ClearInput() override;
  void Flush(int mode) override;
  void SetExtValue(int value) override;

  // Whether the port has hung up (cable pulled, other end gone).
  bool PortDead() const { return dead_.load(); }
  // Bytes the reader dropped as overlong lines so far.
  std::uint64_t DroppedBytes() const { return dropped_.load(); }
  // The value last given to SetExtValue (the reader's requested priority).
  int ReaderPriority() const { return readerPriority_.load(); }

  // --- fields ---
  // The name given to OpenSerial, as given.
  std::string PortName;
  std::atomic<bool> Terminated{false};
  TEvent LineReady;      // auto-reset: a line was appended to Lines
  TEvent AbortEvent;     // auto-reset: set or pulsed to make a waiting read give up
  TEvent StatusReady;    // auto-reset: a status line was stored in LastStatus
  TEvent ReaderStarted;  // auto-reset: the reader thread runs
  TSyncString LastStatus;
  TSyncStringQueue Lines;  // complete lines, each still ending in CR

 private:
  class CallGuard;

  void ReaderLoop();
  void HandLine(const std::string& line);
  void MarkDead();
  // Raises EAbort while the transport is being destroyed and EReadIFACE
  // once the port has hung up.
  void CheckReadable();
  void ReportDropped();
  void StopReader();

  platform::TSerialPort port_;
  std::thread reader_;
  TThreadRegistration registration_;
  // Manual-reset: set when the port hangs up or the transport is destroyed;
  // every wait of a read includes it.
  TEvent endEvent_{true, false};
  std::atomic<bool> dead_{false};
  std::atomic<bool> closing_{false};
  std::atomic<int> readerPriority_{0};
  std::atomic<std::uint64_t> dropped_{0};
  // Counts ClearInput and Purge calls; the reader then forgets its partial line.
  std::atomic<unsigned> clearGeneration_{0};
  std::uint64_t droppedReported_ = 0;

  std::mutex callLock_;
  std::condition_variable callsDone_;
  int activeCalls_ = 0;
};

}  // namespace ortax
