// The hand-over of the controller's unasked messages to the error list.
// Feeders run on the transports' threads: the Ethernet status connection's
// messages (AddMessage) and the card's error records of channel 2
// (AddErrorRecords) and reports of channel 4 (AddMessage). The error list
// takes the pending texts over on its own thread.
//
// A feeder never waits for the consumer: it holds the lock only to append,
// and the consumer only to swap a pending text out. While a feeder appends,
// Feeding() is set, so that a consumer woken meanwhile can come back later
// instead of waiting for the lock. After each append OnPending is called
// (outside the lock, on the feeder's thread) with the window message the
// list expects: kShowErrors or kShowMessages.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace ortax {

class TErrorListFeed {
 public:
  // Window messages of the error list: show pending error records, show
  // pending messages.
  static constexpr int kShowErrors = 1357;
  static constexpr int kShowMessages = 1358;
  // Longest pending text of each kind; what comes beyond it is dropped and
  // counted until the consumer takes the text over.
  static constexpr std::size_t kMaxPending = 1u << 20;

  // Error records of the card (lines "kind TAB axis TAB number TAB seconds
  // TAB milliseconds", separated by CR LF).
  void AddErrorRecords(std::string_view lines);
  // Messages of the controller, one or more lines; each ends in CR LF once
  // appended.
  void AddMessage(std::string_view text);

  // Set before messages flow; called after each append with kShowErrors or
  // kShowMessages. Must not wait for the consumer's thread.
  void SetOnPending(std::function<void(int message)> proc);

  // Consumer side.
  bool Feeding() const { return feeding_.load(); }
  bool HasPending() const { return pending_.load(); }
  // The pending text of each kind (CR LF-separated lines); empties it.
  std::string TakeErrorRecords();
  std::string TakeMessages();
  // Texts dropped because the consumer did not take them over in time.
  std::uint64_t Dropped() const { return dropped_.load(); }

 private:
  void Append(std::string& pending, std::string_view text, int message);

  mutable std::mutex lock_;
  std::string errors_;
  std::string messages_;
  std::function<void(int)> onPending_;
  std::atomic<int> feeders_{0};
  std::atomic<bool> feeding_{false};
  std::atomic<bool> pending_{false};
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace ortax
