// Queries per second over a pseudo-terminal to the controller emulator, next
// to a minimal raw client that writes "?pos\r" and reads to CR on the same
// device in the same run:
// - through the model and the serial transport (model formats the query,
//   transport writes it, reader thread cuts the reply, model parses it);
// - through the API object (caller thread -> command thread -> model ->
//   transport -> emulator -> back);
// - the API's position query while another thread waits for a long move.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "link/VKComm.h"
#include "transport/if_RS232t.h"
#include "models/st_VantikIPR.h"
#include "support/EmuProcess.h"

namespace {

ortax::test::EmuProcess& Emulator() {
  // Slow motion, so that a move lasts as long as a benchmark needs.
  static ortax::test::EmuProcess emu({"--axes", "4", "--speed", "1"});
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

bool ConnectApi(ortax::TVantikControl& api, benchmark::State& state) {
  ortax::TConnectPars pars;
  pars.ComName = Emulator().path();
  pars.InterfaceType = ortax::kIfaceSerial;
  pars.BaudRate = 115200;
  if (api.Connect(pars) != 0 || pars.Result != 0) {
    state.SkipWithError("cannot connect to the emulator");
    return false;
  }
  return true;
}

void BM_ApiGetPos(benchmark::State& state) {
  ortax::TVantikControl api;
  if (!ConnectApi(api, state)) return;
  ortax::TAxisVector pos{};
  for (auto _ : state) {
    if (api.GetPos(pos) != 0) {
      state.SkipWithError("GetPos failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  api.Disconnect();
}
BENCHMARK(BM_ApiGetPos)->UseRealTime();

void BM_ApiGetPosDuringWaitingMove(benchmark::State& state) {
  ortax::TVantikControl api;
  if (!ConnectApi(api, state)) return;
  std::thread mover([&api] { api.MoveRel({1000, 0, 0, 0}, true); });
  ortax::TAxisVector pos{};
  // Wait until the move runs.
  for (int i = 0; i < 200 && pos[0] == 0; ++i) {
    api.GetPos(pos);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (auto _ : state) {
    if (api.GetPos(pos) != 0) {
      state.SkipWithError("GetPos failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  api.StopAxes();
  mover.join();
  api.Disconnect();
}
BENCHMARK(BM_ApiGetPosDuringWaitingMove)->UseRealTime();

}  // namespace
