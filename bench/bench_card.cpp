// Position queries per second over the plug-in card's device (the emulator's
// card front end): through the API object next to a minimal raw client on
// the same device in the same run (writes "?pos\r", reads to CR). The CPU
// column is the calling thread's processor time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "link/VKComm.h"
#include "support/EmuProcess.h"

namespace {

ortax::test::EmuProcess& Emulator() {
  static ortax::test::EmuProcess emu(ortax::test::EmuFrontEnd::Card, {"--axes", "4", "--identity", "PP"});
  return emu;
}

void BM_Baseline_RawCardClient(benchmark::State& state) {
  int fd = ::open(Emulator().path().c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) {
    state.SkipWithError("cannot open the card's device");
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
      if (::poll(&p, 1, 2000) <= 0) break;
      const long n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      done = buf[n - 1] == '\r';
    }
    if (!done) {
      state.SkipWithError("no reply");
      break;
    }
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Baseline_RawCardClient)->UseRealTime();

void BM_ApiGetPosOverCard(benchmark::State& state) {
  ortax::TVantikControl api;
  // Like the program while its protocol window is closed.
  api.Log().SetLinesKept(false);
  ortax::TConnectPars pars;
  api.GetConnectPars(pars);
  pars.InterfaceType = ortax::kIfacePPCard;
  pars.ComName = Emulator().path();
  pars.BaudRate = 115200;
  if (api.Connect(pars) != 0) {
    state.SkipWithError("cannot connect to the card");
    return;
  }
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
BENCHMARK(BM_ApiGetPosOverCard)->UseRealTime();

}  // namespace
