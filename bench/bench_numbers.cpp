// Number text: the store's own parser against the C library's strtod on the
// same texts, in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "settings/Numbers.h"

static std::vector<std::string> Texts() {
  std::vector<std::string> v;
  for (int i = 0; i < 1000; ++i) v.push_back(ortax::FormatFixed(i * 1.25 - 300.5, 5));
  return v;
}

static void BM_TryParseDouble(benchmark::State& state) {
  auto texts = Texts();
  for (auto _ : state) {
    for (const auto& t : texts) {
      double d = 0;
      benchmark::DoNotOptimize(ortax::TryParseDouble(t, d));
      benchmark::DoNotOptimize(d);
    }
  }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_TryParseDouble);

static void BM_Baseline_strtod(benchmark::State& state) {
  auto texts = Texts();
  for (auto _ : state) {
    for (const auto& t : texts) benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
  }
  state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_Baseline_strtod);
