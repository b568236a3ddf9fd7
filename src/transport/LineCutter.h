// Cuts a byte stream into CR-terminated lines. Each complete line (still
// ending in CR) goes to the callback; the rest waits for the next bytes. A
// run without CR longer than the limit is dropped as a whole, up to and
// including its CR, so garbage cannot grow memory and its tail never poses
// as a reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace ortax {

class TLineCutter {
 public:
  explicit TLineCutter(std::size_t maxLine = 4096) : maxLine_(maxLine) {}

  void Take(const char* data, std::size_t size, const std::function<void(const std::string&)>& onLine);

  // Forgets the bytes that wait for their CR.
  void Clear() {
    carry_.clear();
    discarding_ = false;
  }

  // Bytes dropped as overlong lines so far.
  std::uint64_t Dropped() const { return dropped_; }
  // Bytes waiting for their CR.
  std::size_t Pending() const { return carry_.size(); }

 private:
  std::size_t maxLine_;
  std::string carry_;
  bool discarding_ = false;
  std::uint64_t dropped_ = 0;
};

}  // namespace ortax
