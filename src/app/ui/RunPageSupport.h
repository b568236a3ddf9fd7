// What the pages that run a worker (program, chain, meander) share: calls
// from the worker into the page's thread, and the wait for a stopped
// worker when the window closes.
#pragma once

#include <functional>

class QObject;

namespace ortax {

class TRunThread;
class TVantikControl;

// Runs `fn` in `owner`'s thread and waits until it has run (at once when
// called there). The worker is the only caller from outside.
void CallInOwnerThread(QObject* owner, const std::function<void()>& fn);

// The analogue joystick for a run: `on` switches it on (`forRun` remembers
// that the run switched it); off switches it off again only when the run
// had switched it on. `switchJoystick` answers true when it switched on.
void JoystickForRun(bool on, bool& forRun, const std::function<bool(bool on)>& switchJoystick);

// After the run was asked to stop: handles events (the worker may be
// waiting for the page) and aborts the controller's pending command every
// 200 ms until the worker has ended, then joins it.
void WaitForRunEnd(TRunThread& run, TVantikControl& api);

}  // namespace ortax
