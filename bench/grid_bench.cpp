// Every mode's whole picture, and the ray layer alone, over the sensitive area: every 10th
// window column and row (X 61 to 331, Y 125 to 355: 28 x 24 = 672 parameters; the
// environment variable ORBIVANE_GRID_STEP sets another stride). Each parameter is timed by
// the thread's CPU time, the least of three runs; the counters give the median, the 99th
// percentile and the maximum in microseconds, the label the parameter of the maximum.
// Plain: the one-point-at-a-time loops; exact: the escape picture from the exact lanes
// alone, without the certified double orbits; before: the rays mode as it was with the rays walked
// one by one; fast: what the program runs.
// The side-by-side comparisons carry the goals of the pictures' speed: each prints, on standard
// error, the ratio at every parameter where its goal is missed, and at the end one line per goal
// says whether it holds at every parameter and names the worst one. With ORBIVANE_GRID_TIMES=FILE
// the grids append each parameter's time to FILE ("NAME X Y SECONDS"), from which
// bench/compare_grid.py forms per-parameter ratios of two builds.
// In a program with both arithmetics (ORBIVANE_DUAL_ARITHMETIC) this file is compiled once
// more in the software copy, which gives only that copy's own started program and its
// pictures (namespace arithmetic_copy), so that the software type's pictures are timed
// against the x87 unit's in the same process, interleaved at each parameter.
#include "app/form1.h"
#include "app/modes.h"
#include "platform/headless/headless.h"
#include "render/state.h"

ORBIVANE_ARITHMETIC_BEGIN
namespace arithmetic_copy {
void Place(int X, int Y);  // this arithmetic's program started, its parameter under window point (X, Y)
void Inverse();            // its pictures, each shown in its own window
void Escape();
void Rays();
}  // namespace arithmetic_copy
ORBIVANE_ARITHMETIC_END

#if defined(ORBIVANE_SECOND_ARITHMETIC)

ORBIVANE_ARITHMETIC_BEGIN
namespace arithmetic_copy {
void Place(int X, int Y) {
  static TForm1 form;
  static THeadlessWindow window(form);
  static const bool started = (window.Start(), true);
  (void)started;
  SetParameterFromMouse(X, Y);
}
void Inverse() { RunInverseMode(); }
void Escape() { RunEscapeMode(); }
void Rays() { RunRaysMode(); }
}  // namespace arithmetic_copy
ORBIVANE_ARITHMETIC_END

#else  // the benchmark program itself, in the first copy

#if defined(ORBIVANE_DUAL_ARITHMETIC)
namespace software_arithmetic::arithmetic_copy {
void Place(int X, int Y);
void Inverse();
void Escape();
void Rays();
}  // namespace software_arithmetic::arithmetic_copy
#endif

#include "app/readouts.h"
#include "bench_program.h"
#include "render/escape.h"
#include "render/ray_layer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

ORBIVANE_ARITHMETIC_BEGIN
namespace arithmetic_copy {
void Place(int X, int Y) {
  Program();
  SetParameterFromMouse(X, Y);
}
void Inverse() { RunInverseMode(); }
void Escape() { RunEscapeMode(); }
void Rays() { RunRaysMode(); }
}  // namespace arithmetic_copy
ORBIVANE_ARITHMETIC_END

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

// The escape picture with the certified lanes forced to two doubles a vector (what a
// processor without AVX2 runs).
void EscapeTwoLanes() {
  ForceEscapeLaneWidth(2);
  RunEscapeMode();
  ForceEscapeLaneWidth(0);
}

template <void (*Prepare)(), void (*Run)()>
void BM_Grid(benchmark::State& state, const char* name) {
  Program();
  const int step = GridStep();
  struct Sample {
    double seconds;
    TComplex c;
  };
  std::vector<Sample> samples;
  const char* const timesFile = std::getenv("ORBIVANE_GRID_TIMES");
  std::FILE* const times = timesFile ? std::fopen(timesFile, "a") : nullptr;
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
        if (times) std::fprintf(times, "%s %d %d %.9g\n", name, X, Y, best);
      }
  }
  if (times) std::fclose(times);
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

