// Julia pictures per parameter: the escape-time renderer against the plain loop, and
// the whole inverse-iteration sequence as a left-button drag step runs it.
#include "app/form1.h"
#include "app/modes.h"
#include "platform/headless/headless.h"
#include "render/escape.h"
#include "render/inverse.h"

#include <benchmark/benchmark.h>

#include <memory>

extern int EscapeLanes;
extern bool EscapeCycles;

namespace {

struct TBenchProgram {
  TBenchProgram() : window(form) { window.Start(); }
  ~TBenchProgram() { window.Close(); }
  TForm1 form;
  THeadlessWindow window;
};

TBenchProgram& Program() {
  static TBenchProgram program;
  return program;
}

const TComplex BenchParameters[] = {{0, 0}, {-1, 0}, {-0.12, 0.75}, {0.25, 0}, {-2.09, 1.15}};

template <void (*Draw)()>
void BM_Escape(benchmark::State& state) {
  Program();
  Parameter = BenchParameters[state.range(0)];
  EscapeLanes = static_cast<int>(state.range(1));
  EscapeCycles = state.range(2) != 0;
  for (auto _ : state) {
    Draw();
    benchmark::ClobberMemory();
  }
}

void EscapeArgs(benchmark::internal::Benchmark* b) {
  for (int p = 0; p < 5; ++p)
    for (int l = 1; l <= 4; ++l)
      for (int c = 0; c <= 1; ++c) b->Args({p, l, c});
}

BENCHMARK(BM_Escape<DrawJuliaEscape>)->Apply(EscapeArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Escape<DrawJuliaEscapePlain>)->DenseRange(0, 4)->Args({0,0,0})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
