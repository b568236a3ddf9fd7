// The process-messages hook: what a caller on the program's main thread runs
// while it waits for the controller, so that the windows stay alive. The
// application installs it; without one, waits only yield briefly.
#pragma once

#include <functional>

namespace ortax {

// Unset (the default): the built-in pump, which has nothing to dispatch in a
// program without windows and only yields briefly. Set: the procedure runs.
// "Nothing" (the design's -1): no pumping at all.
using TProcessMessagesProc = std::function<void()>;
void SetProcessMessagesProc(TProcessMessagesProc proc);  // empty: unset
void SetProcessMessagesNothing();
void CallProcessMessages();
// Whether the application installed a procedure: only then has a waiting
// caller on the main thread anything to keep alive.
bool ProcessMessagesInstalled();

}  // namespace ortax
