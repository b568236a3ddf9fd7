// The controls a stepping run (chain or meander) shares with its owner:
// stop, pause, continue, "next" and "previous", and how the run waits
// between two points (pause time, the operator's key, or the input
// handshake). The owner calls the setters from any thread; the run's
// waits wake at once on a change.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "models/VantikTypes.h"

namespace ortax {

class TVantikGer;

// The display after a move: the controller's status text (without its line
// end) and the positions, each handed on only when it could be read (a
// failed read is the next command's business).
void ReadStatusAndPositions(TVantikGer& api, const std::function<void(const std::string&)>& status,
                            const std::function<void(const TAxisVector&)>& positions);

class TStepControl {
 public:
  void Stop();
  void Pause();
  void Continue();
  void Next();
  void Prev();
  // The key wait and the handshake exclude each other; the key wins.
  void SetWaitMode(bool waitForKey, bool ioLink, double pauseSeconds);

  bool StopRequested() const;
  bool Paused() const;
  // The run's step: a pending "previous" (taken), else a forward step
  // (which takes a pending "next").
  bool TakeStepBack();
  // Sleeps up to `ms`; false when a stop came first.
  bool Sleep(int64_t ms);

  // While paused: the joystick on (when given), wait for continue or stop,
  // the joystick off again.
  void WaitWhilePaused(const std::function<void(bool)>& joystick);
  // The wait after a point, as the settings say. `joystick` switches the
  // joystick for a pause (when given); `check` reports a failed command of
  // the handshake (it may throw to end the run).
  void Wait(TVantikGer& api, const std::function<void(bool)>& joystick,
            const std::function<void(int32_t result, const char* what)>& check);

 private:
  mutable std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool paused_ = false;
  bool next_ = false;
  bool prev_ = false;
  bool waitForKey_ = false;
  bool ioLink_ = false;
  double pauseSeconds_ = 0.0;
};

}  // namespace ortax
