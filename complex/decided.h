// The operations of complex.h formed in double arithmetic with pairs (extended/
// double_pair.h): each returns true with exactly the doubles its extended counterpart
// stores, or false where its bound leaves a rounding open; the caller then forms the result
// in extended. The complex functions write nothing when they return false; DecidedSum and
// DecidedQuotient, like ExactPairStored, always write their double, meaningful on true.
// Where Extended is the software type this is the fast way to the same doubles.
#pragma once

#include "complex/complex.h"
#include "extended/double_pair.h"

#include <bit>
#include <cmath>
#include <cstdint>

ORBIVANE_ARITHMETIC_BEGIN

// Whether the pictures take their doubles from the functions below first: where the
// extended arithmetic is the software type. On the x87 the hardware is faster.
inline constexpr bool DecidedFirst = ORBIVANE_EXTENDED_IS_SOFT != 0;

// R53(R64(a + b)) for doubles: the exact sum, rounded once to 64 bits and once to 53.
// Where neither modulus exceeds 2^10 times the other and |a| < 2^1014 (so neither is
// infinite or NaN) the exact sum has at most 64 significant bits, subnormals and zeros
// included: the extended sum is exact and its rounding to double is the double sum. Each
// modulus is compared as 2^-10 times itself, which cannot overflow. Where both are at least
// 2^-1012 those products are exact, so the exponents differ by at most 10 and the sum needs
// at most 53 + 10 + 1 bits. Where both are below, both and their sum are multiples of 2^-1074
// below 2^-1011: at most 63 bits. Where only |a|, say, is below, |b|'s product is exact and
// gives |a| >= 2^-10 |b| >= 2^-1022, so the exponents again differ by at most 10.
[[gnu::always_inline]] inline bool DecidedSum(double a, double b, double& r) {
  const double x = std::fabs(a), y = std::fabs(b);
  if ((0x1p-10 * x <= y) & (0x1p-10 * y <= x) & (x < 0x1p1014)) [[likely]] {
    r = a + b;
    return true;
  }
  return ExactPairStored(TwoSum(a, b), r);
}

// ComplexAdd and ComplexSub.
[[gnu::always_inline]] inline bool DecidedComplexAdd(const TComplex& a, const TComplex& b, TComplex& r) {
  double re, im;
  if (!(DecidedSum(a.Re, b.Re, re) && DecidedSum(a.Im, b.Im, im))) return false;
  r = {re, im};
  return true;
}
[[gnu::always_inline]] inline bool DecidedComplexSub(const TComplex& a, const TComplex& b, TComplex& r) {
  double re, im;
  if (!(DecidedSum(a.Re, -b.Re, re) && DecidedSum(a.Im, -b.Im, im))) return false;
  r = {re, im};
  return true;
}

// ComplexMul(z, z, t) and then ComplexAdd(t, c, r): Re t = R53(R64(R64(x^2) - R64(y^2))),
// Im t = R53(R64(R64(x y) + R64(y x))) = R53(2 R64(x y)).
//
// With A = x^2 and B = y^2 exact pairs, X = A - B is formed within 2^-104 (A + B); the
// extended value differs from X by at most u (A + B) + u |R64(A) - R64(B)| (u = 2^-64),
// so the bound (1 + 2^-20) u (A + B + |X|) covers both. For x = +-y the extended
// difference is exactly +0.
[[gnu::always_inline]] inline bool DecidedComplexSquareAdd(const TComplex& z, const TComplex& c,
                                                           TComplex& r) {
  const double x = z.Re, y = z.Im;
  if (!(PairRange(x) && PairRange(y))) return false;
  const TDoublePair a = TwoSquare(x), b = TwoSquare(y);
  const TDoublePair s = TwoSum(a.hi, -b.hi);
  const TDoublePair d = TwoSum(s.hi, s.lo + (a.lo - b.lo));
  const bool equal = (a.hi == b.hi) & (a.lo == b.lo);
  const double bound = 0x1.00001p-64 * ((a.hi + b.hi) + std::fabs(d.hi));
  const double mr = equal ? 0.0 : d.hi;
  const TDoublePair p = TwoProduct(x, y);
  double mi, re, im;
  if (!((equal || RoundsTo(d.hi, d.lo, bound)) && ExactPairStored({2 * p.hi, 2 * p.lo}, mi))) return false;
  if (!(DecidedSum(mr, c.Re, re) && DecidedSum(mi, c.Im, im))) return false;
  r = {re, im};
  return true;
}

