// The input thread of the "Eingänge/Ausgänge" page. It lives only while the
// page is shown. While the controller is connected it reads, every
// Interval milliseconds: the digital inputs of the shown bank ("?digin" or
// "?diginext"), the limit switches, the stop status, the analogue inputs 6
// to 9 (not on controllers of model 6), the PT100 input (channel 10), the
// motor voltage (channel 5) and the PT100 resistance text. Each cycle's
// reading goes to the callback as one copied record, which says per value
// whether it was read, failed (the page keeps what it shows) or came back
// in a form that does not parse (the page shows "?").
//
// Delivery: the callback runs on the thread and must only hand the record
// on (the window posts it to its main thread); it never waits for the main
// thread. So Stop() never deadlocks with a reading on its way: Stop() wakes
// the thread, lets the exchange in progress end (running the
// process-messages hook meanwhile, so the windows stay alive), and joins it.
// A cycle that sees the stop request skips its remaining queries. Readings
// that arrive after Stop() began belong to no page any more; the receiver
// tells them by Serial().
//
// Nothing that a reply can do crosses the thread: every query goes through
// the API object, which turns failures into result codes, and the cycle
// itself runs inside a guard. A reply that does not parse is written to the
// log callback once, when it starts (not every cycle again).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/IOPageText.h"

namespace ortax {

class TVantikGer;

// One reading cycle, as copied values.
struct TDAReading {
  uint64_t Serial = 0;  // of the thread that read it
  bool High = false;    // the bank the digital word belongs to (true: 16-31)
  bool CurrentGeneration = false;

  TReadState Digital = TReadState::None;
  int32_t DigitalWord = 0;  // bit k = input k of the bank
  TReadState Switches = TReadState::None;
  int32_t SwitchWord = 0;  // see LimitSwitchMin / LimitSwitchMax
  TReadState Stop = TReadState::None;
  int32_t StopStatus = 0;
  std::array<TReadState, 4> Analog{};  // channels 6, 7, 8, 9
  std::array<int32_t, 4> AnalogRaw{};
  TReadState PT100 = TReadState::None;  // channel 10
  int32_t PT100Raw = 0;
  TReadState Motor = TReadState::None;  // channel 5
  int32_t MotorRaw = 0;
  TReadState PT100Res = TReadState::None;
  std::string PT100Text;
};

// The analogue channels a cycle reads.
inline constexpr std::array<int32_t, 4> kAnalogInputChannels{6, 7, 8, 9};
inline constexpr int32_t kPT100Channel = 10;
inline constexpr int32_t kMotorVoltageChannel = 5;
// Controller model whose analogue inputs 6..9 are not read.
inline constexpr int32_t kNoAnalogInputsModel = 6;
// Time-out of the stop-status and PT100 text queries.
inline constexpr int32_t kShortQueryTimeoutMs = 100;

class TDAInputThread {
 public:
  using TReadingProc = std::function<void(TDAReading reading)>;
  using TLogProc = std::function<void(const std::string& line)>;

  // Starts reading at once. `intervalMs` below 1 counts as 1. `serial` is
  // copied into every reading. Both callbacks run on the thread.
  TDAInputThread(TVantikGer& api, TReadingProc onReading, TLogProc onLog, int32_t intervalMs = 200,
                 uint64_t serial = 0);
  // Stops the thread (see Stop).
  ~TDAInputThread();
  TDAInputThread(const TDAInputThread&) = delete;
  TDAInputThread& operator=(const TDAInputThread&) = delete;

  uint64_t Serial() const { return serial_; }
  int32_t Interval() const { return interval_; }

  // The bank whose inputs are read from the next cycle on.
  bool High() const { return high_.load(); }
  void SetHigh(bool high) { high_.store(high); }

  // Asks the thread to end and wakes it; returns at once.
  void Terminate();
  // Terminate, then wait for the end while the process-messages hook runs,
  // then join. Further calls do nothing; from the thread itself only
  // Terminate happens.
  void Stop();
  // The loop has ended.
  bool Finished() const;
  // Number of cycles begun (for tests).
  uint64_t Cycles() const { return cycles_.load(); }

  // One reading cycle on `api` for bank `high` into `reading`, as the
  // thread runs it. `stopRequested` ends it between two queries. Problems
  // (replies that do not parse) are appended to `problems`, one line each.
  static void ReadCycle(TVantikGer& api, bool high, const std::function<bool()>& stopRequested,
                        TDAReading& reading, std::vector<std::string>& problems);

 private:
  void Execute();
  bool TerminateRequested() const;
  void Report(const std::vector<std::string>& problems);

  TVantikGer& api_;
  TReadingProc onReading_;
  TLogProc onLog_;
  const int32_t interval_;
  const uint64_t serial_;
  std::atomic<bool> high_{false};
  std::atomic<uint64_t> cycles_{0};
  mutable std::mutex lock_;
  std::condition_variable wake_;  // the pause between cycles
  std::condition_variable done_;  // Stop waits here for the end
  bool terminated_ = false;
  bool finished_ = false;
  // Problems reported in the last cycle: a problem is logged when it
  // begins, not again while it lasts.
  std::vector<std::string> lastProblems_;
  std::thread::id worker_;
  std::mutex joinLock_;
  std::thread thread_;
};

}  // namespace ortax