// A goal of a comparison: B takes at most Limit x A's time at every parameter of the grid
// where A takes at least MinSeconds.
struct TGoal {
  const char* text;
  double limit, minSeconds;
};
constexpr TGoal EscapeVersusBefore = {"escape picture <= 1.0 x the exact lanes (the loop before the certified path)", 1.0, 0};
constexpr TGoal EscapeVersusPlain = {"escape picture <= 0.25 x the plain loop wherever that takes >= 2 ms", 0.25, 2e-3};
constexpr TGoal RaysVersusPlain = {"rays picture <= 0.3 x the plain rays code", 0.3, 0};
constexpr TGoal FourLanes = {"escape picture with four lanes <= 1.0 x with two", 1.0, 0};
constexpr TGoal SoftwareEscape = {"escape picture of the software type <= 1.0 x the x87 unit's", 1.0, 0};
constexpr TGoal SoftwareRays = {"rays picture of the software type <= 1.0 x the x87 unit's", 1.0, 0};
constexpr TGoal SoftwareInverse = {"inverse picture of the software type <= 1.0 x the x87 unit's", 1.0, 0};
// No goal but the measurement's own resolution: the same picture timed against itself, by the
// same alternation, gives the spread that a comparison of two equal codes shows.
constexpr TGoal Itself = {"escape picture of the x87 unit against itself (the spread of equal codes)", 1.0, 0};

std::vector<std::string>& Verdicts() {
  static std::vector<std::string> verdicts;
  return verdicts;
}

#if defined(ORBIVANE_DUAL_ARITHMETIC)
// The parameter under window point (X, Y) in the x87 unit's program and in the software copy's.
void PlaceBoth(int X, int Y) {
  x87_arithmetic::arithmetic_copy::Place(X, Y);
  software_arithmetic::arithmetic_copy::Place(X, Y);
}
#endif

// Two ways to the same picture, timed alternately at each parameter (the least of three
// runs each, of fifteen where the three miss the goal), so that the machine's drift falls
// on both: the counters give the median over the grid of the per-parameter ratio B/A, the
// ratio of the medians and that of the slowest pictures, the worst ratio where the goal
// applies and the number of parameters where it is missed.
template <void (*RunA)(), void (*RunB)(), const TGoal* Goal, void (*Place)(int, int) = arithmetic_copy::Place>
void BM_Versus(benchmark::State& state, const char* name) {
  Program();
  const int step = GridStep();
  struct Sample {
    double a, b;
    int X, Y;
    TComplex c;
  };
  std::vector<Sample> samples;
  for (auto _ : state) {
    samples.clear();
    for (int X = 61; X <= 339; X += step)
      for (int Y = 125; Y <= 355; Y += step) {
        Place(X, Y);
        double bestA = 1e30, bestB = 1e30;
        const auto rounds = [&](int count) {
          for (int r = 0; r < count; ++r) {
            double t0 = ThreadSeconds();
            RunA();
            bestA = std::min(bestA, ThreadSeconds() - t0);
            t0 = ThreadSeconds();
            RunB();
            bestB = std::min(bestB, ThreadSeconds() - t0);
          }
        };
        rounds(3);
        // A parameter that seems to miss the goal is timed again, longer: one interruption
        // of a sub-millisecond picture can add a fifth to its least of three.
        if (bestA >= Goal->minSeconds && bestB > Goal->limit * bestA) rounds(12);
        samples.push_back({bestA, bestB, X, Y, Parameter});
      }
  }
  std::vector<double> a, b, ratio;
  const Sample* worst = nullptr;
  int applies = 0, misses = 0;
  for (const Sample& p : samples) {
    a.push_back(p.a);
    b.push_back(p.b);
    ratio.push_back(p.b / p.a);
    if (p.a < Goal->minSeconds) continue;
    ++applies;
    if (!worst || p.b / p.a > worst->b / worst->a) worst = &p;
    if (p.b / p.a > Goal->limit) {
      ++misses;
      if (Goal != &Itself)
        std::fprintf(stderr, "%s: %.3f at c = %.2f%+.2fi (window %d, %d): %.0f us against %.0f us\n",
                     name, p.b / p.a, p.c.Re, p.c.Im, p.X, p.Y, 1e6 * p.b, 1e6 * p.a);
    }
  }
  for (auto* v : {&a, &b, &ratio}) std::sort(v->begin(), v->end());
  const std::size_t n = a.size();
  state.counters["median_ratio"] = ratio[n / 2];
  state.counters["ratio_of_medians"] = b[n / 2] / a[n / 2];
  state.counters["ratio_of_max"] = b.back() / a.back();
  state.counters["a_max_us"] = 1e6 * a.back();
  state.counters["b_max_us"] = 1e6 * b.back();
  state.counters["misses"] = misses;
  char line[400];
  if (Goal == &Itself && worst) {
    std::snprintf(line, sizeof line, "noise: %s (%s: %d of %d parameters above 1.0; worst %.3f at c = %.2f%+.2fi, median %.3f)",
                  Goal->text, name, misses, applies, worst->b / worst->a, worst->c.Re, worst->c.Im, ratio[n / 2]);
  } else if (worst) {
    state.counters["worst_ratio"] = worst->b / worst->a;
    std::snprintf(line, sizeof line, "goal %s: %s (%s: %d of %d parameters miss it; worst %.3f at c = %.2f%+.2fi, window %d, %d)",
                  misses ? "MISSED" : "holds", Goal->text, name, misses, applies, worst->b / worst->a,
                  worst->c.Re, worst->c.Im, worst->X, worst->Y);
  } else {
    std::snprintf(line, sizeof line, "goal holds: %s (%s: it applies at no parameter)", Goal->text, name);
  }
  Verdicts().push_back(line);
}

