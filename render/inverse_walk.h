// The inverse walk's steps and the picture's cloud (DrawJuliaInverse, inverse.h), included
// by inverse.cpp and by inverse_fma.cpp, which compiles the cloud again for x86-64 processors
// with FMA. Everything here is internal to each unit (the anonymous namespace) but the rule's
// type and the functions of namespace inverse_walk: inverse.cpp defines the extended steps,
// compiled for every processor, and the FMA unit calls them out of line
// (ORBIVANE_INVERSE_WALK_OUT_OF_LINE), so that none of its code can be taken for another
// unit's. Includes render/inverse.h and the decided roots.
#pragma once

#include "complex/decided.h"
#include "render/fma_walks.h"
#include "render/inverse.h"

#include <cmath>

ORBIVANE_ARITHMETIC_BEGIN

namespace inverse_walk {

// The walk's choices that depend on the parameter alone: the principal root for
// Re c <= -0.2, and the threshold of the biased sign.
struct TWalkRule {
  bool principal;
  double threshold;
};

// ComplexSub and ComplexSqrt, out of line (inverse.cpp).
void ComplexSubOutOfLine(const TComplex& a, const TComplex& b, TComplex& r);
void ComplexSqrtOutOfLine(const TComplex& w, TComplex& r);

// Walk compiled for FMA (inverse_fma.cpp).
void WalkFma(TCanvas& canvas, const TComplex& c, const TWalkRule& rule);

}  // namespace inverse_walk

