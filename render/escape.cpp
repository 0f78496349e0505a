#include "render/escape.h"

#include "complex/decided.h"
#include "render/escape_certified.h"
#include "render/worker_pool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

ORBIVANE_ARITHMETIC_BEGIN

namespace {

using namespace escape_run;


// R^2 = max(|c|^2, 4), |c|^2 formed in extended and stored as a double.
double BailOutBound(const TComplex& c) {
  const double q =
      static_cast<double>(static_cast<Extended>(c.Re) * c.Re + static_cast<Extended>(c.Im) * c.Im);
  return q >= 4 ? q : 4;
}

double StartCoordinate(int k) { return static_cast<double>(static_cast<Extended>(k) / 60); }

// Red byte 16 (n mod 16) at the pixel of z0 = (j/60, i/60) and at that of -z0, whose
// first step gives the same doubles, so the same count.
void LightPoint(TCanvas& canvas, int i, int j, int n) {
  const TColor colour = static_cast<TColor>(16 * (n % 16));
  canvas.SetPixel(140 + j, 116 - i, colour);
  canvas.SetPixel(140 - j, 116 + i, colour);
}

}  // namespace

void DrawJuliaEscapePlain() {
  JuliaMode = jmEscape;
  const TComplex c = Parameter;
  const double bound = BailOutBound(c);
  TCanvas& canvas = WorkBitmap->Canvas;
  for (int i = -116; i <= 0; ++i) {
    const double y0 = StartCoordinate(i);
    for (int j = -140; j <= 140; ++j) {
      double zr = StartCoordinate(j), zi = y0;
      int n = 0;
      for (;;) {
        ++n;
        const double re =
            static_cast<double>(static_cast<Extended>(zr) * zr - static_cast<Extended>(zi) * zi + c.Re);
        const double im = static_cast<double>(2 * static_cast<Extended>(zr) * zi + c.Im);
        zr = re;
        zi = im;
        if (static_cast<Extended>(zr) * zr + static_cast<Extended>(zi) * zi > bound) break;
        if (n == MaxSteps) break;
      }
      LightPoint(canvas, i, j, n);
    }
  }
}

namespace {

// The exact lanes (DrawJuliaEscapeExact, and the fallback of the certified path) compute
// exactly the doubles of the plain loop, in another order:
//
// - Several start points are in flight at once, one per lane, so that the long x87
//   latency chains of independent orbits overlap. A lane whose point is finished takes
//   the next start point; the counts land in a table and become pixels at the end.
// - The extended squares of the stored z serve both the escape test of z and the next
//   step from z; they are the same values the plain loop forms twice.
// - An orbit that returns to an earlier stored point ends early with n = 128. Sums,
//   differences and products see only the values of their operands (at most the sign
//   of a zero result differs), so the next stored point and the escape test depend only
//   on the values of the stored doubles. So z_n = z_m with m < n makes the orbit repeat
//   the values z_m .. z_(n-1) for ever; each of them has been tested at some step >= 1
//   (z_0, never tested, equals the tested z_n when m = 0), none escaped, and the plain
//   loop runs to the cap: n = 128. As in Brent's method, the lane keeps z_m for m = 0
//   and then for each power of two m and compares every new z with it, which finds a
//   cycle of period p entered at step s by step 2 max(s, p) + p or so. Equal bits mean
//   equal values, so the comparison never reports a cycle that is not there.
constexpr int Lanes = 5;
constexpr std::uint64_t NoPoint = 0x7FF8DEADBEEF0000u;  // NaN bits: no stored z has them


inline std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The lanes: z = z_n of point idx; n = 0 for a start point not yet stepped; (sr, si) the
// bits of the kept earlier point, NoPoint before the first step.
struct TExactLanes {
  double zr[Lanes], zi[Lanes];
  std::uint64_t sr[Lanes], si[Lanes];
  int n[Lanes], idx[Lanes];

  void Load(TEscapeRun& run, int k) {
    const int t = run.next++;
    idx[k] = t;
    zr[k] = run.x0[t % Columns];
    zi[k] = run.y0[t / Columns];
    sr[k] = si[k] = NoPoint;
    n[k] = 0;
  }

