// The route of oscilloscope data from the controller API to the one
// receiver that wants them now (the oscilloscope window's feed, or the
// command line's recorder). The API calls Deliver on the transport's
// receiving thread; Attach and Detach run on the receiver's thread.
//
// Detach returns only after a delivery in progress has left the receiver,
// so the receiver may be freed right after it. A receiver must therefore
// never call Detach (or wait for a thread that does) from inside a
// delivery.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace ortax {

class TVantikGer;

class TOsziRoute {
 public:
  using TReceiver = std::function<void(int32_t code, const std::string& text)>;

  TOsziRoute() = default;
  // Detaches from the API it was installed in.
  ~TOsziRoute();
  TOsziRoute(const TOsziRoute&) = delete;
  TOsziRoute& operator=(const TOsziRoute&) = delete;

  // Makes this route the API's oscilloscope receiver (null: none).
  void Install(TVantikGer* api);
  // The receiver from now on (replaces an earlier one).
  void Attach(TReceiver receiver);
  // No receiver any more; waits until a running delivery has ended.
  void Detach();
  bool Attached() const;
  // Data of the API: passed to the receiver, or dropped without one.
  void Deliver(int32_t code, const std::string& text);
  // Records dropped for want of a receiver (blocks only).
  std::uint64_t DroppedBlocks() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable idle_;
  TReceiver receiver_;
  int running_ = 0;
  std::uint64_t dropped_ = 0;
  TVantikGer* api_ = nullptr;
};

}  // namespace ortax
