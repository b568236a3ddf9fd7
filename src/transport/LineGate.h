// Who may talk on the line to the controller right now. Commands run strictly
// one at a time; whichever thread runs one holds the gate for its duration.
//
// A holder that waits for something that only the controller decides (the
// status line at the end of a motion) lends the line while it waits: another
// thread may then borrow it for one short command, and the holder takes it
// back only once that command is done. Lending and borrowing give the same
// order of events as running the short command nested inside the wait, on
// the holder's own thread.
//
//   Free --Acquire/TryAcquire--> Held --Release--> Free
//   Held --Lend--> Lent --TryBorrow--> Borrowed --Release--> Lent
//   Lent --Reclaim--> Held   (waits while Borrowed)
#pragma once

#include <condition_variable>
#include <mutex>

namespace ortax {

class TLineGate {
 public:
  TLineGate() = default;
  TLineGate(const TLineGate&) = delete;
  TLineGate& operator=(const TLineGate&) = delete;

  // Waits until the line is free and holds it.
  void Acquire();
  // Holds the line when it is free; false at once otherwise.
  bool TryAcquire();
  // Borrows the line when it is lent; false at once otherwise.
  bool TryBorrow();
  // Ends a hold (the line is free) or a borrow (the line is lent again).
  void Release();
  // The holder lends the line; false (and nothing changes) unless it is held.
  bool Lend();
  // The holder takes the lent line back, after the borrower, if any, is
  // done; meanwhile nobody else may borrow it.
  void Reclaim();

  // For tests and diagnostics.
  bool IsFree() const;
  bool IsLent() const;

 private:
  enum class State { Free, Held, Lent, Borrowed };
  mutable std::mutex lock_;
  std::condition_variable changed_;
  State state_ = State::Free;
  bool reclaiming_ = false;  // the holder waits to take the line back
};

// Lends the line for the lifetime of the object when a gate is given and its
// line is held; takes it back at the end, however the scope ends.
class TLineLend {
 public:
  explicit TLineLend(TLineGate* gate) : gate_(gate != nullptr && gate->Lend() ? gate : nullptr) {}
  ~TLineLend() {
    if (gate_ != nullptr) gate_->Reclaim();
  }
  TLineLend(const TLineLend&) = delete;
  TLineLend& operator=(const TLineLend&) = delete;

 private:
  TLineGate* gate_;
};

}  // namespace ortax
