// What the benchmarks against the controller emulator share: the raw client
// on a terminal device (raw mode, "?pos\r" written, read to CR), the
// baseline of every comparison, and the API's position query loop.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "link/VKComm.h"

namespace ortax::bench {

// The device opened in raw mode; -1 when it cannot be opened.
inline int OpenRawDevice(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

// One position query; false (and the benchmark skipped) when it failed.
inline bool RawQuery(int fd, benchmark::State& state) {
  char buf[256];
  if (::write(fd, "?pos\r", 5) != 5) {
    state.SkipWithError("write failed");
    return false;
  }
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) {
      state.SkipWithError("no reply");
      return false;
    }
    const long n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
      state.SkipWithError("read failed");
      return false;
    }
    if (buf[n - 1] == '\r') return true;
  }
}

// The raw client's benchmark loop on the device.
inline void RawClientLoop(const std::string& path, benchmark::State& state) {
  const int fd = OpenRawDevice(path);
  if (fd < 0) {
    state.SkipWithError("cannot open the emulator's device");
    return;
  }
  for (auto _ : state) {
    if (!RawQuery(fd, state)) break;
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}

// The API's position queries as the benchmark loop.
inline void GetPosLoop(TVantikControl& api, benchmark::State& state) {
  TAxisVector pos{};
  for (auto _ : state) {
    if (api.GetPos(pos) != 0) {
      state.SkipWithError("GetPos failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace ortax::bench
