/*
 * A command-line client for a controller device. It puts the device into raw mode and, for each
 * command, writes the command with CR and prints it. It then reads CR-terminated lines through
 * Collect and prints them escaped. Bytes read past one command's wait stay in carry, so a late
 * reply is printed under the next command.
 */
#include "Probe.h"

#include "EmuText.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace ortax::emu {

namespace {

using ProbeClock = std::chrono::steady_clock;

// Reads lines (ending in CR) until the deadline; stops early after the
// first line when wantOne is set. Returns false when the device failed.
bool Collect(int fd, std::string& carry, ProbeClock::time_point deadline, bool wantOne,
             std::vector<std::string>& lines) {
  // Complete lines already in carry are taken before waiting, so a reply that arrived early is
  // returned without a poll.
  for (;;) {
    std::size_t cr;
    while ((cr = carry.find('\r')) != std::string::npos) {
      lines.push_back(carry.substr(0, cr));
      carry.erase(0, cr + 1);
      if (wantOne) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ProbeClock::now()).count();
    if (left <= 0) return true;
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) return true;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;  // hang-up
    // Once carry holds 64 KiB without a CR, further bytes are not kept.
    if (carry.size() < 65536) carry.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

// Returns 2 on an open, write or read failure, 1 when a query got no line within timeoutMs, else
// 0. A command starting with '?' counts as a query.
int RunProbe(const std::string& device, const std::vector<std::string>& commands, int timeoutMs) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "vantik-emu: cannot open %s: %s\n", device.c_str(), std::strerror(errno));
    return 2;
  }
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    // Raw mode stops the terminal layer from turning CR into LF or echoing, which would break the
    // CR-based line split. A failing tcgetattr leaves the settings as they are.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  int result = 0;
  std::string carry;
  for (const auto& cmd : commands) {
    const std::string line = cmd + "\r";
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      std::fprintf(stderr, "vantik-emu: write to %s failed\n", device.c_str());
      close(fd);
      return 2;
    }
    std::printf("> %s\n", Escape(cmd).c_str());
    std::vector<std::string> lines;
    const bool query = !cmd.empty() && cmd.front() == '?';
    bool ok = true;
    // A query first waits for one line only, so answered reflects that wait and not the 150 ms
    // that follow.
    if (query) ok = Collect(fd, carry, ProbeClock::now() + std::chrono::milliseconds(timeoutMs), true, lines);
    const bool answered = !lines.empty();
    // Every command, query or not, then gathers 150 ms of further lines, such as a status line
    // sent after a reply.
    if (ok) ok = Collect(fd, carry, ProbeClock::now() + std::chrono::milliseconds(150), false, lines);
    for (const auto& l : lines) std::printf("< %s\n", Escape(l).c_str());
    if (query && !answered) {
      std::printf("  (no reply within %d ms)\n", timeoutMs);
      result = 1;
    }
    std::fflush(stdout);
    if (!ok) {
      std::fprintf(stderr, "vantik-emu: %s hung up\n", device.c_str());
      close(fd);
      return 2;
    }
  }
  close(fd);
  return result;
}

}  // namespace ortax::emu