template <void (*Bench)(benchmark::State&, const char*)>
void Register(const char* name) {
  benchmark::RegisterBenchmark(name, [name](benchmark::State& state) { Bench(state, name); })->Iterations(1);
}

void RegisterAll() {
  Register<BM_Grid<PrepareLayer, DrawExternalRaysPlain>>("RayLayer/plain");
  Register<BM_Grid<PrepareLayer, DrawExternalRays>>("RayLayer/fast");
  Register<BM_Grid<NoPreparation, RunInverseMode>>("InverseMode/fast");
  Register<BM_Grid<NoPreparation, EscapePlain>>("EscapeMode/plain");
  Register<BM_Grid<NoPreparation, EscapeExact>>("EscapeMode/exact");
  Register<BM_Grid<NoPreparation, RunEscapeMode>>("EscapeMode/fast");
  // The certified escape picture against the exact lanes and against the plain loop.
  Register<BM_Versus<EscapeExact, RunEscapeMode, &EscapeVersusBefore>>("EscapeMode/fast_vs_exact");
  Register<BM_Versus<EscapePlain, RunEscapeMode, &EscapeVersusPlain>>("EscapeMode/fast_vs_plain");
  if (WideEscapeLanesAvailable())
    Register<BM_Versus<EscapeTwoLanes, RunEscapeMode, &FourLanes>>("EscapeMode/four_vs_two_lanes");
  Register<BM_Grid<NoPreparation, RaysPlain>>("RaysMode/plain");
  Register<BM_Grid<NoPreparation, RaysBefore>>("RaysMode/before");
  Register<BM_Grid<NoPreparation, RunRaysMode>>("RaysMode/fast");
  Register<BM_Versus<RaysPlain, RunRaysMode, &RaysVersusPlain>>("RaysMode/fast_vs_plain");
#if defined(ORBIVANE_DUAL_ARITHMETIC)
  // The software type's copy of each picture against the x87 unit's, in this one process.
  Register<BM_Versus<x87_arithmetic::arithmetic_copy::Escape, software_arithmetic::arithmetic_copy::Escape, &SoftwareEscape, PlaceBoth>>(
      "EscapeMode/software_vs_x87");
  Register<BM_Versus<x87_arithmetic::arithmetic_copy::Escape, x87_arithmetic::arithmetic_copy::Escape, &Itself, PlaceBoth>>(
      "EscapeMode/x87_vs_itself");
  Register<BM_Versus<x87_arithmetic::arithmetic_copy::Rays, software_arithmetic::arithmetic_copy::Rays, &SoftwareRays, PlaceBoth>>(
      "RaysMode/software_vs_x87");
  Register<BM_Versus<x87_arithmetic::arithmetic_copy::Inverse, software_arithmetic::arithmetic_copy::Inverse, &SoftwareInverse, PlaceBoth>>(
      "InverseMode/software_vs_x87");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // After the table, on standard error (standard output may be the JSON of a comparison).
  for (const std::string& v : Verdicts()) std::fprintf(stderr, "%s\n", v.c_str());
  return 0;
}

#endif
