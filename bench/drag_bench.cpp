// One drag step through the headless window: a pointer move with a button held inside
// the overview, which picks c and composes, shows and labels a whole Julia picture.
#include "app/form1.h"
#include "platform/headless/headless.h"

#include <benchmark/benchmark.h>

namespace {

void DragStep(benchmark::State& state, TShiftFlag button) {
  TForm1 form;
  THeadlessWindow window(form);
  window.Start();
  // A short drag back and forth over the upper half of the main cardioid and its bulbs.
  const int xs[] = {250, 251, 252, 253, 254, 255, 256, 257};
  int i = 0;
  for (auto _ : state) {
    window.Move(xs[i & 7], 170 + (i & 7), TShiftState{} | button);
    ++i;
  }
  window.Close();
}

void BM_DragStepInverse(benchmark::State& state) { DragStep(state, ssLeft); }
void BM_DragStepEscape(benchmark::State& state) { DragStep(state, ssRight); }
void BM_DragStepRays(benchmark::State& state) { DragStep(state, ssMiddle); }

}  // namespace

BENCHMARK(BM_DragStepInverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStepEscape)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragStepRays)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
