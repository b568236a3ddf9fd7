#include "scope/ScopeFeed.h"

#include <algorithm>
#include <vector>

namespace ortax::scope {

namespace {
// Threads currently inside a consumer call of some feed, so that a consumer
// may replace itself without waiting for its own return.
thread_local const TScopeFeed* tCallingFeed = nullptr;
}  // namespace

TScopeFeed::~TScopeFeed() { SetConsumer(nullptr); }

void TScopeFeed::SetConsumer(TScopeConsumer consumer) {
  std::unique_lock lock(mutex_);
  consumer_ = std::move(consumer);
  if (tCallingFeed == this) return;  // called from inside the consumer
  idle_.wait(lock, [this] { return calling_ == 0; });
}

void TScopeFeed::SetOnline(bool on) {
  std::lock_guard lock(mutex_);
  online_.store(on);
  pending_.clear();
}

void TScopeFeed::AppendHeaderText(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!online_.load()) return;
  pending_ += line;
  if (pending_.empty() || pending_.back() != '\n') pending_ += "\r\n";
}

void TScopeFeed::DataBlockReceived(std::string_view block) {
  TScopeConsumer consumer;
  std::shared_ptr<TScopeRecord> record;
  {
    std::lock_guard lock(mutex_);
    if (!online_.load() || !consumer_) {
      pending_.clear();
      discarded_.fetch_add(1);
      return;
    }
    record = std::make_shared<TScopeRecord>();
    record->HeaderText = std::move(pending_);
    pending_.clear();
    record->BlockText = std::string(block);
    record->Serial = ++serial_;
    consumer = consumer_;
    ++calling_;
  }
  const TScopeFeed* outer = tCallingFeed;
  tCallingFeed = this;
  try {
    consumer(std::move(record));
  } catch (...) {
    // A consumer's failure must not reach the transport's thread.
  }
  tCallingFeed = outer;
  delivered_.fetch_add(1);
  {
    std::lock_guard lock(mutex_);
    --calling_;
  }
  idle_.notify_all();
}

void TScopeFeed::MessageReceived(int32_t code, std::string_view text) {
  if (code == kScopeMsgLine) {
    AppendHeaderText(text);
  } else if (code == kScopeMsgBlock) {
    DataBlockReceived(text);
  }
}

}  // namespace ortax::scope
