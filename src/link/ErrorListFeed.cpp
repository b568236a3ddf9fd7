/*
 * Appends controller texts to one of two pending buffers under one lock, and lets the consumer
 * swap each buffer out whole. Append keeps a count of feeders, so Feeding() stays true while any
 * feeder is inside. HasPending() tracks whether either buffer still holds text.
 */
#include "link/ErrorListFeed.h"

namespace ortax {

void TErrorListFeed::SetOnPending(std::function<void(int message)> proc) {
  std::lock_guard<std::mutex> guard(lock_);
  onPending_ = std::move(proc);
}

void TErrorListFeed::Append(std::string& pending, std::string_view text, int message) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  if (text.empty()) return;
  std::function<void(int)> notify;
  {
    ++feeders_;
    feeding_.store(true);
    std::lock_guard<std::mutex> guard(lock_);
    // The 2 stands for the CR LF. A text that would push the buffer past kMaxPending is dropped
    // whole rather than cut, and is only counted.
    if (pending.size() + text.size() + 2 > kMaxPending) {
      ++dropped_;
    } else {
      pending.append(text);
      pending += "\r\n";
      pending_.store(true);
    }
    // The callback is copied under the lock and called after the lock is released, so the callback
    // can call TakeErrorRecords or TakeMessages without blocking on lock_.
    notify = onPending_;
    if (--feeders_ == 0) feeding_.store(false);
  }
  if (notify) notify(message);
}

void TErrorListFeed::AddErrorRecords(std::string_view lines) { Append(errors_, lines, kShowErrors); }

void TErrorListFeed::AddMessage(std::string_view text) { Append(messages_, text, kShowMessages); }

std::string TErrorListFeed::TakeErrorRecords() {
  std::lock_guard<std::mutex> guard(lock_);
  std::string out;
  out.swap(errors_);
  // HasPending stays set when the other kind of text is still waiting.
  pending_.store(!messages_.empty());
  return out;
}

std::string TErrorListFeed::TakeMessages() {
  std::lock_guard<std::mutex> guard(lock_);
  std::string out;
  out.swap(messages_);
  pending_.store(!errors_.empty());
  return out;
}

}  // namespace ortax
