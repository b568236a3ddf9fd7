// Program steps per second on the demonstration controller, next to the
// same API calls made directly: what the interpreter adds to each step
// (splitting, parsing, the thread and its checks) over the call itself.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "automation/ProgThread.h"
#include "link/ApiTypes.h"
#include "link/VKComm.h"

namespace {

using namespace ortax;

constexpr int kSteps = 200;

class TQuietHost : public TProgHost {
 public:
  void StatusText(const std::string&) override {}
  void Position(const TAxisVector&) override {}
  void ProgLine(int32_t) override {}
  void ProgBreak() override {}
  bool Calibrate() override { return true; }
  bool RMeasure() override { return true; }
  void MessageBox(const std::string&) override {}
  bool Choice(const std::string&) override { return true; }
  void ErrorBox(const std::string&) override {}
};

TVantikControl& DemoApi() {
  static TVantikControl* api = [] {
    auto* a = new TVantikControl();
    a->Log().SetLinesKept(false);
    TConnectPars p;
    a->GetConnectPars(p);
    p.Demo = -1;
    p.Size = kConnectParsSize;
    a->Connect(p);
    return a;
  }();
  return *api;
}

void BM_DirectCalls(benchmark::State& state) {
  TVantikControl& api = DemoApi();
  for (auto _ : state) {
    for (int i = 0; i < kSteps; ++i) benchmark::DoNotOptimize(api.MoveRelSingleAxis(1, 0.001, true));
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_DirectCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same calls from a thread of their own, as the interpreter makes them.
void BM_DirectCallsFromAThread(benchmark::State& state) {
  TVantikControl& api = DemoApi();
  for (auto _ : state) {
    std::thread t([&api] {
      for (int i = 0; i < kSteps; ++i) benchmark::DoNotOptimize(api.MoveRelSingleAxis(1, 0.001, true));
    });
    t.join();
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_DirectCallsFromAThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramSteps(benchmark::State& state) {
  TVantikControl& api = DemoApi();
  TQuietHost host;
  const std::vector<std::string> program = {"Loop " + std::to_string(kSteps), "  MoveRel X 0.001", "EndLoop"};
  for (auto _ : state) {
    std::string syntax;
    TProgThread t(program, TProgOptions{false}, api, host, syntax);
    t.Start();
    t.Join();
    if (t.EndReason() != TProgEnd::Normal) state.SkipWithError("the program did not end normally");
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_ProgramSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
