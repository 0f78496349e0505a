// The transcendental functions as the rays call them: sine and cosine of the 17 ray angles
// and of angles over two turns (reduction in every quadrant), and 2^p = e^(p ln 2) over the
// potentials of a ray walk. On the soft build both types run in one program, the x87's
// long double (our sinl by the linker's --wrap, the C library's expl) beside SoftExtended.
#include "extended/extended.h"
#include "render/rays.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// The angles TurnToRadians(k, 17) and 256 doubles spread over [-2 pi, 2 pi].
std::vector<double> RayAngles() {
  std::vector<double> a;
  for (int k = 0; k < 17; ++k) a.push_back(TurnToRadians(k, 17));
  return a;
}
std::vector<double> SpreadAngles() {
  std::vector<double> a;
  for (int i = 0; i < 256; ++i) a.push_back(-6.283185307179586 + i * (4 * 6.283185307179586 / 256));
  return a;
}

// The potentials of the plain walk from 8 and their doublings up to just past 500: the
// arguments of PowerOfTwo in a rays picture, each once.
std::vector<double> RayPotentials() {
  std::vector<double> v;
  double p = 8;
  do {
    p = static_cast<double>(ShrinkFactor * p);
    for (double f = p;; f = 2 * f) {
      v.push_back(f);
      if (f > 500) break;
    }
  } while (!(p <= LastPotential));
  return v;
}

void BM_SinCosExtended(benchmark::State& state, const std::vector<double>& angles) {
  for (auto _ : state)
    for (const double a : angles) {
      Extended s, c;
      ExtendedSinCos(static_cast<Extended>(a), s, c);
      benchmark::DoNotOptimize(s);
      benchmark::DoNotOptimize(c);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(angles.size()));
}

void BM_PowerOfTwo(benchmark::State& state, const std::vector<double>& potentials) {
  for (auto _ : state)
    for (const double p : potentials) benchmark::DoNotOptimize(PowerOfTwo(p));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(potentials.size()));
}

BENCHMARK_CAPTURE(BM_SinCosExtended, RayAngles, RayAngles());
BENCHMARK_CAPTURE(BM_SinCosExtended, SpreadAngles, SpreadAngles());
BENCHMARK_CAPTURE(BM_PowerOfTwo, RayPotentials, RayPotentials());

#if ORBIVANE_EXTENDED_IS_SOFT && LDBL_MANT_DIG == 64

// The x87's long double on the soft build, for the ratio in one run.
void BM_SinCosLongDouble(benchmark::State& state, const std::vector<double>& angles) {
  for (auto _ : state)
    for (const double a : angles) {
      long double s, c;
      sincosl(static_cast<long double>(a), &s, &c);
      benchmark::DoNotOptimize(s);
      benchmark::DoNotOptimize(c);
    }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(angles.size()));
}

void BM_PowerOfTwoLongDouble(benchmark::State& state, const std::vector<double>& potentials) {
  for (auto _ : state)
    for (const double p : potentials)
      benchmark::DoNotOptimize(static_cast<double>(expl(static_cast<long double>(p) * 0xb.17217f7d1cf79acp-4L)));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(potentials.size()));
}

BENCHMARK_CAPTURE(BM_SinCosLongDouble, RayAngles, RayAngles());
BENCHMARK_CAPTURE(BM_SinCosLongDouble, SpreadAngles, SpreadAngles());
BENCHMARK_CAPTURE(BM_PowerOfTwoLongDouble, RayPotentials, RayPotentials());

#endif

}  // namespace

BENCHMARK_MAIN();
