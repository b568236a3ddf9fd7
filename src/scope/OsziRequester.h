// The request cycle of the oscilloscope, shared by the window and the
// command-line client: idle -> waiting (Delay) -> recording requested ->
// record received -> shown -> idle, or back to waiting while rolling.
//
// The wait of Delay ms is the caller's: the window waits in steps of 1 ms
// while handling its events (Wait with a pump), the client sleeps. Stop()
// may come from the pump (a button released) and ends the wait at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace ortax {
class TVantikGer;
}

namespace ortax::scope {

class TOsziRequester {
 public:
  explicit TOsziRequester(TVantikGer* api = nullptr) : api_(api) {}
  void SetApi(TVantikGer* api) { api_ = api; }

  // Milliseconds to wait before each request (at least 0).
  int32_t Delay = 1;

  // The request button went down: requesting starts; with `continuous` a
  // new record is requested after each one shown. Returns true when the
  // caller should now wait and Request().
  bool Start(bool continuous);
  // One record without the button (Alt+A).
  bool RequestOnce();
  // The button went up: the wait ends, requesting stops and, when
  // connected, OsziReset is sent. Returns its result (0 when nothing sent).
  int32_t Stop();
  // Rolling switched on or off while requesting.
  void SetContinuous(bool on) { continuous_.store(on); }
  bool Continuous() const { return continuous_.load(); }
  // A request is pending or requesting runs.
  bool Active() const { return active_.load(); }

  // Waits Delay ms in steps of 1 ms, calling pump (may be empty) each step.
  // False when Stop() came meanwhile.
  bool Wait(const std::function<void()>& pump = {});
  // After the wait: only when still active and connected, SetOsziRecordOn.
  // Returns its result code, or -1 when nothing was sent (stopped, idle or
  // not connected); `started` is the controller's answer (reply 1).
  int32_t Request(bool* started = nullptr);
  // A record was shown. True when the next request should follow (rolling,
  // still active, connected and online); otherwise requesting ends (one
  // record per press) and false.
  bool RecordShown(bool online);
  // Number of SetOsziRecordOn sent.
  uint64_t Requests() const { return requests_.load(); }

 private:
  bool Connected() const;
  TVantikGer* api_ = nullptr;
  std::atomic<bool> active_{false};
  std::atomic<bool> continuous_{false};
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> requests_{0};
};

}  // namespace ortax::scope
