// The transport of the "PP" card (interface type 5). The card appears as a
// terminal device: commands and replies are the same CR-terminated lines as
// on the serial transport, and in between the card sends data blocks (ENQ ..
// DC3, see CardBlock.h) addressed to numbered channels: 1 and 3 oscilloscope
// and trigger data, 2 controller error records, 4 other reports.
//
// The reading (see TIFACE_SerialLines) separates blocks from text. Text
// lines go as on the serial transport to Lines / LastStatus, except that a status line is first
// offered to the message callback with code 10000, which may consume it
// (result 65536) while StatusCapture is off. Each good block with a channel
// above 0 is decoded to text and goes to the message callback with the
// channel as code, then to the consumer of its channel (SetChannelConsumer);
// blocks of channel 2 also go to OnData with direction 2.
//
// All of these callbacks (message callback, channel consumers, OnData for
// direction 2, OnConnectionLost) run on the thread that reads the device:
// the reader thread, or the thread of a command while it reads its reply
// (any thread that calls the API). They must be safe there, must not wait
// for another thread, and must not call back into the transport's reads.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "transport/CardBlock.h"
#include "transport/if_SerialLines.h"

namespace ortax {

// Message callback code of a status line offered to the application.
inline constexpr int kCardStatusCode = 10000;
// Result of the message callback that consumes a status line.
inline constexpr int kCardStatusConsumed = 0x10000;
// The notification "the card stopped" (window message WM_CONNECTIONLOST).
inline constexpr int kWmConnectionLost = 1438;
// Direction of OnData for a channel-2 block (error records).
inline constexpr int kCardErrorDataDirection = 2;

// Receives the decoded blocks of one channel, on the thread that reads the
// device.
using TCardChannelConsumer = std::function<void(int channel, const std::string& text)>;

// A bounded queue that a consumer on another thread can install for a
// channel (Consumer()) and take blocks from. Blocks beyond the capacity are
// counted and dropped, never piled up.
class TCardBlockQueue {
 public:
  explicit TCardBlockQueue(std::size_t capacity = 1024) : capacity_(capacity) {}
  // A consumer for SetChannelConsumer; the queue must outlive its use.
  TCardChannelConsumer Consumer();
  void Push(int channel, const std::string& text);
  // Waits up to timeoutMs (kWaitInfinite: no limit) for a block.
  bool Pop(TCardBlock& block, int timeoutMs = 0);
  std::size_t Count() const;
  std::uint64_t Dropped() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::condition_variable ready_;
  std::deque<TCardBlock> items_;
  std::size_t capacity_;
  std::uint64_t dropped_ = 0;
};

class TIFACE_PP : public TIFACE_SerialLines {
 public:
  static constexpr int kFirstChannel = 1;
  static constexpr int kLastChannel = 4;
  // Longest text line and longest block the reader keeps.
  static constexpr std::size_t kMaxPendingText = 4096;
  static constexpr std::size_t kMaxPendingBlock = 1u << 20;
  static constexpr int kOpenAttempts = 11;

  explicit TIFACE_PP(TVantikControl* owner = nullptr, TThList* threadList = nullptr);
  // Ends every read that waits (EAbort), waits for calls on other threads to
  // leave, wakes and joins the reader thread, closes the device.
  ~TIFACE_PP() override;

  // Opens the card's device (a path, or "COMn", or a name under /dev/) at
  // the baud rate `baud` with RTS/CTS flow control, retrying for about
  // 100 ms, and starts the reader thread. Then waits SettleMs for the card.
  // EInitIFACE on failure; nothing stays open then.
  void OpenNet(const std::string& comName, int baud) override;
  // flag = true arms the status capture before anything is sent, so the
  // status line that ends a motion is captured. ReadStatus arms it too.
  int Write(const std::string& text, bool flag) override;
  // Open, not hung up, and not holding its output for CTS.
  bool IsReady() override;
  // Stores a copy of the request; returns its index in the list.
  int SpecialCommand(TSpecialRequest& request) override;

  // The consumer of channel 1..4 (null: none). Safe from any thread; a
  // consumer being replaced may still get the block in hand.
  void SetChannelConsumer(int channel, TCardChannelConsumer consumer);

  std::vector<TSpecialRequest> SpecialRequests() const;
  // DroppedBytes(): bytes dropped so far (stray DC3, bad blocks, overlong
  // lines); bad blocks among them:
  std::uint64_t BadBlocks() const { return badBlocks_.load(); }

  // --- fields ---
  // Called once (on the reading thread) when the device hangs up or fails:
  // the command thread turns it into WM_CONNECTIONLOST (1438). Set before
  // OpenNet.
  std::function<void(TIFACE_PP* sender)> OnConnectionLost;
  // Pause after the reader started, for the card to settle (ms).
  int SettleMs = 500;
  std::atomic<int32_t> BlockCount{0};
  std::atomic<bool> WriteBusy{false};

 protected:
  // Once only: also pulses AbortEvent and calls OnConnectionLost (unless the
  // transport is being destroyed).
  void MarkDead() override;
  void BeginInput() override;
  void ForgetPartialInput() override;
  void TakeInput(const char* data, std::size_t size) override;
  std::size_t InputBufferSize() const override { return 64 * 1024; }
  // "[blockerror: n blocks, m bytes dropped]".
  void ReportDropped() override;

 private:
  void HandLine(const std::string& line);
  void HandBlock(const TCardBlock& block);

  // The reading's (under the transport's reading lock); a fresh parser for
  // every reader.
  std::optional<TCardStreamParser> parser_;
  TCardStreamParser::TSink sink_;
  std::atomic<std::uint64_t> badBlocks_{0};

  std::mutex reportLock_;
  std::uint64_t badReported_ = 0;
  std::uint64_t bytesReported_ = 0;
  std::mutex writeLock_;
  mutable std::mutex specialLock_;
  std::vector<TSpecialRequest> special_;
  std::mutex consumerLock_;
  std::array<TCardChannelConsumer, kLastChannel + 1> consumers_;
};

}  // namespace ortax