  // One step of lane k: test z_n (never the start point), then stop or step on.
  template <int K>
  [[gnu::always_inline]] inline void Step(TEscapeRun& run) {
    const double xr = zr[K], xi = zi[K];
    const Extended p = static_cast<Extended>(xr) * xr, q = static_cast<Extended>(xi) * xi;
    const bool escaped = (p + q > run.bound) & (n[K] != 0);
    const std::uint64_t br = Bits(xr), bi = Bits(xi);
    const bool cycle = ((br ^ sr[K]) | (bi ^ si[K])) == 0;
    if (escaped | cycle | (n[K] == MaxSteps)) {
      run.counts[idx[K]] = static_cast<std::uint8_t>(escaped ? n[K] : MaxSteps);
      Load(run, K);
      return;
    }
    if ((n[K] & (n[K] - 1)) == 0) {  // n = 0 or a power of two: keep z_n
      sr[K] = br;
      si[K] = bi;
    }
    zr[K] = static_cast<double>(p - q + run.cr);
    zi[K] = static_cast<double>(2 * static_cast<Extended>(xr) * xi + run.ci);
    ++n[K];
  }

  // Lane k on its own to the end of its point. Where the extended type is the software one,
  // the escape test and the step from doubles first (DecidedOutside, DecidedEscapeStep).
  void Finish(TEscapeRun& run, int k) {
    for (;;) {
      const double xr = zr[k], xi = zi[k];
      bool outside;
      if (!(DecidedFirst && DecidedOutside(xr, xi, run.bound, outside))) {
        const Extended p = static_cast<Extended>(xr) * xr, q = static_cast<Extended>(xi) * xi;
        outside = p + q > run.bound;
      }
      const bool escaped = outside & (n[k] != 0);
      const bool cycle = ((Bits(xr) ^ sr[k]) | (Bits(xi) ^ si[k])) == 0;
      if (escaped | cycle | (n[k] == MaxSteps)) {
        run.counts[idx[k]] = static_cast<std::uint8_t>(escaped ? n[k] : MaxSteps);
        return;
      }
      if ((n[k] & (n[k] - 1)) == 0) {
        sr[k] = Bits(xr);
        si[k] = Bits(xi);
      }
      TComplex next;
      if (!(DecidedFirst && DecidedEscapeStep({xr, xi}, {run.cr, run.ci}, next))) {
        const Extended p = static_cast<Extended>(xr) * xr, q = static_cast<Extended>(xi) * xi;
        next = {static_cast<double>(p - q + run.cr), static_cast<double>(2 * static_cast<Extended>(xr) * xi + run.ci)};
      }
      zr[k] = next.Re;
      zi[k] = next.Im;
      ++n[k];
    }
  }

