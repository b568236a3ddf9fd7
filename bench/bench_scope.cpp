// Preparing a full oscilloscope record (512 rows of four channels) for
// drawing, against splitting and converting the same text with strtod in
// the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "scope/Oszi.h"
#include "settings/Numbers.h"

// Builds 512 CRLF-ended rows of four tab-separated integers in -10000..9999; for example, row 0,
// column 1 gives 1001 % 20000 - 10000 = -8999.
static std::string Block() {
  std::string b;
  for (int i = 0; i < 512; ++i) {
    for (int c = 0; c < 4; ++c) b += (c ? "\t" : "") + std::to_string((i * 37 + c * 1001) % 20000 - 10000);
    b += "\r\n";
  }
  return b;
}

static void BM_PrepareRecord(benchmark::State& state) {
  const ortax::scope::TScopeRecord record{"512\t4\t62.5\t1\t10\t0\t0\t0\t1;x;0.001;[mm]\t2;y;1;[mm]\t3;z;1;[mm]\t4;a;1;[mm]",
                                          Block(), 1};
  ortax::scope::TOszi oszi;
  oszi.Autoscale = true;
  // Autoscale is applied in every iteration, so its cost is measured together with the
  // preparation.
  for (auto _ : state) {
    auto res = oszi.PrepareRecord(record);
    oszi.ApplyAutoscale();
    benchmark::DoNotOptimize(res);
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_PrepareRecord);

static void BM_Baseline_strtodBlock(benchmark::State& state) {
  const std::string block = Block();
  for (auto _ : state) {
    const char* p = block.c_str();
    double sum = 0;
    char* end = nullptr;
    // strtod skips tabs, CR and LF as leading whitespace, so all 2048 numbers are read; the loop
    // ends when end equals p at the terminator.
    for (;;) {
      const double v = std::strtod(p, &end);
      if (end == p) break;
      sum += v;
      p = end;
    }
    benchmark::DoNotOptimize(sum);
  }
  // Items count rows, matching BM_PrepareRecord's 512 per iteration.
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_Baseline_strtodBlock);
