// The overview and a whole repaint through the headless window.
#include "app/form1.h"
#include "platform/headless/headless.h"
#include "render/overview.h"

#include <benchmark/benchmark.h>

static void BM_ComputeMandelbrotMap(benchmark::State& state) {
  for (auto _ : state) {
    ComputeMandelbrotMap();
    // Counts the map as used, so the compiler cannot drop the work that fills it.
    benchmark::DoNotOptimize(MandelbrotMap);
  }
}
BENCHMARK(BM_ComputeMandelbrotMap)->Unit(benchmark::kMillisecond);

static void BM_ComputeMandelbrotMapPlain(benchmark::State& state) {
  for (auto _ : state) {
    // Ends in the same map as the benchmark above, so the two times compare directly.
    ComputeMandelbrotMapPlain();
    benchmark::DoNotOptimize(MandelbrotMap);
  }
}
BENCHMARK(BM_ComputeMandelbrotMapPlain)->Unit(benchmark::kMillisecond);

static void BM_PaintMandelbrotPane(benchmark::State& state) {
  // Form and window are built and started once, ahead of the timed loop, so an iteration costs one
  // pane paint alone.
  TForm1 form;
  THeadlessWindow window(form);
  window.Start();
  for (auto _ : state) PaintMandelbrotPane();
}
BENCHMARK(BM_PaintMandelbrotPane)->Unit(benchmark::kMicrosecond);

// A whole repaint before the first press: background, overview, both frames.
static void BM_FormPaint(benchmark::State& state) {
  TForm1 form;
  THeadlessWindow window(form);
  window.Start();
  for (auto _ : state) window.Paint();
}
BENCHMARK(BM_FormPaint)->Unit(benchmark::kMicrosecond);

static void BM_StartUp(benchmark::State& state) {
  for (auto _ : state) {
    // Built anew in each iteration, so construction, start, close and both destructors are all
    // timed; the window, declared second, is destroyed before its form.
    TForm1 form;
    THeadlessWindow window(form);
    window.Start();
    window.Close();
  }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