  // The extended test R64(R64(x^2) + R64(y^2)) > bound (bound >= 4) from the double sum
  // W = RN(RN(x^2) + RN(y^2)), for |x|, |y| < 2^500: both lie within a factor (1 +- 2^-52)
  // of x^2 + y^2 (plus 2^-1073 where squares underflow), so W >= bound (1 + 2^-50) proves it
  // and W <= bound (1 - 2^-50) disproves it; in between it is left open.
  static bool DecidedOutside(double x, double y, double bound, bool& outside) {
    if (!((std::fabs(x) < 0x1p500) & (std::fabs(y) < 0x1p500))) return false;
    const double w = x * x + y * y;
    outside = w >= bound * (1 + 0x1p-50);
    return outside | (w <= bound * (1 - 0x1p-50));
  }
};

template <int... K>
void RunLanes(TEscapeRun& run, TExactLanes& lanes, std::integer_sequence<int, K...>) {
  (lanes.Load(run, K), ...);
  while (run.next < Points) (lanes.Step<K>(run), ...);
  // Lanes that took an index past the last point run padding points: they are dropped.
  for (int k = 0; k < Lanes; ++k)
    if (lanes.idx[k] < Points) lanes.Finish(run, k);
}

// The start coordinates of the lanes: k/60 rounded once to double equals the plain loop's
// k/60 rounded to extended and then to double. The two roundings differ only where the
// extended value lies halfway between two doubles, which needs 10 equal bits in a row
// after the 53rd; but k/60 = (k/15)/4 is either exact or has the period-4 binary expansion
// of a fraction m/15 with 0 < m < 15, whose block is neither 0000 nor 1111.
double LaneStartCoordinate(int k) { return k / 60.0; }

// The grid of Parameter's picture and a run over all of its start points.
void PrepareRun(TEscapeGrid& grid, TEscapeRun& run) {
  run.cr = Parameter.Re;
  run.ci = Parameter.Im;
  run.bound = BailOutBound(Parameter);
  for (int j = -140; j <= 140; ++j) grid.x0[j + 140] = LaneStartCoordinate(j);
  for (int i = -116; i <= 0; ++i) grid.y0[i + 116] = LaneStartCoordinate(i);
  grid.y0[Rows] = 0;
  run.x0 = grid.x0;
  run.y0 = grid.y0;
  run.counts = grid.counts;
  run.first = 0;
  run.last = Points;
  run.next = 0;
}

// Whether WorkBitmap holds the whole picture, so that LightRows may write its rows directly.
bool PictureFits() {
  const TSurface& surface = WorkBitmap->Canvas.Surface();
  return surface.Pixels != nullptr && surface.Width >= Columns && surface.Height >= 2 * Rows - 1;
}

// The pixels of the start points' rows i = iFirst .. iLast (i = -116 .. 0) straight into the
// bitmap's rows (PictureFits): the same pixels, written in the same order, without a test of
// each. Rows of distinct i lie apart (116 - i above the middle, 116 + i below it), but for
// i = 0, whose two writes of each pixel are the same count's: so several threads may light
// disjoint sets of rows at once.
void LightRows(const TEscapeRun& run, int iFirst, int iLast) {
  const TSurface& surface = WorkBitmap->Canvas.Surface();
  {
    std::uint32_t shades[16];
    for (int m = 0; m < 16; ++m) shades[m] = ColorToPixel(static_cast<TColor>(16 * m));
    const std::uint8_t* count = run.counts + (iFirst + 116) * Columns;
    for (int i = iFirst; i <= iLast; ++i) {
      std::uint32_t* const upper = surface.Pixels + (116 - i) * surface.Width + 140;  // the pixel of z0 at upper[j]
      std::uint32_t* const lower = surface.Pixels + (116 + i) * surface.Width + 140;  // that of -z0 at lower[-j]
      int j = -140;
#if defined(__wasm_simd128__)
      // Four points at a time under WebAssembly, whose engines check every iteration of a
      // loop: the shade of count n is (n mod 16) << 20. Where the middle row's pixel of z0 and
      // that of -z0 coincide, both counts are the same, so the order of the writes is free.
      static_assert([] {
        for (std::uint32_t m = 0; m < 16; ++m)
          if (ColorToPixel(static_cast<TColor>(16 * m)) != m << 20) return false;
        return true;
      }());
      typedef std::uint32_t TQuad __attribute__((vector_size(16)));
      typedef std::uint8_t TFourCounts __attribute__((vector_size(4)));
      for (; j + 3 <= 140; j += 4) {
        TFourCounts b;
        std::memcpy(&b, count, sizeof b);
        count += 4;
        const TQuad q = (__builtin_convertvector(b, TQuad) & 15u) << 20;
        const TQuad reversed = __builtin_shufflevector(q, q, 3, 2, 1, 0);
        std::memcpy(upper + j, &q, sizeof q);
        std::memcpy(lower - j - 3, &reversed, sizeof reversed);
      }
#endif
      for (; j <= 140; ++j) {
        const std::uint32_t shade = shades[*count++ % 16];
        upper[j] = shade;
        lower[-j] = shade;
      }
    }
  }
}

void LightPoints(const TEscapeRun& run) {
  if (PictureFits()) return LightRows(run, -116, 0);
  TCanvas& canvas = WorkBitmap->Canvas;
  int k = 0;
  for (int i = -116; i <= 0; ++i)
    for (int j = -140; j <= 140; ++j) LightPoint(canvas, i, j, run.counts[k++]);
}

TEscapeStatistics Statistics = {0, 0, 0};

}  // namespace

void DrawJuliaEscapeExact() {
  JuliaMode = jmEscape;
  TEscapeGrid grid;
  TEscapeRun run;
  PrepareRun(grid, run);
  TExactLanes lanes;
  RunLanes(run, lanes, std::make_integer_sequence<int, Lanes>());
  LightPoints(run);
  Statistics = {0, Points, 0};
}

