// The pictures shared among the worker pool's threads against the same build on one thread,
// side by side in one run. For the escape and the rays mode, at every parameter of the
// benchmarks' grid (every 10th window column and row, 672 parameters; ORBIVANE_GRID_STEP
// sets another stride), the picture is made on one thread and with the pool of N threads,
// alternately, three times each (ORBIVANE_POOL_ROUNDS sets another count; each time after
// an untimed picture on the freshly started pool), and the least wall-clock time of each is
// kept: the counters give the median and the
// largest ratio N threads / one thread over the parameters where one thread needs 0.3 ms or
// more, the label the worst parameter. N: 2, 4 and the cores the process may run on (at
// most 8), as far as there are cores. The goals (escape at most 0.35, rays at most 0.45 with four threads)
// are printed at the end, one line each, with the worst parameter; run under
// `taskset -c 0-3` for the four-core figures.
//
// The scaling: at the hardest parameters (c = 0.25, the rabbit -0.12 + 0.75i, -1, and
// -0.75 + 0.1i), each mode's picture with 1, 2, 4 and 8 threads in turn, in 40 rounds (each
// two untimed pictures and three timed ones on the freshly started pool), the least time of
// each count: counters t1..t8 in microseconds and the speed-ups.
#include "app/modes.h"
#include "bench_program.h"
#include "render/worker_pool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

int GridStep() {
  const char* s = std::getenv("ORBIVANE_GRID_STEP");
  const int step = s ? std::atoi(s) : 10;
  return step > 0 ? step : 10;
}

// The rounds of each parameter: ORBIVANE_POOL_ROUNDS, 3 unless given (more on a busy machine).
int Rounds() {
  const char* s = std::getenv("ORBIVANE_POOL_ROUNDS");
  const int n = s ? std::atoi(s) : 3;
  return n > 0 ? n : 3;
}

// One picture's wall-clock time on a pool of the given threads, after an untimed one.
double PictureSeconds(void (*run)(), int threads) {
  StartWorkerPool(threads);
  run();
  const double t0 = Now();
  run();
  return Now() - t0;
}

struct TGoal {
  const char* mode;
  double bound;  // the largest ratio allowed with four threads
};
std::vector<std::string>& Verdicts() {
  static std::vector<std::string> v;
  return v;
}

void BM_PoolVersusOne(benchmark::State& state, void (*run)(), int threads, TGoal goal) {
  Program();
  const int step = GridStep();
  std::vector<double> ratios;
  double worst = 0, worstOne = 0, worstMany = 0;
  int worstX = 0, worstY = 0, parameters = 0;
  for (auto _ : state) {
    for (int X = 61; X <= 331; X += step)
      for (int Y = 125; Y <= 355; Y += step) {
        SetParameterFromMouse(X, Y);
        ++parameters;
        double one = 1e9, many = 1e9;
        for (int round = 0; round < Rounds(); ++round) {
          one = std::min(one, PictureSeconds(run, 1));
          many = std::min(many, PictureSeconds(run, threads));
        }
        if (one < 0.3e-3) continue;
        const double r = many / one;
        ratios.push_back(r);
        if (r > worst) worst = r, worstX = X, worstY = Y, worstOne = one, worstMany = many;
      }
  }
  StartWorkerPool(1);
  std::sort(ratios.begin(), ratios.end());
  const double median = ratios.empty() ? 0 : ratios[ratios.size() / 2];
  state.counters["params"] = parameters;
  state.counters["timed"] = static_cast<double>(ratios.size());
  state.counters["median"] = median;
  state.counters["worst"] = worst;
  char label[96];
  std::snprintf(label, sizeof label, "worst at (%d, %d): %.0f us / %.0f us", worstX, worstY, worstMany * 1e6,
                worstOne * 1e6);
  state.SetLabel(label);
  if (threads == 4) {
    char v[200];
    std::snprintf(v, sizeof v, "goal %s with 4 threads <= %.2f x one thread: %s (worst %.3f at (%d, %d), median %.3f, %zu of %d parameters at 0.3 ms or more)",
                  goal.mode, goal.bound, worst <= goal.bound ? "holds" : "MISSED", worst, worstX, worstY, median,
                  ratios.size(), parameters);
    Verdicts().push_back(v);
  }
}

