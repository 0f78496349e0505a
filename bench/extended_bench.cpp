// SoftExtended against the x87's long double, operation by operation, in one program: each
// benchmark runs the operation over 65536 operand pairs of ordinary sizes (products and
// sums of doubles as the pictures form them, quotients, square roots, stores to double),
// too many for the branch predictor to learn their pattern. Times are per 65536 items.
#include "extended/soft_extended.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t N = 1 << 16;

struct Operands {
  std::vector<double> a, b, c, d;
  Operands() {
    std::uint64_t s = 12345;
    auto next = [&s] {
      s = s * 6364136223846793005u + 1442695040888963407u;
      return static_cast<double>(s >> 11) * 0x1p-53 * 4 - 2;  // in [-2, 2)
    };
    for (std::size_t i = 0; i < N; ++i) {
      a.push_back(next());
      b.push_back(next());
      c.push_back(next());
      d.push_back(next());
    }
  }
};
const Operands& Data() {
  static const Operands data;
  return data;
}

// a * b + c * d of doubles in T, stored to double: one step of an orbit.
template <typename T>
void ProductSum(benchmark::State& state) {
  const Operands& o = Data();
  for (auto _ : state)
    for (std::size_t i = 0; i < N; ++i)
      benchmark::DoNotOptimize(static_cast<double>(static_cast<T>(o.a[i]) * o.b[i] + static_cast<T>(o.c[i]) * o.d[i]));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(N));
}

template <typename T, typename F>
void Binary(benchmark::State& state, F f) {
  const Operands& o = Data();
  std::vector<T> x, y;
  for (std::size_t i = 0; i < N; ++i) {
    x.push_back(static_cast<T>(o.a[i]) * o.c[i]);
    y.push_back(static_cast<T>(o.b[i]) * o.d[i] + 3);
  }
  for (auto _ : state)
    for (std::size_t i = 0; i < N; ++i) benchmark::DoNotOptimize(f(x[i], y[i]));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(N));
}

template <typename T>
void Add(benchmark::State& state) { Binary<T>(state, [](T x, T y) { return x + y; }); }
template <typename T>
void Multiply(benchmark::State& state) { Binary<T>(state, [](T x, T y) { return x * y; }); }
template <typename T>
void Divide(benchmark::State& state) { Binary<T>(state, [](T x, T y) { return x / y; }); }
template <typename T>
void Compare(benchmark::State& state) { Binary<T>(state, [](T x, T y) { return x < y; }); }
template <typename T>
void StoreToDouble(benchmark::State& state) { Binary<T>(state, [](T x, T) { return static_cast<double>(x); }); }

SoftExtended Sqrt(SoftExtended x) { return ExtendedSqrt(x); }
long double Sqrt(long double x) { return sqrtl(x); }
template <typename T>
void SquareRoot(benchmark::State& state) { Binary<T>(state, [](T, T y) { return Sqrt(y); }); }

long long Round(SoftExtended x) { return RoundHalfAway(x); }
long long Round(long double x) { return std::llroundl(x); }
template <typename T>
void RoundToInteger(benchmark::State& state) { Binary<T>(state, [](T x, T) { return Round(60 * x); }); }

// A dependent chain: each result feeds the next operation (the latency, as an orbit).
template <typename T>
void OrbitChain(benchmark::State& state) {
  const double cr = -0.12, ci = 0.75;
  for (auto _ : state) {
    double zr = 0.1, zi = 0.2;
    for (std::size_t i = 0; i < N; ++i) {
      const double re = static_cast<double>(static_cast<T>(zr) * zr - static_cast<T>(zi) * zi + cr);
      zi = static_cast<double>(2 * static_cast<T>(zr) * zi + ci);
      zr = re;
      if (!(std::fabs(zr) < 2 && std::fabs(zi) < 2)) zr = 0.1, zi = 0.2;
    }
    benchmark::DoNotOptimize(zr + zi);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(N));
}

#define ORBIVANE_BENCH_BOTH(f) BENCHMARK(f<SoftExtended>)->Name(#f "/soft");
#if ORBIVANE_LONG_DOUBLE_IS_X87
#undef ORBIVANE_BENCH_BOTH
#define ORBIVANE_BENCH_BOTH(f)                       \
  BENCHMARK(f<SoftExtended>)->Name(#f "/soft");      \
  BENCHMARK(f<long double>)->Name(#f "/x87");
#endif

ORBIVANE_BENCH_BOTH(ProductSum)
ORBIVANE_BENCH_BOTH(OrbitChain)
ORBIVANE_BENCH_BOTH(Add)
ORBIVANE_BENCH_BOTH(Multiply)
ORBIVANE_BENCH_BOTH(Divide)
ORBIVANE_BENCH_BOTH(SquareRoot)
ORBIVANE_BENCH_BOTH(StoreToDouble)
ORBIVANE_BENCH_BOTH(Compare)
ORBIVANE_BENCH_BOTH(RoundToInteger)

}  // namespace

BENCHMARK_MAIN();
