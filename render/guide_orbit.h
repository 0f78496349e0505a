// A guide's orbit under z -> z^2 + c in plain doubles, beside the orbit that the rays store
// (ComplexMul, then ComplexAdd, in extended), with a bound on their distance; and the test
// "modulus above 200" of the stored point decided from the plain one. Includes nothing of
// the project but the two-double vectors.
#pragma once

#include "extended/double_lanes.h"

#include <cmath>

// One step of a guide's orbit in plain doubles, w -> w^2 + c, beside the stored orbit z of
// StepForward (ComplexMul, then ComplexAdd), with a bound b >= |z - w| carried along; and the
// disc test ComplexAbs(z) > 200 decided from w and b where it can be. u = 2^-53, v = 2^-64,
// C = |c.Re| + |c.Im|; every rounding is to nearest, within a factor (1 +- u) or (1 +- v),
// plus at most 2^-1075 where a double result is subnormal.
//
// - The modulus. r = RN(sqrt(RN(RN(w.Re^2) + RN(w.Im^2)))) gives r (1 - 2u) <= |w| <=
//   r (1 + 3u) + 2^-536 (the root of the errors of squares that underflow).
// - The test. s = RN(r + b) <= 200 - 2^-30 gives |z| <= |w| + b <= s (1 + u)(1 + 3u) + 2^-536
//   < 200 - 2^-31, and the extended modulus of OutsideGuideDisc, within (1 +- 3v) of |z|,
//   is below 200: not outside. RN(r - b) > 200 + 2^-30 gives |z| >= |w| - b >=
//   RN(r - b)(1 - u)(1 - 2u) > 200 + 2^-31, and the extended modulus lies many ulps of 200
//   above 200: outside. Neither: left open.
// - The step, from |z|, |w| <= M <= s (1 + 4u). StepForward's four roundings of the real
//   part and three of the imaginary one put it within (4u + 5v) M^2 + (u + v) C of
//   F(z) = z^2 + c, the modulus taken as the sum of the parts; the double step of w lies
//   within 5u M^2 + u C of F(w) (O(u^2) terms dropped throughout, with room below). And
//   |F(z) - F(w)| = |z - w||z + w| <= b (2 |w| + b) <= b (2r + b + 2^-535) + 6u s^2. So the
//   next distance is at most b (2r + b + 2^-535) + 15.1u s^2 + 2.1u C.
// - The new bound. t = RN(RN(r + s) + 2^-400) >= (2r + b)(1 - u)^3 + 2^-401, and
//   b (2r + b) <= (r + b)^2 <= s^2 (1 + 2.1u), so g = RN(b t) >= b (2r + b + 2^-535) - 4.1u s^2.
//   e = RN(RN(RN(s s) + C) 2^-48) + 2^-1000, rounded, is at least 32u (s^2 + C)(1 - 3u) +
//   2^-1001, and the last sum's rounding costs at most u (1.1 s^2 + e). So the new b is at
//   least the next distance plus (26.7 - 15.1)u s^2 + (31.8 - 2.1)u C + 2^-1001, which also
//   holds the absolute errors of subnormal results, a few times 2^-1075 a step.
// T is double or TLanes: each lane forms the same operations, with the same proof.
inline double Root(double v) { return std::sqrt(v); }
inline TLanes Root(TLanes v) { return LaneSqrt(v); }

template <typename T>
struct TDiscTest {
  decltype(T{} <= T{}) inside, outside;  // z inside the disc of radius 200; outside it
};

template <typename T>
[[gnu::always_inline]] inline TDiscTest<T> GuideStep(T x, T y, T b, T cre, T cim, T spread, T& nx, T& ny, T& nb) {
  const T xx = x * x, yy = y * y;
  const T r = Root(xx + yy);
  const T s = r + b;
  nx = xx - yy + cre;
  ny = (x + x) * y + cim;
  nb = b * ((r + s) + 0x1p-400) + ((s * s + spread) * 0x1p-48 + 0x1p-1000);
  return {s <= T{} + (200 - 0x1p-30), r - b > T{} + (200 + 0x1p-30)};
}
