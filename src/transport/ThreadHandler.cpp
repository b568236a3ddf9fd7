/*
 * Keeps the thread registry under one mutex. Add hands out increasing keys, and Remove erases an
 * entry and notifies the condition variable. Kill and KillAll call stop routines under the lock,
 * then wait on that variable; the wait releases the lock, so owners can join their threads and
 * call Remove meanwhile. TThreadRegistration removes its key when it is destroyed, released or
 * assigned over.
 */
#include "transport/ThreadHandler.h"

#include <algorithm>
#include <chrono>

namespace ortax {

TThList::~TThList() {
  // Whatever is still registered is asked to end; its owner still joins it.
  KillAll(2000);
}

int TThList::Add(std::thread::id id, std::string name, std::function<void()> requestStop) {
  std::lock_guard<std::mutex> guard(lock_);
  TThreadEntry entry;
  entry.Key = nextKey_++;
  entry.Id = id;
  entry.Name = std::move(name);
  entry.RequestStop = std::move(requestStop);
  entries_.push_back(std::move(entry));
  return entries_.back().Key;
}

void TThList::Remove(int key) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [key](const TThreadEntry& e) { return e.Key == key; }),
                   entries_.end());
  }
  removed_.notify_all();
}

bool TThList::Kill(int key, int boundMs) {
  // A negative bound counts as 0. Then only an entry that is already gone gives true, because
  // Remove needs the lock that is held here until the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(boundMs, 0));
  std::unique_lock<std::mutex> lock(lock_);
  auto find = [&] {
    return std::find_if(entries_.begin(), entries_.end(),
                        [key](const TThreadEntry& e) { return e.Key == key; });
  };
  auto it = find();
  if (it == entries_.end()) return true;
  // Its own entry could never disappear while it waits, since the caller cannot join itself.
  if (it->Id == std::this_thread::get_id()) return false;
  if (it->RequestStop) it->RequestStop();
  removed_.wait_until(lock, deadline, [&] { return find() == entries_.end(); });
  return find() == entries_.end();
}

std::vector<std::string> TThList::KillAll(int boundMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(boundMs, 0));
  std::unique_lock<std::mutex> lock(lock_);
  const auto self = std::this_thread::get_id();
  for (auto& e : entries_) {
    // All stop routines run before the single wait, so the threads wind down together within one
    // deadline.
    if (e.Id != self && e.RequestStop) e.RequestStop();
  }
  auto othersGone = [&] {
    return std::none_of(entries_.begin(), entries_.end(),
                        [&](const TThreadEntry& e) { return e.Id != self; });
  };
  removed_.wait_until(lock, deadline, othersGone);
  std::vector<std::string> left;
  // The calling thread's own entries are listed too.
  for (const auto& e : entries_) left.push_back(e.Name);
  return left;
}

std::size_t TThList::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

std::vector<TThreadEntry> TThList::Entries() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<TThreadEntry> copy;
  for (const auto& e : entries_) copy.push_back(TThreadEntry{e.Key, e.Id, e.Name, {}});
  return copy;
}

TThreadRegistration::TThreadRegistration(TThreadRegistration&& other) noexcept
    : list_(other.list_), key_(other.key_) {
  // Emptied so that its destructor does not remove the entry now owned here.
  other.list_ = nullptr;
  other.key_ = 0;
}

TThreadRegistration& TThreadRegistration::operator=(TThreadRegistration&& other) noexcept {
  if (this != &other) {
    // Assigning over a live registration removes that registration's entry first.
    Release();
    list_ = other.list_;
    key_ = other.key_;
    other.list_ = nullptr;
    other.key_ = 0;
  }
  return *this;
}

void TThreadRegistration::Release() {
  if (list_ != nullptr) list_->Remove(key_);
  list_ = nullptr;
  key_ = 0;
}

}  // namespace ortax