// The escape-time step of one point, z^2 + c with one rounding to double at the end:
// Re = R53(R64(R64(R64(x^2) - R64(y^2)) + c.Re)), Im = R53(R64(R64(2x y) + c.Im)). The exact
// values E are formed as pairs from the exact squares and product, within 2^-100 (x^2 + y^2
// + |c|) of them. The extended real part moves from E by at most u (x^2 + y^2) in the two
// squares' roundings, u |x^2 - y^2| (1 + 2u) in the difference's and u |E| (1 + 4u) in the
// sum's (u = 2^-64): the bound (1 + 2^-20) u (R(x^2) + R(y^2) + |R(x^2 - y^2)| + |E|), its
// terms as doubles, covers all. Likewise u (|R(2xy)| + |E|) for the imaginary part.
[[gnu::always_inline]] inline bool DecidedEscapeStep(const TComplex& z, const TComplex& c, TComplex& r) {
  const double x = z.Re, y = z.Im;
  if (!(PairRange(x) && PairRange(y) && PairRange(c.Re) && PairRange(c.Im))) return false;
  const TDoublePair a = TwoSquare(x), b = TwoSquare(y);
  const TDoublePair s = TwoSum(a.hi, -b.hi);
  const TDoublePair t = TwoSum(s.hi, c.Re);
  const TDoublePair re = TwoSum(t.hi, t.lo + (s.lo + (a.lo - b.lo)));
  const TDoublePair p = TwoProduct(2 * x, y);
  const TDoublePair u = TwoSum(p.hi, c.Im);
  const TDoublePair im = TwoSum(u.hi, u.lo + p.lo);
  if (!(RoundsTo(re.hi, re.lo, 0x1.00001p-64 * ((a.hi + b.hi) + std::fabs(s.hi) + std::fabs(re.hi))) &&
        RoundsTo(im.hi, im.lo, 0x1.00001p-64 * (std::fabs(p.hi) + std::fabs(im.hi)))))
    return false;
  r = {re.hi, im.hi};
  return true;
}

// The extended modulus sqrt(R64(R64(x^2) + R64(y^2))) of doubles in PairRange, not both
// zero, as the pair of the exact modulus M: within 2^-99 M of it, while the extended value
// lies within (2u + u^2) M (the sum within a factor (1 +- u)^2 of x^2 + y^2, its root within
// (1 +- u), and the root's rounding).
[[gnu::always_inline]] inline TDoublePair PairModulus(double x, double y) {
  const TDoublePair a = TwoSquare(x), b = TwoSquare(y);
  const TDoublePair s = TwoSum(a.hi, b.hi);
  const TDoublePair q = FastTwoSum(s.hi, s.lo + (a.lo + b.lo));
  double unused;
  return PairSqrt(q.hi, q.lo, unused);
}

// R53(R64(v / d)) for v = 0 or 2^-400 < |v| < 2^400 and 2^-400 < d < 2^400, given an
// approximation inv of 1 / d within 2^-50: q0 = v inv lies within a few ulps of the
// quotient, v - q0 d is formed within 2^-53 of it (v - hi of q0 d's exact pair is exact by
// Sterbenz's lemma), and it is zero exactly when the quotient is q0. Otherwise the quotient
// is q0 + (v - q0 d) / d, formed within 2^-100 of it, the extended value within u of it.
[[gnu::always_inline]] inline bool DecidedQuotient(double v, double d, double inv, double& r) {
  const double q0 = v * inv;
  const TDoublePair p = TwoProduct(q0, d);
  const double rem = (v - p.hi) - p.lo;
  const TDoublePair q = FastTwoSum(q0, rem * inv);
  r = rem == 0 ? q0 : q.hi;
  return (rem == 0) || RoundsTo(q.hi, q.lo, 0x1.00001p-64 * std::fabs(q.hi));
}

