// Position queries per second through the three ways a script reaches a
// controller, in the same run against the same kind of controller:
// - the C++ API object (TVantikControl::GetPos),
// - the C library (ortax_get_pos),
// - the Python package (Controller.pos) in a persistent interpreter child
//   that runs a batch on request ("N\n" in, the seconds it took out), so
//   that starting the interpreter is not measured.
// Each against the demonstration controller (no I/O: the call overhead of
// each layer) and against the controller emulator over TCP. Every
// iteration is a batch of kBatch queries; items_per_second is queries.
#include <benchmark/benchmark.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capi/ortax.h"
#include "link/VKComm.h"
#include "support/ChildProcess.h"
#include "support/EmuProcess.h"

namespace {

constexpr int kBatch = 200;

ortax::test::EmuProcess& Emulator() {
  static ortax::test::EmuProcess emu(ortax::test::EmuFrontEnd::Tcp, {"--axes", "3"});
  return emu;
}

enum Target : int64_t { kDemo = 0, kTcp = 1 };

void Label(benchmark::State& state) { state.SetLabel(state.range(0) == kDemo ? "demo" : "emulator over TCP"); }

void BM_CppApiGetPos(benchmark::State& state) {
  ortax::TVantikControl api;
  // Like the library's handles, which keep the protocol lines for
  // ortax_log_read and whose callers block without pumping messages.
  api.Log().SetLinesKept(true);
  api.SetMainThreadId(std::thread::id{});
  ortax::TConnectPars pars;
  api.GetConnectPars(pars);
  if (state.range(0) == kDemo) {
    pars.Demo = -1;
  } else {
    pars.InterfaceType = ortax::kIfaceEthernet;
    pars.ComName = "127.0.0.1:" + std::to_string(Emulator().port());
  }
  if (api.Connect(pars) != 0 || pars.Result != 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  ortax::TAxisVector pos{};
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      if (api.GetPos(pos) != 0) {
        state.SkipWithError("GetPos failed");
        break;
      }
    }
    benchmark::DoNotOptimize(pos);
  }
  api.Disconnect();
  state.SetItemsProcessed(state.iterations() * kBatch);
  Label(state);
}
BENCHMARK(BM_CppApiGetPos)->Arg(kDemo)->Arg(kTcp)->UseRealTime();

void BM_CApiGetPos(benchmark::State& state) {
  ortax_controller* h = nullptr;
  ortax_create(&h);
  const int32_t rc = state.range(0) == kDemo ? ortax_connect_demo(h)
                                             : ortax_connect_tcp(h, "127.0.0.1", Emulator().port());
  if (rc != 0) {
    state.SkipWithError("cannot connect");
    ortax_free(h);
    return;
  }
  double pos[4] = {};
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      if (ortax_get_pos(h, pos) != 0) {
        state.SkipWithError("ortax_get_pos failed");
        break;
      }
    }
    benchmark::DoNotOptimize(pos);
  }
  ortax_free(h);
  state.SetItemsProcessed(state.iterations() * kBatch);
  Label(state);
}
BENCHMARK(BM_CApiGetPos)->Arg(kDemo)->Arg(kTcp)->UseRealTime();

// The interpreter child's script: connects as told by its argument, says
// "ready", then answers every "N" with the seconds N position queries took.
const char* const kChildScript = R"PY(
import sys, time
import ortax
target = sys.argv[1]
c = ortax.Controller.demo() if target == "demo" else ortax.Controller.connect_tcp("127.0.0.1", int(target))
sys.stdout.write("ready\n"); sys.stdout.flush()
for line in sys.stdin:
    n = int(line)
    start = time.perf_counter()
    for _ in range(n):
        c.pos
    sys.stdout.write(repr(time.perf_counter() - start) + "\n"); sys.stdout.flush()
c.close()
)PY";

// The sanitizer runtimes this program runs with (empty without them): the
// interpreter must preload the same ones to load a library built with them.
std::string SanitizerRuntimes() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        const char* name = info->dlpi_name ? info->dlpi_name : "";
        const char* base = std::strrchr(name, '/');
        base = base ? base + 1 : name;
        if (std::strncmp(base, "libasan.so", 10) == 0 || std::strncmp(base, "libubsan.so", 11) == 0) {
          auto& out = *static_cast<std::string*>(data);
          out += (out.empty() ? "" : ":") + std::string(name);
        }
        return 0;
      },
      &found);
  return found;
}

// A persistent interpreter child with the package, talking over two pipes.
class PythonChild {
 public:
  explicit PythonChild(const std::string& target) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (std::strncmp(*e, "ORTAX_LIBRARY=", 14) && std::strncmp(*e, "PYTHONPATH=", 11) &&
          std::strncmp(*e, "LD_PRELOAD=", 11) && std::strncmp(*e, "ASAN_OPTIONS=", 13))
        env.emplace_back(*e);
    }
    env.push_back(std::string("ORTAX_LIBRARY=") + ORTAX_CAPI_PATH);
    env.push_back(std::string("PYTHONPATH=") + ORTAX_PYTHON_PACKAGE_DIR);
    env.push_back("PYTHONDONTWRITEBYTECODE=1");
    const std::string runtimes = SanitizerRuntimes();
    if (!runtimes.empty()) {
      env.push_back("LD_PRELOAD=" + runtimes);
      // The interpreter keeps memory to its end by design.
      env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
    }
    try {
      child_ = std::make_unique<ortax::test::ChildProcess>(
          std::vector<std::string>{ORTAX_BENCH_PYTHON, "-c", kChildScript, target}, &env);
    } catch (const std::exception&) {
      return;
    }
    std::string line;
    ready_ = child_->ReadLine(line, 30000) && line == "ready";
  }
  ~PythonChild() {
    if (!child_) return;
    child_->CloseInput();  // end of input: the child closes and exits
    if (child_->WaitExit(5000) == -1) child_->Kill();
  }
  PythonChild(const PythonChild&) = delete;
  PythonChild& operator=(const PythonChild&) = delete;

  bool ready() const { return ready_; }

  // Runs n queries in the child; the seconds they took, or a negative value.
  double Batch(int n) {
    std::string line;
    if (!child_->Write(std::to_string(n) + "\n") || !child_->ReadLine(line, 60000)) return -1;
    char* end = nullptr;
    const double seconds = std::strtod(line.c_str(), &end);
    return end != line.c_str() ? seconds : -1;
  }

 private:
  std::unique_ptr<ortax::test::ChildProcess> child_;
  bool ready_ = false;
};

// The child of the target measured now, kept while Google Benchmark calls
// the benchmark again to pick its iteration count; one child at a time.
PythonChild& Child(int64_t target) {
  static std::unique_ptr<PythonChild> child;
  static int64_t childTarget = -1;
  if (!child || childTarget != target) {
    child.reset();
    child = std::make_unique<PythonChild>(target == kDemo ? "demo" : std::to_string(Emulator().port()));
    childTarget = target;
  }
  return *child;
}

void BM_PythonPos(benchmark::State& state) {
  PythonChild& child = Child(state.range(0));
  if (!child.ready()) {
    state.SkipWithError("the interpreter with the ortax package did not start");
    return;
  }
  for (auto _ : state) {
    const double seconds = child.Batch(kBatch);
    if (seconds < 0) {
      state.SkipWithError("the interpreter did not answer");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  Label(state);
}
BENCHMARK(BM_PythonPos)->Arg(kDemo)->Arg(kTcp)->UseManualTime();

}  // namespace
