// The digest of the whole client framebuffer, as orbivane-sweep --digest takes it after
// every picture: its cost beside a picture's (an inverse one takes about 0.5 ms).
#include "app/form1.h"
#include "platform/headless/digest.h"
#include "platform/headless/headless.h"

#include <benchmark/benchmark.h>

static void BM_SurfaceDigest(benchmark::State& state) {
  TForm1 form;
  THeadlessWindow window(form);
  window.Start();
  window.Down(250, 200, mbRight);
  for (auto _ : state) benchmark::DoNotOptimize(SurfaceDigest(window.Client()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * window.Client().Width *
                          window.Client().Height * 4);
}
BENCHMARK(BM_SurfaceDigest)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
