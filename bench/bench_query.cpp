// Queries per second over a pseudo-terminal to the controller emulator: the
// program's whole road (model formats the query, serial transport writes it,
// reader thread cuts the reply, model parses it) next to a minimal raw client
// that writes "?pos\r" and reads to CR on the same device in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "link/if_RS232t.h"
#include "models/st_VantikIPR.h"
#include "support/EmuProcess.h"

namespace {

ortax::test::EmuProcess& Emulator() {
  static ortax::test::EmuProcess emu({"--axes", "4"});
  return emu;
}

void BM_ModelQueryOverSerialTransport(benchmark::State& state) {
  ortax::TIFACE_RS232T port;
  port.OpenSerial(Emulator().path(), 115200, false);
  ortax::Tst_VantikIPR model;
  model.Transport = &port;
  model.SetAxisCount(4);
  for (auto _ : state) benchmark::DoNotOptimize(model.QueryFloatVector("pos"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModelQueryOverSerialTransport)->UseRealTime();

void BM_Baseline_RawClient(benchmark::State& state) {
  int fd = ::open(Emulator().path().c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) {
    state.SkipWithError("cannot open the emulator's device");
    return;
  }
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  char buf[256];
  for (auto _ : state) {
    if (::write(fd, "?pos\r", 5) != 5) {
      state.SkipWithError("write failed");
      break;
    }
    bool done = false;
    while (!done) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) {
        state.SkipWithError("no reply");
        break;
      }
      long n = ::read(fd, buf, sizeof buf);
      if (n <= 0) {
        state.SkipWithError("read failed");
        break;
      }
      done = buf[n - 1] == '\r';
    }
    if (!done) break;
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_RawClient)->UseRealTime();

}  // namespace
