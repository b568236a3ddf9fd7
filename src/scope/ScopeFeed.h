// The receiving side of the oscilloscope. The transport's oscilloscope
// connection calls it from its own thread: message lines (code 3) are
// collected as the pending header, a data block (code 1) completes the
// record. Each complete record is handed, as one shared immutable
// TScopeRecord, to the consumer (the window or the command-line client),
// which is called in the receiving thread without any lock held.
//
// While the feed is not online, lines and blocks are discarded (and the
// pending header is emptied), so a record never mixes two recordings.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "scope/ScopeRecord.h"

namespace ortax::scope {

using TScopeConsumer = std::function<void(TScopeRecordPtr record)>;

// Message codes of the oscilloscope connection.
inline constexpr int32_t kScopeMsgBlock = 1;
inline constexpr int32_t kScopeMsgLine = 3;

class TScopeFeed {
 public:
  TScopeFeed() = default;
  TScopeFeed(const TScopeFeed&) = delete;
  TScopeFeed& operator=(const TScopeFeed&) = delete;
  ~TScopeFeed();

  // Replaces the consumer. When it returns, no call of the old consumer is
  // running any more (unless it is called from inside the consumer itself),
  // so a window may clear it before it goes away.
  void SetConsumer(TScopeConsumer consumer);
  // Going offline (or online) empties the pending header.
  void SetOnline(bool on);
  bool Online() const { return online_.load(); }

  // Code 3: the line is appended to the pending header (a line end is added
  // when it has none). Ignored while offline.
  void AppendHeaderText(std::string_view line);
  // Code 1: the pending header and the block make one record, handed to
  // the consumer; the pending header is emptied. Ignored while offline.
  void DataBlockReceived(std::string_view block);
  // Dispatch by message code (1 and 3; others are ignored).
  void MessageReceived(int32_t code, std::string_view text);

  // Counters for status and tests.
  uint64_t Delivered() const { return delivered_.load(); }
  uint64_t Discarded() const { return discarded_.load(); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::string pending_;
  TScopeConsumer consumer_;
  int calling_ = 0;
  std::thread::id callingThread_;
  uint64_t serial_ = 0;
  std::atomic<bool> online_{false};
  std::atomic<uint64_t> delivered_{0};
  std::atomic<uint64_t> discarded_{0};
};

}  // namespace ortax::scope
