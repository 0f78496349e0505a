#include "render/state.h"

ORBIVANE_ARITHMETIC_BEGIN

TComplex Parameter = {0.0, 0.0};
TJuliaMode JuliaMode = jmNone;
TBitmap* WorkBitmap = nullptr;
TCanvas* WindowCanvas = nullptr;

// 60 v = 64 v - 4 v, both exact: h = 60 v rounded and, by Knuth's two-sum, the exact
// remainder l = 60 v - h, |l| <= ulp(h)/2. With t = h truncated and f = h - t (exact,
// |f| < 1), the nearest integer to 60 v is that of h, since no double lies strictly
// between h and the half-integer t +- 1/2 nearer than ulp(h); only when h is that
// half-integer does the sign of l decide (l = 0: away from zero).
int DoubleJuliaOffset(double v) {
  const double a = 64 * v, b = -4 * v;
  const double h = a + b;
  const double bh = h - a, ah = h - bh;
  const double l = (a - ah) + (b - bh);
  const auto t = static_cast<std::int32_t>(h);
  const double f = h - t;
  if (f > 0.5 || (f == 0.5 && l >= 0)) return t + 1;
  if (f < -0.5 || (f == -0.5 && l <= 0)) return t - 1;
  return t;
}

ORBIVANE_ARITHMETIC_END