namespace {

// The real trap's A for c, or -1 where there is none: the repelling fixed point itself
// where it passes (c = -2: A = 2), else a point just inside it.
bool IsRealTrap(double a, double cr, double bound) {
  const Extended zero = 0;
  const double image = static_cast<double>(static_cast<Extended>(a) * a - zero * zero + cr);
  const bool inside = !(static_cast<Extended>(a) * a + zero * zero > bound);
  return image <= a && cr >= -a && inside;
}

double RealTrap(double cr, double ci, double bound) {
  if (ci != 0 || !(cr >= -2 && cr < 0.25)) return -1;
  const double beta = (1 + std::sqrt(1 - 4 * cr)) / 2;
  for (const double a : {beta, beta * (1 - 0x1p-30)})
    if (IsRealTrap(a, cr, bound)) return a;
  return -1;
}

// The first point of the run from t on whose count is Undecided (0), or run.last. Under WebAssembly eight
// counts at a time first, where a byte loop pays the engine's check of every iteration: a
// word w has a zero byte exactly where (w - 0x01..01) & ~w & 0x80..80 is not zero.
int NextUndecided(const TEscapeRun& run, int t) {
  static_assert(Undecided == 0);
#if defined(__wasm__)
  for (; t + 8 <= run.last; t += 8) {
    std::uint64_t w;
    std::memcpy(&w, run.counts + t, sizeof w);
    if (((w - 0x0101010101010101u) & ~w & 0x8080808080808080u) != 0) break;
  }
#endif
  while (t < run.last && run.counts[t] != Undecided) ++t;
  return t;
}

// The counts of run's start points: the certified lanes, then the undecided points one by
// one with the exact arithmetic. Returns the undecided points; trapped: those the trap
// disc ended.
int EscapeCounts(TEscapeRun& run, const TCertifiedSetup& setup, int& trapped) {
#if defined(ORBIVANE_WIDE_LANES)
  trapped = EscapeLaneWidth() == 4 ? CertifiedCountsWide(run, setup) : CertifiedCounts<TLanes>(run, setup);
#else
  trapped = CertifiedCounts<TLanes>(run, setup);
#endif
  TExactLanes exact;
  int undecided = 0;
  for (int t = NextUndecided(run, run.first); t < run.last; t = NextUndecided(run, t + 1)) {
    run.next = t;
    exact.Load(run, 0);
    exact.Finish(run, 0);
    ++undecided;
  }
  return undecided;
}

// With several threads the picture's start points go in bands of rows, taken by the
// threads as they come free. Every count depends on its start point alone (each lane's
// orbit, bound and early ends are its own; the setup is the picture's), so the counts, and
// the pixels, are those of one run over all points, whatever thread takes which band.
constexpr int BandRows = 3;
constexpr int Bands = (Rows + BandRows - 1) / BandRows;

}  // namespace

namespace {

// The picture between BeginJuliaEscape and FinishJuliaEscape: static, so that nothing is
// allocated, and one at a time (one thread draws pictures).
struct TEscapeShare {
  TEscapeGrid grid;
  TEscapeRun run;
  TCertifiedSetup setup;
  int bands;         // 1: one run over all points
  bool lightBands;   // each band lights its own rows (LightRows)
  int bandTrapped[Bands], bandUndecided[Bands];
} Share;

void EscapeBand(void*, int b) {
  TEscapeRun part = Share.run;
  if (Share.bands > 1) {
    part.first = b * BandRows * Columns;
    part.last = std::min(Points, (b + 1) * BandRows * Columns);
    part.next = part.first;
  }
  Share.bandUndecided[b] = EscapeCounts(part, Share.setup, Share.bandTrapped[b]);
  if (Share.lightBands) LightRows(part, part.first / Columns - 116, (part.last - 1) / Columns - 116);
}

}  // namespace

TSharedWork BeginJuliaEscape() {
  JuliaMode = jmEscape;
  PrepareRun(Share.grid, Share.run);
  Share.setup = CertifiedSetup(Share.run, RealTrap(Share.run.cr, Share.run.ci, Share.run.bound));
  Share.bands = PoolThreads() == 1 ? 1 : Bands;
  Share.lightBands = Share.bands > 1 && PictureFits();
  return {Share.bands, EscapeBand, nullptr};
}

void FinishJuliaEscape() {
  int trapped = 0, undecided = 0;
  for (int b = 0; b < Share.bands; ++b) trapped += Share.bandTrapped[b], undecided += Share.bandUndecided[b];
  if (!Share.lightBands) LightPoints(Share.run);
  Statistics = {Points - undecided, undecided, trapped};
}

void DrawJuliaEscape() {
  const TPoolPicture picture;  // the workers wake during the set-up
  const TSharedWork work = BeginJuliaEscape();
  RunOnPool(work.count, work.task, work.context);
  FinishJuliaEscape();
}

TEscapeStatistics LastEscapeStatistics() { return Statistics; }

ORBIVANE_ARITHMETIC_END
