// Every mode's whole picture, and the ray layer alone, over the sensitive area: every 10th
// window column and row (X 61 to 331, Y 125 to 355: 28 x 24 = 672 parameters; the
// environment variable ORBIVANE_GRID_STEP sets another stride). Each parameter is timed by
// the thread's CPU time, the least of three runs; the counters give the median, the 99th
// percentile and the maximum in microseconds, the label the parameter of the maximum.
// Plain: the one-point-at-a-time loops; exact: the escape picture from the exact lanes
// alone, without the certified double orbits; before: the rays mode as it was with the rays walked
// one by one; fast: what the program runs.
#include "app/form1.h"
#include "app/modes.h"
#include "app/readouts.h"
#include "bench_program.h"
#include "render/escape.h"
#include "render/ray_layer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

int GridStep() {
  const char* s = std::getenv("ORBIVANE_GRID_STEP");
  const int step = s ? std::atoi(s) : 10;
  return step > 0 ? step : 10;
}

// The ray layer alone draws over the escape-time picture of its parameter, made untimed.
void PrepareLayer() { DrawJuliaEscape(); }
void NoPreparation() {}

void EscapePlain() {
  DrawJuliaEscapePlain();
  ShowJuliaPane();
}
void EscapeExact() {
  DrawJuliaEscapeExact();
  ShowJuliaPane();
}
void RaysPlain() {
  DrawJuliaEscapePlain();
  JuliaMode = jmRays;
  DrawExternalRaysPlain();
  ShowJuliaPane();
}
void RaysBefore() {
  DrawJuliaEscape();
  JuliaMode = jmRays;
  DrawExternalRaysPlain();
  ShowJuliaPane();
}

template <void (*Prepare)(), void (*Run)()>
void BM_Grid(benchmark::State& state) {
  Program();
  const int step = GridStep();
  struct Sample {
    double seconds;
    TComplex c;
  };
  std::vector<Sample> samples;
  for (auto _ : state) {
    samples.clear();
    for (int X = 61; X <= 339; X += step)
      for (int Y = 125; Y <= 355; Y += step) {
        SetParameterFromMouse(X, Y);
        Prepare();
        double best = 1e30;
        for (int r = 0; r < 3; ++r) {
          const double t0 = ThreadSeconds();
          Run();
          best = std::min(best, ThreadSeconds() - t0);
        }
        samples.push_back({best, Parameter});
      }
  }
  std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
  const std::size_t n = samples.size();
  state.counters["median_us"] = 1e6 * samples[n / 2].seconds;
  state.counters["p99_us"] = 1e6 * samples[(99 * n + 99) / 100 - 1].seconds;  // nearest rank
  state.counters["max_us"] = 1e6 * samples.back().seconds;
  state.counters["pictures"] = static_cast<double>(n);
  char label[64];
  std::snprintf(label, sizeof label, "max at c=%.2f%+.2fi", samples.back().c.Re, samples.back().c.Im);
  state.SetLabel(label);
}

// Two ways to the same picture, timed alternately at each parameter (the least of three
// runs each), so that the machine's drift falls on both: the counters give the median over
// the grid of the per-parameter ratio B/A, the ratio of the medians and that of the
// slowest pictures.
template <void (*RunA)(), void (*RunB)()>
void BM_Versus(benchmark::State& state) {
  Program();
  const int step = GridStep();
  std::vector<double> a, b, ratio;
  for (auto _ : state) {
    a.clear();
    b.clear();
    ratio.clear();
    for (int X = 61; X <= 339; X += step)
      for (int Y = 125; Y <= 355; Y += step) {
        SetParameterFromMouse(X, Y);
        double bestA = 1e30, bestB = 1e30;
        for (int r = 0; r < 3; ++r) {
          double t0 = ThreadSeconds();
          RunA();
          bestA = std::min(bestA, ThreadSeconds() - t0);
          t0 = ThreadSeconds();
          RunB();
          bestB = std::min(bestB, ThreadSeconds() - t0);
        }
        a.push_back(bestA);
        b.push_back(bestB);
        ratio.push_back(bestB / bestA);
      }
  }
  for (auto* v : {&a, &b, &ratio}) std::sort(v->begin(), v->end());
  const std::size_t n = a.size();
  state.counters["median_ratio"] = ratio[n / 2];
  state.counters["ratio_of_medians"] = b[n / 2] / a[n / 2];
  state.counters["ratio_of_max"] = b.back() / a.back();
  state.counters["a_max_us"] = 1e6 * a.back();
  state.counters["b_max_us"] = 1e6 * b.back();
}

BENCHMARK(BM_Grid<PrepareLayer, DrawExternalRaysPlain>)->Name("RayLayer/plain")->Iterations(1);
BENCHMARK(BM_Grid<PrepareLayer, DrawExternalRays>)->Name("RayLayer/fast")->Iterations(1);
BENCHMARK(BM_Grid<NoPreparation, RunInverseMode>)->Name("InverseMode/fast")->Iterations(1);
BENCHMARK(BM_Grid<NoPreparation, EscapePlain>)->Name("EscapeMode/plain")->Iterations(1);
BENCHMARK(BM_Grid<NoPreparation, EscapeExact>)->Name("EscapeMode/exact")->Iterations(1);
BENCHMARK(BM_Grid<NoPreparation, RunEscapeMode>)->Name("EscapeMode/fast")->Iterations(1);
// The certified escape picture against the exact lanes and against the plain loop.
BENCHMARK(BM_Versus<EscapeExact, RunEscapeMode>)->Name("EscapeMode/fast_vs_exact")->Iterations(1);
BENCHMARK(BM_Versus<EscapePlain, RunEscapeMode>)->Name("EscapeMode/fast_vs_plain")->Iterations(1);
BENCHMARK(BM_Grid<NoPreparation, RaysPlain>)->Name("RaysMode/plain")->Iterations(1);
BENCHMARK(BM_Grid<NoPreparation, RaysBefore>)->Name("RaysMode/before")->Iterations(1);
BENCHMARK(BM_Grid<NoPreparation, RunRaysMode>)->Name("RaysMode/fast")->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
