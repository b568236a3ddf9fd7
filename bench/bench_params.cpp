// Reading the whole parameter tree of a 3-axis PCIe controller over a
// pseudo-terminal to the controller emulator: ReadAll through the API
// object and the application's keyword layer, next to a raw client that
// sends the very same "?" queries on the same device and reads each reply
// to CR, in the same run. Counters: exchanges of one read.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "RawClient.h"
#include "app/VkParamChannel.h"
#include "config_tree/ControlSequences.h"
#include "link/VKComm.h"
#include "support/EmuProcess.h"

namespace {

ortax::test::EmuProcess& Emulator() {
  static ortax::test::EmuProcess emu({"--axes", "3", "--identity", "PE"});
  return emu;
}

// Notes every query that passes.
class TCountingChannel : public ortax::TParamChannel {
 public:
  explicit TCountingChannel(ortax::TParamChannel& inner) : inner_(inner) {}
  int32_t Query(const std::string& command, std::string& reply, int timeoutMs) override {
    Queries.push_back(command);
    return inner_.Query(command, reply, timeoutMs);
  }
  int32_t Send(const std::string& line) override { return inner_.Send(line); }

  std::vector<std::string> Queries;

 private:
  ortax::TParamChannel& inner_;
};

struct TConnected {
  TConnected() {
    ortax::TConnectPars pars;
    api.GetConnectPars(pars);
    pars.ComName = Emulator().path();
    pars.InterfaceType = ortax::kIfaceSerial;
    pars.BaudRate = 115200;
    Ok = api.Connect(pars) == 0 && pars.Result == 0;
    vk.SetControl(&api);
    type = pars.ControllerType;
  }
  ~TConnected() { api.Disconnect(); }

  ortax::TVantikControl api;
  ortax::TVkHandler vk;
  bool Ok = false;
  int type = 0;
};

// The query lines of one ReadAll, found once.
const std::vector<std::string>& TreeQueries() {
  static const std::vector<std::string> queries = [] {
    TConnected c;
    ortax::TVkParamChannel channel(c.vk);
    TCountingChannel counting(channel);
    ortax::TEntryResult made;
    auto tree = ortax::CreateControlTreeFromController(counting, c.type, c.type, made);
    counting.Queries.clear();
    if (!tree || !tree->ReadAll().Ok()) return std::vector<std::string>{};
    return counting.Queries;
  }();
  return queries;
}

void BM_ReadAllPCIeTree(benchmark::State& state) {
  const size_t exchanges = TreeQueries().size();  // on a connection of its own, before this one
  TConnected c;
  if (!c.Ok) {
    state.SkipWithError("cannot connect to the emulator");
    return;
  }
  ortax::TVkParamChannel channel(c.vk);
  ortax::TEntryResult made;
  auto tree = ortax::CreateControlTreeFromController(channel, c.type, c.type, made);
  if (!tree) {
    state.SkipWithError("no tree for the emulator's controller");
    return;
  }
  for (auto _ : state) {
    const ortax::TEntryResult r = tree->ReadAll();
    if (!r.Ok()) {
      state.SkipWithError(("ReadAll failed: " + ortax::DescribeResult(r)).c_str());
      break;
    }
  }
  state.counters["exchanges"] = static_cast<double>(exchanges);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(exchanges));
}
BENCHMARK(BM_ReadAllPCIeTree)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Baseline_RawQueriesOfTheTree(benchmark::State& state) {
  const std::vector<std::string>& queries = TreeQueries();
  if (queries.empty()) {
    state.SkipWithError("the tree could not be read once");
    return;
  }
  const int fd = ortax::bench::OpenRawDevice(Emulator().path());
  if (fd < 0) {
    state.SkipWithError("cannot open the emulator's device");
    return;
  }
  char buf[256];
  for (auto _ : state) {
    for (const std::string& q : queries) {
      const std::string line = q + "\r";
      if (::write(fd, line.data(), line.size()) != static_cast<long>(line.size())) {
        state.SkipWithError("write failed");
        break;
      }
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) {
          state.SkipWithError("no reply");
          break;
        }
        const long n = ::read(fd, buf, sizeof buf);
        if (n <= 0 || buf[n - 1] == '\r') break;
      }
    }
  }
  ::close(fd);
  state.counters["exchanges"] = static_cast<double>(queries.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queries.size()));
}
BENCHMARK(BM_Baseline_RawQueriesOfTheTree)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
