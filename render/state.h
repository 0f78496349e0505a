// The unit-level state that the window and every renderer share, the pane geometry,
// and the Julia mapping. Includes complex/ and platform core only. Window points are
// client pixels (y down); points of the dynamic plane have the imaginary axis up.
#pragma once

#include "complex/complex.h"
#include "platform/core/graphics.h"

#include <cmath>
#include <cstdint>

ORBIVANE_ARITHMETIC_BEGIN

enum TJuliaMode : std::uint8_t { jmNone = 0, jmInverse = 1, jmEscape = 2, jmRays = 3 };

inline constexpr std::uint16_t MandelCenterX = 200;
inline constexpr std::uint16_t MandelCenterY = 240;
inline constexpr std::uint16_t JuliaCenterX = 500;
inline constexpr std::uint16_t JuliaCenterY = 240;

inline constexpr int PictureWidth = 281;   // WorkBitmap's size
inline constexpr int PictureHeight = 233;

// The parameter c of the Julia pictures: set only from the mouse, read by all renderers.
extern TComplex Parameter;
// Which Julia picture the pane shows; each renderer sets it when it starts.
extern TJuliaMode JuliaMode;
// The one off-screen picture, created by the window's creation handler and freed by its
// close handler; null outside that time.
extern TBitmap* WorkBitmap;
// The window's drawing surface, attached by the window when it is constructed.
extern TCanvas* WindowCanvas;

// Julia mapping: the pixel offset of a coordinate, round(60 * v) formed in extended
// precision with exact halves away from zero (22.5 -> 23, -22.5 -> -23).
inline int JuliaOffset(double v) { return static_cast<int>(RoundHalfAway(60 * static_cast<Extended>(v))); }
// JuliaOffset(v) with doubles alone, the same integer for every finite v below 2^20 in
// modulus: 60 v is exact in extended, so only its rounding half away from zero matters.
// Inline everywhere: the inverse walk forms two offsets per point.
//
// 60 v = 64 v - 4 v, both exact: h = 60 v rounded and, by Knuth's two-sum, the exact
// remainder l = 60 v - h, |l| <= ulp(h)/2. With t = h truncated and f = h - t (exact,
// |f| < 1), the nearest integer to 60 v is that of h, since no double lies strictly
// between h and the half-integer t +- 1/2 nearer than ulp(h); only when h is that
// half-integer does the sign of l decide (l = 0: away from zero).
[[gnu::always_inline]] inline int DoubleJuliaOffset(double v) {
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