namespace {

using namespace inverse_walk;

// RandomReal.
[[gnu::always_inline]] inline double NextRandomReal() {
  RandomState = RandomState * 134775813u + 1u;
  return static_cast<double>(RandomState) / 4294967296.0;  // exact: a 32-bit integer over 2^32
}

inline void SetWalkOffsets(const TComplex& z) {
  WalkOffsetX = DoubleJuliaOffset(z.Re);
  WalkOffsetY = DoubleJuliaOffset(z.Im);
}

// The point of the offsets and its negative: the pair is the same for either root.
inline void LightWalkPair(TCanvas& canvas) {
  canvas.SetPixel(140 + WalkOffsetX, 116 - WalkOffsetY, clBlue);
  canvas.SetPixel(140 - WalkOffsetX, 116 + WalkOffsetY, clBlue);
}

inline void Negate(const TComplex& z, TComplex& r) {
  const TComplex v = z;
  r.Re = -v.Re;
  r.Im = -v.Im;
}

// z or -z, one draw: z unless r < t.
inline void SignByThreshold(const TComplex& z, double t, TComplex& r) {
  if (NextRandomReal() >= t)
    r = z;
  else
    Negate(z, r);
}

#if defined(ORBIVANE_INVERSE_WALK_OUT_OF_LINE)
inline void WalkComplexSub(const TComplex& a, const TComplex& b, TComplex& r) { ComplexSubOutOfLine(a, b, r); }
inline void WalkComplexSqrt(const TComplex& w, TComplex& r) { ComplexSqrtOutOfLine(w, r); }
#else
[[gnu::always_inline]] inline void WalkComplexSub(const TComplex& a, const TComplex& b, TComplex& r) { ComplexSub(a, b, r); }
[[gnu::always_inline]] inline void WalkComplexSqrt(const TComplex& w, TComplex& r) { ComplexSqrt(w, r); }
#endif

// s = R53(m64) with m64 within (2u + u^2) M of the modulus M; t = R53(R64(s + Re w)) from the
// exact sum. For t > 0, the first part R53(R64(sqrt(t / 2))) (t / 2 exact), and the second
// part R53(R64(Im w / D64)) with D64 = R64(sqrt(2 t)) = 2 R64(sqrt(t / 2)) within u of
// D = 2 H, H = sqrt(t / 2): the extended quotient lies within (2u + O(u^2)) Q of Q = Im w / D.
// t = 0 is left to the extended form.
//
// The step's chain is what the walk waits for, so the two roots are started side by side,
// as in DecidedRoot: m0 = sqrt(S) of the double sum of the squares and at once
// h0 = sqrt(t0 / 2) of t0 = RN(m0 + Re w), before s and t are known. M = m0 + m1 as in
// PairSqrt (the low part of x^2 + y^2, below 2^-51 of it, summed within 2^-104 of it), within
// 2^-99 M. Where |t - t0| <= 2^-50 t (t0 replaced by 1 where it is below 2^-900, so that no
// root or quotient of zero is formed; the test is of the value used), t0 / 2 lies within
// 2^-50 of t / 2 and h0 within e <= 2^-51 + 2^-53 of H, relatively; otherwise h0 is formed
// again from t / 2 itself (e <= 2^-53). One Newton step h1 = (t / 2 - h0^2) i, with
// i = h0 (0.5 / (t0 / 2)) within 2^-51 of 1 / (2 h0) (as in PairSqrt), leaves h0 + h1 within
// e^2 / 2 + 2^-51 e + 2^-102 < 2^-100 of H: t / 2 - RN(h0^2) is exact (Sterbenz), and the
// product's low part, the subtraction and the multiplication by i each cost at most 2^-52
// of h1, below 2^-50 H. The quotient as in DecidedRoot: q0 = Im w i, the remainder
// rem0 = Im w - 2 q0 h0 from q0's exact product, and that for 2 H: rem0 - 2 q0 (H - h0),
// with H - h0 = h1 within 2^-100 H; q0 + rem i, renormalised, lies within 2^-98 Q of Q;
// Im w = 0 gives the signed zero q0.

// DecidedPrincipalSqrt inline, for the walk's every step.
[[gnu::always_inline]] inline bool DecidedPrincipalSqrtInline(const TComplex& w, TComplex& r) {
  const double x = w.Re, y = w.Im;
  if (!(PairRange(x) && PairRange(y)) || ((x == 0) & (y == 0))) return false;
  const TDoublePair a = TwoSquare(x), b = TwoSquare(y);
  const TDoublePair sq = TwoSum(a.hi, b.hi);  // x^2 + y^2 = sq.hi + (sq.lo + a.lo + b.lo)
  const double m0 = std::sqrt(sq.hi);
  const double halfInverseS = 0.5 / sq.hi;
  // m0 >= |x| (the rounded root of a rounded sum at least RN(x^2)), so t0 >= 0.
  const double t0 = m0 + x;
  const double early = t0 >= 0x1p-900 ? t0 : 1.0;
  double nh0 = 0.5 * early;
  double h0 = std::sqrt(nh0);
  double halfInverseN = 0.5 / nh0;
  const TDoublePair m0sq = TwoSquare(m0);
  const double m1 = (((sq.hi - m0sq.hi) - m0sq.lo) + (sq.lo + (a.lo + b.lo))) * (m0 * halfInverseS);
  const TDoublePair m = FastTwoSum(m0, m1);
  double t;
  if (!(RoundsTo(m.hi, m.lo, 0x1.00001p-63 * m.hi) && DecidedSum(m.hi, x, t) && t >= 0x1p-900)) return false;
  const double nh = 0.5 * t;
  if (!(std::fabs(t - early) <= 0x1p-50 * t)) [[unlikely]] {
    nh0 = nh;
    h0 = std::sqrt(nh0);
    halfInverseN = 0.5 / nh0;
  }
  const TDoublePair h0sq = TwoSquare(h0);
  const double inv = h0 * halfInverseN;  // 1 / (2 h0) within 2^-51
  const double q0 = y * inv;
  const TDoublePair p = TwoProduct(q0, 2 * h0);
  const double rem0 = (y - p.hi) - p.lo;
  const double h1 = ((nh - h0sq.hi) - h0sq.lo) * inv;
  const TDoublePair h = FastTwoSum(h0, h1);
  const TDoublePair q = FastTwoSum(q0, (rem0 - (2 * q0) * h1) * inv);
  if (!(RoundsTo(h.hi, h.lo, 0x1.00001p-64 * h.hi) &&
        ((y == 0) || RoundsTo(q.hi, q.lo, 0x1.00001p-63 * std::fabs(q.hi)))))
    return false;
  r = {h.hi, y == 0 ? q0 : q.hi};
  return true;
}

// StepInverseWalk(i) under the rule of the parameter c; inline in the picture's loop.
[[gnu::always_inline]] inline void StepWalk(int i, const TComplex& c, const TWalkRule& rule) {
  TComplex w;
  if (!(DecidedFirst && DecidedComplexSub(WalkPoint, c, w))) WalkComplexSub(WalkPoint, c, w);
  if (rule.principal) {
    if (!(DecidedFirst && DecidedPrincipalSqrtInline(w, WalkPoint))) PrincipalSqrt(w, WalkPoint);
  } else {
    if (!(DecidedFirst && DecidedComplexSqrt(w, WalkPoint))) WalkComplexSqrt(w, WalkPoint);
  }
  SetWalkOffsets(WalkPoint);
  SignByThreshold(WalkPoint, i < 1000 || i > 4000 ? 0.5 : rule.threshold, WalkPoint);
}

// The cloud's 6000 steps from WalkPoint, each point's pair lit (pixels outside the bitmap
// are ignored).
inline void Walk(TCanvas& canvas, const TComplex& c, const TWalkRule& rule) {
  for (int i = 1; i <= 6000; ++i) {
    StepWalk(i, c, rule);
    LightWalkPair(canvas);
  }
}

}  // namespace

ORBIVANE_ARITHMETIC_END
