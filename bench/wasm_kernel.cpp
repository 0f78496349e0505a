// Reduced cases of the pictures' arithmetic for timing one engine's WebAssembly against the
// native build (bench/wasm_kernel.py compiles this file with g++ and with em++ and runs both):
// the escape picture's certified lanes as two doubles to a vector (w <- w^2 + c, the bound
// d <- d(2|w| + d) + e, the modulus by a square root, the tests against R, 64-bit lane masks
// and counters), the same loop one point at a time, and the software extended type's kind of
// integer work (64 x 64 -> 128-bit products renormalised and rounded to 64 bits). Each
// returns a sum of its results, so that nothing is left out as unused.
#include <cstdint>
typedef double V __attribute__((vector_size(16)));
typedef long long I __attribute__((vector_size(16)));

static inline V vsqrt(V x) {
#if defined(__wasm_simd128__)
  return __builtin_wasm_sqrt_f64x2(x);
#else
  return __builtin_ia32_sqrtpd(x);
#endif
}

extern "C" long long lanes(int side, double cre, double cim) {
  long long total = 0;
  const V rlo = {1.9999, 1.9999}, rhi = {2.0001, 2.0001}, e = {1e-15, 1e-15}, two = {2, 2};
  const V cr = {cre, cre}, ci = {cim, cim};
  for (int py = 0; py < side; ++py)
    for (int px = 0; px < side; px += 2) {
      V wr = {-1.5 + 3.0 * px / side, -1.5 + 3.0 * (px + 1) / side};
      V wi = {-1.5 + 3.0 * py / side, -1.5 + 3.0 * py / side};
      V d = {0, 0};
      I n = {0, 0}, live = {-1, -1}, undecided = {0, 0};
      for (int k = 0; k < 128; ++k) {
        const V x2 = wr * wr, y2 = wi * wi;
        const V r = vsqrt(x2 + y2);
        const I in = (r + d <= rlo), out = (r - d > rhi);
        undecided |= live & ~(in | out);
        live &= in;
        n -= live;  // a live lane counts one more step
        if ((live[0] | live[1]) == 0) break;
        d = d * (two * r + d) + e;
        const V nr = x2 - y2 + cr;
        wi = two * wr * wi + ci;
        wr = nr;
      }
      total += n[0] + n[1] - undecided[0] - undecided[1];
    }
  return total;
}

extern "C" long long scalar(int side, double cre, double cim) {
  long long total = 0;
  for (int py = 0; py < side; ++py)
    for (int px = 0; px < side; ++px) {
      double wr = -1.5 + 3.0 * px / side, wi = -1.5 + 3.0 * py / side, d = 0;
      int n = 0;
      for (int k = 0; k < 128; ++k) {
        const double x2 = wr * wr, y2 = wi * wi;
        const double r = __builtin_sqrt(x2 + y2);
        if (!(r + d <= 1.9999)) break;
        ++n;
        d = d * (2 * r + d) + 1e-15;
        const double nr = x2 - y2 + cre;
        wi = 2 * wr * wi + cim;
        wr = nr;
      }
      total += n;
    }
  return total;
}

extern "C" long long wide(int n, long long seed) {
  unsigned long long a = static_cast<unsigned long long>(seed) | 1ull << 63, b = 0xC90FDAA22168C235ull, acc = 0;
  for (int i = 0; i < n; ++i) {
    unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    const int z = __builtin_clzll(static_cast<unsigned long long>(p >> 64) | 1);
    p <<= z;
    unsigned long long hi = static_cast<unsigned long long>(p >> 64);
    const unsigned long long lo = static_cast<unsigned long long>(p);
    hi += (lo >> 63) & (hi | (lo << 1 != 0));  // to nearest, ties to even (carry ignored)
    acc ^= hi;
    a = hi | 1ull << 63;
    b = (b >> 1 | 1ull << 63) ^ (lo & 0xFFFF);
  }
  return static_cast<long long>(acc);
}

#if !defined(__EMSCRIPTEN__)
#include <cstdio>
#include <ctime>

namespace {
volatile int Side = 256, Steps = 1000000;  // read at each run: no run is folded into another
volatile double Re = -0.12, Im = 0.75;
volatile long long Result;  // stored before the clock is read again: the run stays inside

double Milliseconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}
template <class F>
void Time(const char* name, F f) {
  double best = 1e30;
  long long s = 0;
  for (int r = 0; r < 50; ++r) {
    const double t = Milliseconds();
    s = f();
    Result = s;
    const double dt = Milliseconds() - t;
    if (dt < best) best = dt;
  }
  std::printf("%s %.3f %lld\n", name, best, s);
}
}  // namespace

// Each kernel's least time of 50 runs (thread CPU time) and its result, one line each.
int main() {
  Time("lanes", [] { return lanes(Side, Re, Im); });
  Time("scalar", [] { return scalar(Side, Re, Im); });
  Time("wide", [] { return wide(Steps, 12345); });
}
#endif
