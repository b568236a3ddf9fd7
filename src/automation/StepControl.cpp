/*
 * Shares the stop, pause and step flags of a stepping run under one mutex and condition variable.
 * Every setter notifies, so Sleep, WaitWhilePaused and Wait end at once on a change.
 * ReadStatusAndPositions reads the controller's status and positions for the display.
 */
#include "automation/StepControl.h"

#include <chrono>
#include <cmath>

#include "link/VantikGer.h"

namespace ortax {

void ReadStatusAndPositions(TVantikGer& api, const std::function<void(const std::string&)>& status,
                            const std::function<void(const TAxisVector&)>& positions) {
  std::string text;
  // Trailing CR and LF are removed before the text is handed on.
  if (api.GetStatus(text) == 0) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    status(text);
  }
  TAxisVector pos{};
  if (api.GetPos(pos) == 0) positions(pos);
}

void TStepControl::Stop() {
  {
    std::lock_guard<std::mutex> l(lock_);
    stop_ = true;
  }
  wake_.notify_all();
}

void TStepControl::Pause() {
  std::lock_guard<std::mutex> l(lock_);
  paused_ = true;
}

void TStepControl::Continue() {
  {
    std::lock_guard<std::mutex> l(lock_);
    paused_ = false;
  }
  wake_.notify_all();
}

void TStepControl::Next() {
  {
    std::lock_guard<std::mutex> l(lock_);
    next_ = true;
  }
  wake_.notify_all();
}

void TStepControl::Prev() {
  {
    std::lock_guard<std::mutex> l(lock_);
    prev_ = true;
  }
  wake_.notify_all();
}

void TStepControl::SetWaitMode(bool waitForKey, bool ioLink, double pauseSeconds) {
  {
    std::lock_guard<std::mutex> l(lock_);
    waitForKey_ = waitForKey;
    // The handshake is active only when the key wait is off.
    ioLink_ = ioLink && !waitForKey;
    // A pause that is not finite, or is zero or less, becomes 0.0, so Wait does not pause.
    pauseSeconds_ = std::isfinite(pauseSeconds) && pauseSeconds > 0 ? pauseSeconds : 0.0;
  }
  wake_.notify_all();
}

bool TStepControl::StopRequested() const {
  std::lock_guard<std::mutex> l(lock_);
  return stop_;
}

bool TStepControl::Paused() const {
  std::lock_guard<std::mutex> l(lock_);
  return paused_;
}

bool TStepControl::TakeStepBack() {
  std::lock_guard<std::mutex> l(lock_);
  const bool back = prev_;
  prev_ = false;
  // A pending previous is taken and a pending next is kept; otherwise the pending next is consumed
  // by this forward step.
  if (!back) next_ = false;
  return back;
}

bool TStepControl::Sleep(int64_t ms) {
  std::unique_lock<std::mutex> l(lock_);
  if (ms > 0) wake_.wait_for(l, std::chrono::milliseconds(ms), [this] { return stop_; });
  return !stop_;
}

void TStepControl::WaitWhilePaused(const std::function<void(bool)>& joystick) {
  {
    std::lock_guard<std::mutex> l(lock_);
    if (!paused_ || stop_) return;
  }
  // The joystick is on only for the time of the pause.
  if (joystick) joystick(true);
  {
    std::unique_lock<std::mutex> l(lock_);
    wake_.wait(l, [this] { return stop_ || !paused_; });
  }
  if (joystick) joystick(false);
}

void TStepControl::Wait(TVantikGer& api, const std::function<void(bool)>& joystick,
                        const std::function<void(int32_t, const char*)>& check) {
  WaitWhilePaused(joystick);
  std::unique_lock<std::mutex> l(lock_);
  if (stop_) return;
  if (waitForKey_) {
    // The wait also ends when the key wait is switched off.
    wake_.wait(l, [this] { return stop_ || next_ || prev_ || !waitForKey_; });
    return;
  }
  if (ioLink_) {
    // The lock is released while the controller is called, so the setters are not blocked.
    l.unlock();
    // Handshake: set output 0, poll input bit 0 every 5 ms until it is set (or a stop comes, or
    // the handshake is switched off), then clear output 0.
    check(api.SetDigitalOutput(0, true), "SetDigitalOutput");
    for (;;) {
      int32_t bits = 0;
      if (api.GetDigitalInputs(bits) == 0 && (bits & 1) != 0) break;
      std::unique_lock<std::mutex> w(lock_);
      if (stop_ || !ioLink_) break;
      wake_.wait_for(w, std::chrono::milliseconds(5));
    }
    check(api.SetDigitalOutput(0, false), "SetDigitalOutput");
    return;
  }
  // Example: 1.5 seconds gives 1500 ms.
  const auto ms = static_cast<int64_t>(std::llround(pauseSeconds_ * 1000.0));
  if (ms > 0) wake_.wait_for(l, std::chrono::milliseconds(ms), [this] { return stop_; });
}

}  // namespace ortax
