// Waiting for conditions with generous bounds, for tests of threaded code.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace ortax::test {

// Polls cond until it holds or timeoutMs pass; returns its last value.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace ortax::test
