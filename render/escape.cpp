#include "render/escape.h"

#include <bit>
#include <cstdint>

namespace {

constexpr int Columns = 281;  // j = -140 .. 140
constexpr int Rows = 117;     // i = -116 .. 0, the middle row and the lower half
constexpr int Points = Columns * Rows;
constexpr int MaxSteps = 128;

// R^2 = max(|c|^2, 4), |c|^2 formed in extended and stored as a double.
double BailOutBound(const TComplex& c) {
  const double q = static_cast<double>(static_cast<Extended>(c.Re) * c.Re + static_cast<Extended>(c.Im) * c.Im);
  return q >= 4 ? q : 4;
}

double StartCoordinate(int k) { return static_cast<double>(static_cast<Extended>(k) / 60); }

// Red byte 16 (n mod 16); the pixel of z0 and that of -z0, whose orbit has the same
// doubles from the first step on.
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
        const double re = static_cast<double>(static_cast<Extended>(zr) * zr - static_cast<Extended>(zi) * zi + c.Re);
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

// One start point in flight. z is z_n, n >= 1, and z_1 .. z_(n-1) have been tested
// without escape. (sr, si) are the bits of z_m for some m < n: m = 0 or the largest
// power of two below n.
struct TEscapeLane {
  double zr, zi;
  std::uint64_t sr, si;
  int n;
  int i, j;
};

struct TEscapeRun {
  double cr, ci, bound;
  double x0[Columns];
  double y0[Rows];
  TCanvas* canvas;
  int next;  // index of the next start point, row by row
};

inline std::uint64_t Bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// Takes start point number k and makes its first step, which is never tested.
inline void LoadLane(const TEscapeRun& run, TEscapeLane& l, int k) {
  l.i = k / Columns - 116;
  l.j = k % Columns - 140;
  const double xr = run.x0[l.j + 140], xi = run.y0[l.i + 116];
  l.sr = Bits(xr);
  l.si = Bits(xi);
  l.zr = static_cast<double>(static_cast<Extended>(xr) * xr - static_cast<Extended>(xi) * xi + run.cr);
  l.zi = static_cast<double>(2 * static_cast<Extended>(xr) * xi + run.ci);
  l.n = 1;
}

template <bool Cycles>
inline bool LaneDone(const TEscapeRun& run, TEscapeLane& l, Extended p, Extended q) {
  if (p + q > run.bound) return true;  // escaped at step n
  if (l.n == MaxSteps) return true;
  if constexpr (Cycles) {
    if (((Bits(l.zr) ^ l.sr) | (Bits(l.zi) ^ l.si)) == 0) {
      l.n = MaxSteps;  // periodic from z_m on without escape: it never escapes
      return true;
    }
  }
  return false;
}

template <bool Cycles>
inline void Advance(const TEscapeRun& run, TEscapeLane& l, Extended p, Extended q) {
  if constexpr (Cycles) {
    if ((l.n & (l.n - 1)) == 0) {
      l.sr = Bits(l.zr);
      l.si = Bits(l.zi);
    }
  }
  const double zr = l.zr, zi = l.zi;
  l.zr = static_cast<double>(p - q + run.cr);
  l.zi = static_cast<double>(2 * static_cast<Extended>(zr) * zi + run.ci);
  ++l.n;
}

template <bool Cycles>
void FinishLane(const TEscapeRun& run, TEscapeLane& l) {
  for (;;) {
    const Extended p = static_cast<Extended>(l.zr) * l.zr, q = static_cast<Extended>(l.zi) * l.zi;
    if (LaneDone<Cycles>(run, l, p, q)) break;
    Advance<Cycles>(run, l, p, q);
  }
  LightPoint(*run.canvas, l.i, l.j, l.n);
}

template <int L, bool Cycles>
void RunLanes(TEscapeRun& run) {
  TEscapeLane lane[L];
  for (int k = 0; k < L; ++k) LoadLane(run, lane[k], run.next++);
  for (;;) {
    Extended p[L], q[L];
    bool done[L];
    bool any = false;
#pragma GCC unroll 8
    for (int k = 0; k < L; ++k) {
      p[k] = static_cast<Extended>(lane[k].zr) * lane[k].zr;
      q[k] = static_cast<Extended>(lane[k].zi) * lane[k].zi;
      done[k] = LaneDone<Cycles>(run, lane[k], p[k], q[k]);
      any |= done[k];
    }
    if (any) {
      bool exhausted = false;
      for (int k = 0; k < L; ++k) {
        if (!done[k]) continue;
        LightPoint(*run.canvas, lane[k].i, lane[k].j, lane[k].n);
        if (run.next < Points) {
          LoadLane(run, lane[k], run.next++);
        } else {
          exhausted = true;
          lane[k].n = -1;
        }
      }
      if (exhausted) {
        for (int k = 0; k < L; ++k)
          if (lane[k].n > 0) FinishLane<Cycles>(run, lane[k]);
        return;
      }
#pragma GCC unroll 8
      for (int k = 0; k < L; ++k)
        if (!done[k]) Advance<Cycles>(run, lane[k], p[k], q[k]);
      continue;
    }
#pragma GCC unroll 8
    for (int k = 0; k < L; ++k) Advance<Cycles>(run, lane[k], p[k], q[k]);
  }
}

}  // namespace

int EscapeLanes = 3;
bool EscapeCycles = true;

void DrawJuliaEscape() {
  JuliaMode = jmEscape;
  TEscapeRun run;
  run.cr = Parameter.Re;
  run.ci = Parameter.Im;
  run.bound = BailOutBound(Parameter);
  for (int j = -140; j <= 140; ++j) run.x0[j + 140] = StartCoordinate(j);
  for (int i = -116; i <= 0; ++i) run.y0[i + 116] = StartCoordinate(i);
  run.canvas = &WorkBitmap->Canvas;
  run.next = 0;
  switch (EscapeLanes * 2 + EscapeCycles) {
    case 2: RunLanes<1, false>(run); break;
    case 3: RunLanes<1, true>(run); break;
    case 4: RunLanes<2, false>(run); break;
    case 5: RunLanes<2, true>(run); break;
    case 6: RunLanes<3, false>(run); break;
    case 7: RunLanes<3, true>(run); break;
    case 8: RunLanes<4, false>(run); break;
    case 9: RunLanes<4, true>(run); break;
  }
}
