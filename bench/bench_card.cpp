// Position queries per second over the plug-in card's device (the emulator's
// card front end): through the API object next to a minimal raw client on
// the same device in the same run (writes "?pos\r", reads to CR). The CPU
// column is the calling thread's processor time.
#include <benchmark/benchmark.h>

#include <string>

#include "link/VKComm.h"
#include "RawClient.h"
#include "support/EmuProcess.h"

namespace {

ortax::test::EmuProcess& Emulator() {
  static ortax::test::EmuProcess emu(ortax::test::EmuFrontEnd::Card, {"--axes", "4", "--identity", "PP"});
  return emu;
}

void BM_Baseline_RawCardClient(benchmark::State& state) {
  ortax::bench::RawClientLoop(Emulator().path(), state);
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
  ortax::bench::GetPosLoop(api, state);
  api.Disconnect();
}
BENCHMARK(BM_ApiGetPosOverCard)->UseRealTime();

}  // namespace
