// Cost of the INI store against plain reading and writing of the same bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/MyIniFile.h"

using namespace ortax;

namespace {

constexpr int kSections = 50;
constexpr int kKeysPerSection = 100;  // 5,000 keys in all

// A generated settings file in its own folder, removed at the end.
struct Fixture {
  std::string folder, file, bytes;
  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ortax-bench-XXXXXX").string();
    folder = mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp");
    file = folder + "/bench.ini";
    std::ostringstream out;
    out << "\xEF\xBB\xBF\r";
    for (int s = 0; s < kSections; ++s) {
      out << "[Section" << s << "]\r\n; comment line\r\n";
      for (int k = 0; k < kKeysPerSection; ++k) out << "Key" << k << "=" << (s * 1000 + k) << ".125\r\n";
      out << "\r\n";
    }
    bytes = out.str();
    std::ofstream(file, std::ios::binary) << bytes;
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

std::string ReadPlain(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WritePlain(const std::string& name, const std::string& bytes, bool sync) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t w = write(fd, bytes.data(), bytes.size());
  benchmark::DoNotOptimize(w);
  if (sync) fsync(fd);
  close(fd);
}

}  // namespace

// Baseline: the file's bytes into a string.
static void BM_PlainRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadPlain(F().file));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(F().bytes.size()));
}
BENCHMARK(BM_PlainRead);

// The store: read, decode and parse into sections.
static void BM_IniLoad(benchmark::State& state) {
  for (auto _ : state) {
    TMyIniFile ini(F().file);
    benchmark::DoNotOptimize(ini.ReadString("Section0", "Key0", ""));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(F().bytes.size()));
}
BENCHMARK(BM_IniLoad);

// Baselines: the same bytes written plainly, without and with fsync.
static void BM_PlainWrite(benchmark::State& state) {
  std::string name = F().folder + "/plain.ini";
  for (auto _ : state) WritePlain(name, F().bytes, state.range(0) != 0);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(F().bytes.size()));
}
BENCHMARK(BM_PlainWrite)->Arg(0)->Arg(1)->ArgName("fsync");

// The store's save: encode, new file, fsync, rename, fsync of the folder.
static void BM_IniSave(benchmark::State& state) {
  std::string name = F().folder + "/save.ini";
  std::ofstream(name, std::ios::binary) << F().bytes;
  TMyIniFile ini(name);
  ini.SetBackupOnSave(false);
  int i = 0;
  for (auto _ : state) {
    ini.WriteInteger("Section7", "Counter", ++i);  // something to save
    if (!ini.UpdateFile()) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(F().bytes.size()));
}
BENCHMARK(BM_IniSave);

// Reading every key of one section in file order (the lookup hint makes
// each key about one comparison) against reading them in reverse order
// (every lookup searches).
static void BM_ReadSectionKeys(benchmark::State& state) {
  static TMyIniFile ini(F().file);
  const bool inOrder = state.range(0) != 0;
  std::vector<std::string> keys;
  for (int k = 0; k < kKeysPerSection; ++k) keys.push_back("Key" + std::to_string(k));
  for (auto _ : state) {
    double sum = 0;
    if (inOrder) {
      for (const auto& k : keys) sum += ini.ReadFloat("Section25", k, 0);
    } else {
      for (auto it = keys.rbegin(); it != keys.rend(); ++it) sum += ini.ReadFloat("Section25", *it, 0);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kKeysPerSection);
}
BENCHMARK(BM_ReadSectionKeys)->Arg(1)->Arg(0)->ArgName("in_order");
