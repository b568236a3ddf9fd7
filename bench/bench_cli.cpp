// Processor time of whole processes for 2,000 position queries on the
// controller emulator's pseudo-terminal, in the same run:
// - the baseline: a minimal raw client in a process of its own, this
//   program started again with --raw-client DEVICE (writes "?pos\r", reads
//   to CR), so that both sides pay for starting a process;
// - ortax-cli with 2,000 "pos" commands (connection handshake included).
// Each iteration runs one process; the counters are the processor time
// (user + system, all its threads) per query in microseconds, from wait4.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/EmuProcess.h"

namespace {

constexpr int kQueries = 2000;

ortax::test::EmuProcess& Emulator() {
  static ortax::test::EmuProcess emu({"--axes", "4"});
  return emu;
}

double CpuMicros(const rusage& u) {
  auto us = [](const timeval& t) { return t.tv_sec * 1e6 + t.tv_usec; };
  return us(u.ru_utime) + us(u.ru_stime);
}

// Waits for the child; false when it did not end with exit code 0.
bool Reap(pid_t pid, rusage& usage) {
  int status = 0;
  if (::wait4(pid, &status, 0, &usage) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int RawClient(const std::string& device) {
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return 1;
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  char buf[256];
  for (int i = 0; i < kQueries; ++i) {
    if (::write(fd, "?pos\r", 5) != 5) return 2;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return 3;
      const long n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return 4;
      if (buf[n - 1] == '\r') break;
    }
  }
  ::close(fd);
  return 0;
}

void Report(benchmark::State& state, double cpuMicros, int runs) {
  state.counters["cpu_us_per_query"] = runs > 0 ? cpuMicros / runs / kQueries : 0;
  state.SetItemsProcessed(static_cast<int64_t>(runs) * kQueries);
}

std::string g_self;  // this program's path

// Runs argv (with stdout to /dev/null) and reaps it; false when it failed.
bool RunProcess(std::vector<std::string> args, rusage& usage) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid > 0 && Reap(pid, usage);
}

void BM_Baseline_RawClientProcess(benchmark::State& state) {
  double cpu = 0;
  int runs = 0;
  for (auto _ : state) {
    rusage usage{};
    if (!RunProcess({g_self, "--raw-client", Emulator().path()}, usage)) {
      state.SkipWithError("the raw client failed");
      break;
    }
    cpu += CpuMicros(usage);
    ++runs;
  }
  Report(state, cpu, runs);
}
BENCHMARK(BM_Baseline_RawClientProcess)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CliPosQueries(benchmark::State& state) {
  std::vector<std::string> args = {ORTAX_CLI_PATH, "--port", Emulator().path()};
  for (int i = 0; i < kQueries; ++i) args.emplace_back("pos");
  double cpu = 0;
  int runs = 0;
  for (auto _ : state) {
    rusage usage{};
    if (!RunProcess(args, usage)) {
      state.SkipWithError("ortax-cli failed");
      break;
    }
    cpu += CpuMicros(usage);
    ++runs;
  }
  Report(state, cpu, runs);
}
BENCHMARK(BM_CliPosQueries)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--raw-client") return RawClient(argv[2]);
  g_self = argv[0];
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
