/*
 * Starts Execute on a single std::thread at most once, joins it under joinLock_ but never from the
 * worker itself, and keeps only the first failure text under lock_.
 */
#include "automation/RunThread.h"

namespace ortax {

void TRunThread::Start() {
  std::lock_guard<std::mutex> join(joinLock_);
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] { Execute(); });
}

void TRunThread::Join() {
  std::lock_guard<std::mutex> join(joinLock_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::string TRunThread::FailureText() const {
  std::lock_guard<std::mutex> l(lock_);
  return failure_;
}

void TRunThread::KeepFailure(const std::string& text) {
  std::lock_guard<std::mutex> l(lock_);
  if (failure_.empty()) failure_ = text;
}

}  // namespace ortax