// R53(R64(e r)) for an extended e given as the exact pair hi + lo (hi = R53(e), so |lo| <=
// ulp(hi) / 2) and a double r, with hi and r in PairRange. A zero e gives the signed zero
// hi r. Otherwise the pair p of hi r is exact, lo r is formed within 2^-53 |lo r| <=
// 2^-105 |e r| and p.lo + lo r within 2^-53 of its value, at most 2^-51 |e r|, so
// q = p.hi + (p.lo + lo r) renormalised lies within 2^-103 |e r| of e r, and the extended
// product within u |e r| of that: the bound (1 + 2^-20) u |q.hi| covers both (and a zero r
// is declined).
[[gnu::always_inline]] inline bool DecidedScale(double hi, double lo, double r, double& out) {
  if (hi == 0) {
    out = hi * r;
    return true;
  }
  const TDoublePair p = TwoProduct(hi, r);
  const TDoublePair q = FastTwoSum(p.hi, p.lo + lo * r);
  out = q.hi;
  return RoundsTo(q.hi, q.lo, 0x1.00001p-64 * std::fabs(q.hi));
}

// ComplexSqrt. With M the modulus and s = -Re w where Im's root comes first
// (|Im w| >= Re w), s = Re w otherwise, the root's first part is h = R53(H64),
// H64 = R64(sqrt(R64(m64 + s) / 2)), an approximation of H = sqrt((M + s) / 2). m64 lies
// within (2u + u^2) M of M, so R64(m64 + s) within ((2u + u^2) k + u)(M + s) + O(u^2) of
// M + s, with k = M / (M + s): k <= 1 for s >= 0, and for s < 0 (then 0 < Re w <= |Im w|,
// so Re w <= M / sqrt 2) k <= 1 / (1 - 1 / sqrt 2) < 3.4143. The root halves the relative
// error and adds u: H64 within 4.9143 u H of H for s < 0 and within 2.5 u H otherwise
// (bounds 5 u and 2.625 u, with room for the pairs' 2^-98). The second part is the quotient
// Im w / (2 h), with the decided h; 1 / (2 h) comes from the root's pair.
//
//
// The two roots are formed side by side for speed: m0 = sqrt(S) of the double sum of the
// squares, and h0 = sqrt((m0 + s) / 2) at once from it; the corrections of both (M = m0 + m1,
// H = h0 + h1, each as in PairSqrt, the pair of M + s being (m0 + s) + (lo + m1) within 2^-98
// of it) follow beside the second root. So does the quotient: q0 = Im w / (2 h0), formed
// with 1 / (2 h0) within 2^-51, and the remainder Im w - 2 q0 h0 from q0's exact product;
// with h decided, h - h0 is exact (at most a few ulps of h0) and the remainder for h is
// that one less 2 q0 (h - h0), within 2^-100 |Im w| of it. As in DecidedQuotient, the
// quotient is q0 + rem / (2 h), renormalised; Im w = 0 gives the signed zero q0.
//
// The core, for w in PairRange and not zero: r as ComplexSqrt orders the parts, and early,
// (h0, q0) in that order, within 2^-49 of them part by part.
[[gnu::always_inline]] inline bool DecidedRoot(double x, double y, TComplex& r, TComplex& early) {
  const TDoublePair a = TwoSquare(x), b = TwoSquare(y);
  const TDoublePair t = TwoSum(a.hi, b.hi);  // x^2 + y^2 = t.hi + (t.lo + a.lo + b.lo)
  const double m0 = std::sqrt(t.hi);
  const double halfInverseS = 0.5 / t.hi;
  const bool first = std::fabs(y) >= x;
  const double s = first ? -x : x;
  const TDoublePair n0 = TwoSum(m0, s);
  const double nh = 0.5 * n0.hi;
  const double h0 = std::sqrt(nh);
  const double halfInverseN = 0.5 / nh;
  const TDoublePair m0sq = TwoSquare(m0);
  const double m1 = (((t.hi - m0sq.hi) - m0sq.lo) + (t.lo + (a.lo + b.lo))) * (m0 * halfInverseS);
  const TDoublePair h0sq = TwoSquare(h0);
  const double inv = h0 * halfInverseN;  // 1 / (2 h0) within 2^-51
  const double q0 = y * inv;
  const TDoublePair p = TwoProduct(q0, 2 * h0);
  const double rem0 = (y - p.hi) - p.lo;
  const TDoublePair h = FastTwoSum(h0, (((nh - h0sq.hi) - h0sq.lo) + 0.5 * (n0.lo + m1)) * inv);
  const TDoublePair q = FastTwoSum(q0, (rem0 - (2 * q0) * (h.hi - h0)) * inv);
  const double qv = y == 0 ? q0 : q.hi;
  r = first ? TComplex{qv, h.hi} : TComplex{h.hi, qv};
  early = first ? TComplex{q0, h0} : TComplex{h0, q0};
  const double bound = (s < 0 ? 0x1.4p-62 : 0x1.5p-63) * h.hi;
  return RoundsTo(h.hi, h.lo, bound) && ((y == 0) || RoundsTo(q.hi, q.lo, 0x1.00001p-64 * std::fabs(q.hi)));
}

