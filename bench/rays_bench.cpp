// The middle-button picture per representative parameter: the whole DrawJuliaWithRays
// (escape-time layer, 17 rays, the pane and read-out) and the ray layer alone
// (17 x 163 ray points, 17 x 143 segments), the rays walked together and one at a time.
#include "app/form1.h"
#include "app/modes.h"
#include "bench_program.h"
#include "platform/headless/headless.h"
#include "render/ray_layer.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const TComplex BenchParameters[] = {{0, 0}, {-0.12, 0.75}, {-2, 0}, {0.69, 1.15}};


void BM_DrawJuliaWithRays(benchmark::State& state) {
  UseParameter(state, BenchParameters);
  for (auto _ : state) {
    DrawJuliaWithRays();
    benchmark::ClobberMemory();
  }
}

template <void (*Layer)()>
void BM_RayLayer(benchmark::State& state) {
  UseParameter(state, BenchParameters);
  for (auto _ : state) {
    Layer();
    benchmark::ClobberMemory();
  }
  state.counters["points_per_s"] =
      benchmark::Counter(17.0 * 163, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_DrawJuliaWithRays)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayLayer<DrawExternalRays>)->Name("BM_RayLayer")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayLayer<DrawExternalRaysPlain>)->Name("BM_RayLayerPlain")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
