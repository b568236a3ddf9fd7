// Waiting for a worker from a thread that may be the program's main thread:
// the wait goes in short slices, and the process-messages hook runs between
// them, so that the windows stay alive while a worker finishes its last
// exchange with the controller.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "link/ProcessMessages.h"

namespace ortax {

// Waits on `cv` under `lock` until `done()` holds. `lock` is held again
// when it returns.
template <typename Pred>
void WaitPumping(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Pred done) {
  while (!done()) {
    if (cv.wait_for(lock, std::chrono::milliseconds(10), done)) return;
    lock.unlock();
    CallProcessMessages();
    lock.lock();
  }
}

}  // namespace ortax