[[gnu::always_inline]] inline bool DecidedComplexSqrt(const TComplex& w, TComplex& r) {
  const double x = w.Re, y = w.Im;
  if ((x == 0) & (y == 0)) {  // both zeros pass through with their signs
    r = w;
    return true;
  }
  if (!(PairRange(x) && PairRange(y))) return false;
  TComplex root, early;
  if (!DecidedRoot(x, y, root, early)) return false;
  r = root;
  return true;
}

// The root of w on the side of the reference f: ComplexSqrt's root (a, b), negated where
// the extended d = R64(R64(a Re f) + R64(b Im f)) is not >= 0 (ComplexSqrtToward, rays.h;
// w = 0 is left open). d has the sign of F = R64(a Re f) + R64(b Im f), within u (|a Re f| +
// |b Im f|) of the exact E = a Re f + b Im f. The early parts a', b' lie within 2^-49 of
// a, b, so the double D = (a' Re f) + (b' Im f) lies within (2^-49 + 2^-52) (|a' Re f| +
// |b' Im f|) (1 + 2^-48), plus 2^-1074 for underflow, of E: |D| > 2^-46 (|a' Re f| +
// |b' Im f|), the products taken as doubles and above 2^-900, gives F the sign of D, and
// F != 0. So the side is known as soon as the early parts are.
//
// The reference may also be known only as g with |f - g| <= delta (a guide's orbit formed
// in doubles, ray_layer.cpp): D and the sizes are then formed from g, and E moves by at most
// |(a, b)| delta <= (|a'| + |b'|) (1 + 2^-48) delta from the E of g, and F by u of that
// besides. So |D| above the rounded sum of 2^-46 (|a' Re g| + |b' Im g|) and the slack
// RN(RN(|a'| + |b'|) delta) (1 + 2^-40), rounded (a rounded sum below a double was below it),
// decides the side as before. A zero D tells nothing there: the exact zeros are taken only
// from an exact reference (delta = 0, slack 0 and the test of old).
[[gnu::always_inline]] inline bool DecidedComplexSqrtToward(const TComplex& w, const TComplex& f,
                                                            TComplex& r, double delta = 0) {
  const double x = w.Re, y = w.Im;
  if (!(PairRange(x) && PairRange(y)) || ((x == 0) & (y == 0))) return false;
  TComplex root, early;
  const bool decided = DecidedRoot(x, y, root, early);
  const double p1 = early.Re * f.Re, p2 = early.Im * f.Im;
  const double d = p1 + p2;
  const double size = std::fabs(p1) + std::fabs(p2);
  const double slack = ((std::fabs(early.Re) + std::fabs(early.Im)) * delta) * (1 + 0x1p-40);
  // Both products exactly zero (a factor of each is; the early parts are zero where the
  // root's are): d is a zero, and zeros are >= 0. A real root and an imaginary reference,
  // or the other way round, on the real rays of a real parameter.
  const bool zero = (delta == 0) & ((early.Re == 0) | (f.Re == 0)) & ((early.Im == 0) | (f.Im == 0));
  if (!(decided & (zero | ((std::fabs(d) > 0x1p-46 * size + slack) & (size > 0x1p-900))))) return false;
  const bool flip = !zero & (d < 0);
  r = flip ? TComplex{-root.Re, -root.Im} : root;
  return true;
}

ORBIVANE_ARITHMETIC_END
