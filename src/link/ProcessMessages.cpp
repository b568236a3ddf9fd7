#include "link/ProcessMessages.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace ortax {

namespace {

using Clock = std::chrono::steady_clock;

enum class HookState { Unset, Set, Nothing };

std::mutex g_hookLock;
HookState g_hookState = HookState::Unset;
TProcessMessagesProc g_hook;
Clock::time_point g_lastBuiltIn{};

}  // namespace

void SetProcessMessagesProc(TProcessMessagesProc proc) {
  std::lock_guard<std::mutex> lock(g_hookLock);
  g_hookState = proc ? HookState::Set : HookState::Unset;
  g_hook = std::move(proc);
}

void SetProcessMessagesNothing() {
  std::lock_guard<std::mutex> lock(g_hookLock);
  g_hookState = HookState::Nothing;
  g_hook = nullptr;
}

bool ProcessMessagesInstalled() {
  std::lock_guard<std::mutex> lock(g_hookLock);
  return g_hookState == HookState::Set;
}

void CallProcessMessages() {
  TProcessMessagesProc proc;
  {
    std::lock_guard<std::mutex> lock(g_hookLock);
    switch (g_hookState) {
      case HookState::Nothing:
        return;
      case HookState::Set:
        proc = g_hook;
        break;
      case HookState::Unset: {
        // Built-in pump: without windows there is nothing to dispatch; at
        // most every 500 ms it yields for a moment, like the pump it stands
        // in for.
        const auto now = Clock::now();
        if (now - g_lastBuiltIn < std::chrono::milliseconds(500)) return;
        g_lastBuiltIn = now;
        break;
      }
    }
  }
  if (proc) {
    try {
      proc();
    } catch (...) {
      // The application's hook must not end a wait; its failures are its own.
    }
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace ortax
