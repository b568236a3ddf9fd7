// Queries per second over a pseudo-terminal to the controller emulator, next
// to a minimal raw client that writes "?pos\r" and reads to CR on the same
// device in the same run:
// - through the model and the serial transport (model formats the query,
//   transport writes it, reader thread cuts the reply, model parses it);
// - through the API object (caller thread -> command thread -> model ->
//   transport -> emulator -> back);
// - the API's position query while another thread waits for a long move,
//   next to the raw client while the controller moves.
// The CPU column is the calling thread's processor time.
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
#include "RawClient.h"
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
  ortax::bench::RawClientLoop(Emulator().path(), state);
}
BENCHMARK(BM_Baseline_RawClient)->UseRealTime();

// The same while the controller moves an axis (it computes the motion
// meanwhile), the baseline of a query during a waiting move.
void BM_Baseline_RawClientDuringMove(benchmark::State& state) {
  const int fd = ortax::bench::OpenRawDevice(Emulator().path());
  if (fd < 0) {
    state.SkipWithError("cannot open the emulator's device");
    return;
  }
  if (::write(fd, "!mor 1000 0 0 0\r", 16) != 16) state.SkipWithError("write failed");
  for (auto _ : state) {
    if (!ortax::bench::RawQuery(fd, state)) break;
  }
  (void)!::write(fd, "a\r", 2);
  // Whatever the stop brings is read away before the next benchmark.
  char buf[256];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 200) > 0 && ::read(fd, buf, sizeof buf) > 0) {
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_RawClientDuringMove)->UseRealTime();

// keepProtocol false: like the program while its protocol window is closed
// and no log file is written.
bool ConnectApi(ortax::TVantikControl& api, benchmark::State& state, bool keepProtocol = false) {
  api.Log().SetLinesKept(keepProtocol);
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
  if (!ConnectApi(api, state, state.range(0) != 0)) return;
  ortax::bench::GetPosLoop(api, state);
  api.Disconnect();
}
// Argument 1: the protocol's lines are kept (a protocol window is open).
BENCHMARK(BM_ApiGetPos)->Arg(0)->Arg(1)->UseRealTime();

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
  ortax::bench::GetPosLoop(api, state);
  api.StopAxes();
  mover.join();
  api.Disconnect();
}
BENCHMARK(BM_ApiGetPosDuringWaitingMove)->UseRealTime();

}  // namespace
