// The program's side of the emulator's line, for the emulator tests: the
// slave device in raw mode, plain reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace ortax::test {

using Clock = std::chrono::steady_clock;

// The program's side of the line: the slave device in raw mode.
class PtyClient {
 public:
  explicit PtyClient(const std::string& path) {
    // O_NOCTTY keeps the slave from becoming the test's controlling terminal, and O_CLOEXEC keeps
    // children started by popen from inheriting it. If the open fails, fd_ stays negative and ok()
    // is false.
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    termios t{};
    tcgetattr(fd_, &t);
    // Raw mode stops the line discipline from echoing, turning CR into LF or eating control bytes.
    // The replies then arrive exactly as the emulator wrote them.
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
  }
  ~PtyClient() {
    if (fd_ >= 0) close(fd_);
  }
  // The destructor closes fd_, so a copy would close the same descriptor twice.
  PtyClient(const PtyClient&) = delete;
  PtyClient& operator=(const PtyClient&) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  void SendRaw(const std::string& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
      // write may take only part of the bytes, so the loop continues from off until all are
      // written. An EINTR interruption is retried, and a failed ASSERT returns from SendRaw only,
      // marking the test failed.
      const ssize_t n = write(fd_, bytes.data() + off, bytes.size() - off);
      if (n < 0 && errno == EINTR) continue;
      ASSERT_GT(n, 0) << "write to the emulator failed";
      off += static_cast<std::size_t>(n);
    }
  }
  void Send(const std::string& line) { SendRaw(line + "\r"); }

  // Bytes that arrive within timeoutMs (stops early once `until` is seen).
  std::string ReadRaw(int timeoutMs, char until = 0) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Bytes already buffered by ReadLine count, so a CR read earlier ends the wait without any
      // new read.
      if (until && carry_.find(until) != std::string::npos) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd_, POLLIN, 0};
      const int r = poll(&p, 1, static_cast<int>(left));
      if (r <= 0) break;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      carry_.append(buf, static_cast<std::size_t>(n));
    }
    // Everything gathered is returned, including anything past the first `until`, and carry_ is
    // left empty. The result is "" if nothing arrived.
    std::string all;
    all.swap(carry_);
    return all;
  }

  // One line ending in CR, without the CR.
  std::optional<std::string> ReadLine(int timeoutMs = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // A line already in carry_ is returned without touching the device. The bytes after its CR
      // stay for the next call.
      const auto cr = carry_.find('\r');
      if (cr != std::string::npos) {
        std::string line = carry_.substr(0, cr);
        carry_.erase(0, cr + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // On timeout, poll error, end of file or read error, nullopt is returned. A partial line
      // stays in carry_ and joins the bytes read later.
      if (left <= 0) return std::nullopt;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      carry_.append(buf, static_cast<std::size_t>(n));
    }
  }

  std::string Query(const std::string& cmd) {
    Send(cmd);
    // "<no reply>" cannot equal any expected answer, so a timeout shows up as a readable mismatch.
    return ReadLine().value_or("<no reply>");
  }

 private:
  int fd_ = -1;
  // carry_ holds the bytes read but not yet handed out. It is shared by ReadRaw and ReadLine, so
  // mixing them loses nothing.
  std::string carry_;
};

inline bool IsStatusLine(const std::string& lineWithCr) {
  // The line needs at least four letters plus its CR. For example, "@@@-.\r" has size 6, each of
  // its first four characters is in the set, and it ends in '\r'.
  if (lineWithCr.size() <= 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (std::string_view("-@ACDFJST").find(lineWithCr[static_cast<std::size_t>(i)]) == std::string_view::npos)
      return false;
  }
  return lineWithCr.back() == '\r';
}

}  // namespace ortax::test
