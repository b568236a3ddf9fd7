/*
 * Keeps one process-wide poster behind a mutex and hands each posted job to it, or runs the job in
 * place when none is set.
 */
#include "platform/MainThread.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <utility>

namespace ortax::platform {
namespace {

std::mutex& PosterLock() {
  static std::mutex m;
  return m;
}

MainThreadPoster& Poster() {
  static MainThreadPoster p;
  return p;
}

}  // namespace

void SetMainThreadPoster(MainThreadPoster poster) {
  std::lock_guard<std::mutex> g(PosterLock());
  Poster() = std::move(poster);
}

void PostToMainThread(MainThreadJob job) {
  if (!job) return;
  MainThreadPoster poster;
  {
    std::lock_guard<std::mutex> g(PosterLock());
    // The poster is copied and called outside the lock, so a poster that posts or replaces itself
    // does not deadlock on the mutex.
    poster = Poster();
  }
  if (poster) {
    poster(std::move(job));
    return;
  }
  try {
    job();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ortax: posted job failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "ortax: posted job failed\n");
  }
}

}  // namespace ortax::platform
