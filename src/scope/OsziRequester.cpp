/*
 * Runs the request cycle on three atomic flags and a counter. Start arms it, the caller's loop
 * then calls Wait and Request, RecordShown decides whether another round follows, and Stop may end
 * it at any point, even from inside the pump.
 */
#include "scope/OsziRequester.h"

#include <chrono>
#include <thread>

#include "link/VantikGer.h"

namespace ortax::scope {

bool TOsziRequester::Connected() const { return api_ && api_->IsConnected(); }

bool TOsziRequester::Start(bool continuous) {
  // Cleared first so that an earlier Stop does not end the new wait.
  stop_.store(false);
  continuous_.store(continuous);
  active_.store(true);
  return Connected();
}

bool TOsziRequester::RequestOnce() { return Start(false); }

int32_t TOsziRequester::Stop() {
  stop_.store(true);
  active_.store(false);
  return Connected() ? api_->OsziReset() : 0;
}

bool TOsziRequester::Wait(const std::function<void()>& pump) {
  for (int32_t i = 0; i < Delay; ++i) {
    if (stop_.load() || !active_.load()) return false;
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Checked again because Stop may arrive during the last pump call.
  return !stop_.load() && active_.load();
}

int32_t TOsziRequester::Request(bool* started) {
  if (started) *started = false;
  if (!active_.load() || stop_.load() || !Connected()) return -1;
  bool on = false;
  const int32_t r = api_->SetOsziRecordOn(on);
  // Counted even when the controller answers with an error.
  requests_.fetch_add(1);
  if (started) *started = r == 0 && on;
  return r;
}

bool TOsziRequester::RecordShown(bool online) {
  if (active_.load() && continuous_.load() && !stop_.load() && online && Connected()) return true;
  // Any failed condition ends requesting.
  active_.store(false);
  return false;
}

}  // namespace ortax::scope
