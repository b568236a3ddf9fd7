/*
 * Implements TLineGate's state machine with one mutex and one condition variable. Every transition
 * happens under lock_; Release notifies all waiters because Acquire, waiting for Free, and
 * Reclaim, waiting for the end of a borrow, sleep on the same variable.
 */
#include "transport/LineGate.h"

namespace ortax {

void TLineGate::Acquire() {
  std::unique_lock<std::mutex> lock(lock_);
  changed_.wait(lock, [this] { return state_ == State::Free; });
  state_ = State::Held;
}

bool TLineGate::TryAcquire() {
  std::lock_guard<std::mutex> lock(lock_);
  if (state_ != State::Free) return false;
  state_ = State::Held;
  return true;
}

bool TLineGate::TryBorrow() {
  std::lock_guard<std::mutex> lock(lock_);
  // A holder waiting to take the line back goes first.
  if (state_ != State::Lent || reclaiming_) return false;
  state_ = State::Borrowed;
  return true;
}

void TLineGate::Release() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (state_ == State::Held) {
      state_ = State::Free;
    } else if (state_ == State::Borrowed) {
      state_ = State::Lent;
    } else {
      // A release while Free or Lent changes nothing and notifies nobody.
      return;
    }
  }
  changed_.notify_all();
}

bool TLineGate::Lend() {
  std::lock_guard<std::mutex> lock(lock_);
  if (state_ != State::Held) return false;
  state_ = State::Lent;
  return true;
}

void TLineGate::Reclaim() {
  std::unique_lock<std::mutex> lock(lock_);
  reclaiming_ = true;
  // While reclaiming_ is set TryBorrow refuses, so once the current borrower releases, no new
  // borrow can come first.
  changed_.wait(lock, [this] { return state_ != State::Borrowed; });
  reclaiming_ = false;
  state_ = State::Held;
}

bool TLineGate::IsFree() const {
  std::lock_guard<std::mutex> lock(lock_);
  return state_ == State::Free;
}

bool TLineGate::IsLent() const {
  std::lock_guard<std::mutex> lock(lock_);
  return state_ == State::Lent;
}

}  // namespace ortax