void BM_PoolScaling(benchmark::State& state, void (*run)(), int X, int Y) {
  Program();
  SetParameterFromMouse(X, Y);
  const int counts[] = {1, 2, 4, 8};
  double best[4] = {1e9, 1e9, 1e9, 1e9};
  for (auto _ : state)
    for (int round = 0; round < 40; ++round)
      for (int k = 0; k < 4; ++k) {
        StartWorkerPool(counts[k]);
        run();
        run();
        for (int p = 0; p < 3; ++p) {
          const double t0 = Now();
          run();
          best[k] = std::min(best[k], Now() - t0);
        }
      }
  StartWorkerPool(1);
  const char* const times[] = {"t1", "t2", "t4", "t8"};
  const char* const speedups[] = {"", "speedup2", "speedup4", "speedup8"};
  for (int k = 0; k < 4; ++k) {
    state.counters[times[k]] = best[k] * 1e6;
    if (k > 0) state.counters[speedups[k]] = best[0] / best[k];
  }
  char label[48];
  std::snprintf(label, sizeof label, "(%d, %d)", X, Y);
  state.SetLabel(label);
}

// What waking the sleeping workers costs a picture: a set of as many tasks as threads, each
// waiting until every thread has arrived at one (so each thread runs one, and the set ends
// when the last worker has woken and claimed its task), in a picture opened just before,
// as a picture's set-up does. Between sets the workers sleep: the picture ends, then the
// benchmark waits pause_us (0: the next set at once). Counters: the median and the slowest
// set of 200, in microseconds.
void BM_PoolWake(benchmark::State& state, int threads, int pauseMicroseconds) {
  StartWorkerPool(threads);
  std::atomic<int> arrived{0};
  auto meet = [&](int) {
    arrived.fetch_add(1);
    while (arrived.load() % threads != 0) std::this_thread::yield();
  };
  std::vector<double> times;
  for (auto _ : state)
    for (int round = 0; round < 200; ++round) {
      if (pauseMicroseconds > 0) {
        const double until = Now() + pauseMicroseconds * 1e-6;
        while (Now() < until) std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      const double t0 = Now();
      {
        const TPoolPicture picture;
        ForEachOnPool(threads, meet);
      }
      times.push_back(Now() - t0);
    }
  StartWorkerPool(1);
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = times[times.size() / 2] * 1e6;
  state.counters["max_us"] = times.back() * 1e6;
}

void RegisterAll() {
  struct TMode {
    const char* name;
    void (*run)();
    TGoal goal;
  };
  const TMode modes[] = {{"EscapeMode", RunEscapeMode, {"escape", 0.35}}, {"RaysMode", RunRaysMode, {"rays", 0.45}}};
  const int cores = DefaultPoolThreads();
  std::vector<int> counts;
  for (const int n : {2, 4, cores})
    if (n <= cores && (counts.empty() || counts.back() < n)) counts.push_back(n);
  for (const TMode& m : modes)
    for (const int n : counts) {
      char name[64];
      std::snprintf(name, sizeof name, "%s/threads:%d_vs_1", m.name, n);
      benchmark::RegisterBenchmark(name, BM_PoolVersusOne, m.run, n, m.goal)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
  for (const int n : {2, 4, 8})
    if (n <= cores)
      for (const int pause : {0, 2000, 16000}) {
        char name[64];
        std::snprintf(name, sizeof name, "PoolWake/threads:%d/pause_us:%d", n, pause);
        benchmark::RegisterBenchmark(name, BM_PoolWake, n, pause)->Iterations(1)->Unit(benchmark::kMillisecond);
      }
  struct TPoint {
    int X, Y;
  };
  const TPoint hardest[] = {{295, 240}, {258, 165}, {130, 240}, {125, 230}};
  for (const TMode& m : modes)
    for (const TPoint p : hardest) {
      char name[64];
      std::snprintf(name, sizeof name, "%s/scaling/%d,%d", m.name, p.X, p.Y);
      benchmark::RegisterBenchmark(name, BM_PoolScaling, m.run, p.X, p.Y)->Iterations(1)->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::string& v : Verdicts()) std::fprintf(stderr, "%s\n", v.c_str());
  return 0;
}
