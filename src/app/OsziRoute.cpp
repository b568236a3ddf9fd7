/*
 * Hands oscilloscope records from the API's callback to one replaceable receiver. Deliver copies
 * the receiver and counts itself in running_ under the lock, calls the copy unlocked, and a scope
 * guard counts it out and wakes Attach or Detach, which wait for running_ to reach zero.
 */
#include "app/OsziRoute.h"

#include "link/VantikGer.h"

namespace ortax {

TOsziRoute::~TOsziRoute() {
  // The route is unhooked from its API before Detach waits for a running delivery.
  Install(nullptr);
  Detach();
}

void TOsziRoute::Install(TVantikGer* api) {
  TVantikGer* old = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    old = api_;
    api_ = api;
  }
  if (old && old != api) old->SetOsziCallback(nullptr);
  if (api) api->SetOsziCallback([this](int32_t code, const std::string& text) { Deliver(code, text); });
}

void TOsziRoute::Attach(TReceiver receiver) {
  std::unique_lock<std::mutex> lock(lock_);
  // The old receiver is out of use before the new one starts.
  idle_.wait(lock, [this] { return running_ == 0; });
  receiver_ = std::move(receiver);
}

void TOsziRoute::Detach() {
  std::unique_lock<std::mutex> lock(lock_);
  receiver_ = nullptr;
  idle_.wait(lock, [this] { return running_ == 0; });
}

bool TOsziRoute::Attached() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<bool>(receiver_);
}

void TOsziRoute::Deliver(int32_t code, const std::string& text) {
  TReceiver receiver;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!receiver_) {
      // Only code 1 counts as a dropped block; other codes are dropped uncounted.
      if (code == 1) ++dropped_;
      return;
    }
    receiver = receiver_;
    ++running_;
  }
  struct Leave {
    TOsziRoute& route;
    ~Leave() {
      std::lock_guard<std::mutex> guard(route.lock_);
      // The guard runs on return and on exception alike, so running_ never stays raised.
      if (--route.running_ == 0) route.idle_.notify_all();
    }
  } leave{*this};
  try {
    receiver(code, text);
  } catch (...) {
    // A receiver's failure never reaches the transport's thread.
  }
}

std::uint64_t TOsziRoute::DroppedBlocks() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dropped_;
}

}  // namespace ortax
