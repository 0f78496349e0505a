// Julia pictures per representative parameter: the escape-time renderer against the
// plain loop (counter plain_ratio = plain time / fast time) and the exact lanes alone
// (exact_ratio, exact_points the start points left to the exact arithmetic), and the whole
// inverse-iteration sequence as a left-button drag step runs it.
#include "app/form1.h"
#include "app/modes.h"
#include "bench_program.h"
#include "platform/headless/headless.h"
#include "render/escape.h"
#include "render/inverse.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

const TComplex BenchParameters[] = {{0, 0}, {-1, 0}, {-0.12, 0.75}, {0.25, 0}, {-2.09, 1.15}};


TEscapeStatistics LastEscapeStatisticsOf(void (*draw)()) {
  draw();
  return LastEscapeStatistics();
}

double BestSeconds(void (*draw)(), int runs) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    draw();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

void BM_DrawJuliaEscape(benchmark::State& state) {
  UseParameter(state, BenchParameters);
  for (auto _ : state) {
    DrawJuliaEscape();
    benchmark::ClobberMemory();
  }
  const double fast = BestSeconds(DrawJuliaEscape, 5);
  state.counters["plain_ratio"] = BestSeconds(DrawJuliaEscapePlain, 5) / fast;
  state.counters["exact_ratio"] = BestSeconds(DrawJuliaEscapeExact, 5) / fast;
  state.counters["exact_points"] = LastEscapeStatisticsOf(DrawJuliaEscape).exact;
}

void BM_DrawJuliaEscapeExact(benchmark::State& state) {
  UseParameter(state, BenchParameters);
  for (auto _ : state) {
    DrawJuliaEscapeExact();
    benchmark::ClobberMemory();
  }
}

void BM_DrawJuliaEscapePlain(benchmark::State& state) {
  UseParameter(state, BenchParameters);
  for (auto _ : state) {
    DrawJuliaEscapePlain();
    benchmark::ClobberMemory();
  }
}

void BM_RunInverseMode(benchmark::State& state) {
  UseParameter(state, BenchParameters);
  for (auto _ : state) {
    RunInverseMode();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_DrawJuliaEscape)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawJuliaEscapeExact)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawJuliaEscapePlain)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunInverseMode)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
