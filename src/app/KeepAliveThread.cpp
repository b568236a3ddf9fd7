/*
 * Runs a background thread that sends "?time" while connected. Between questions it sleeps for the
 * period, or until Stop wakes it.
 */
#include "app/KeepAliveThread.h"

#include <chrono>

#include "app/PumpingWait.h"
#include "link/VantikGer.h"

namespace ortax {

TKeepAliveThread::TKeepAliveThread(TVantikGer& api, int32_t periodMs)
    : api_(api), period_(periodMs < 1 ? 1 : periodMs) {
  thread_ = std::thread([this] { Execute(); });
}

TKeepAliveThread::~TKeepAliveThread() { Stop(); }

void TKeepAliveThread::Stop() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  // joinLock_ lets one Stop at a time wait and join; a later Stop finds the thread not joinable
  // and goes straight on.
  std::lock_guard<std::mutex> j(joinLock_);
  {
    // The last "?time" may still wait for its answer: the windows keep
    // being served until the thread has ended.
    std::unique_lock<std::mutex> g(lock_);
    WaitPumping(g, done_, [this] { return finished_ || !thread_.joinable(); });
  }
  if (thread_.joinable()) thread_.join();
}

bool TKeepAliveThread::Finished() const {
  std::lock_guard<std::mutex> g(lock_);
  return finished_;
}

void TKeepAliveThread::Execute() {
  std::string answer;
  answer.reserve(150);
  std::unique_lock<std::mutex> g(lock_);
  while (!stop_) {
    // The lock is released around the query, so Stop can set stop_ without blocking on a slow
    // answer.
    g.unlock();
    if (api_.IsConnected()) api_.SendString("?time\r\n", answer, true, kAnswerTimeoutMs);
    g.lock();
    wake_.wait_for(g, std::chrono::milliseconds(period_), [this] { return stop_; });
  }
  finished_ = true;
  done_.notify_all();
}

}  // namespace ortax
