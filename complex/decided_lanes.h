// Two lanes of complex/decided.h at once: the steps of the external rays, z^2 + c forward
// and the root of z - c on the side of a reference backward, for two rays side by side in
// one vector of two doubles (WebAssembly SIMD, SSE2, NEON). Every lane forms the operations
// of its scalar counterpart, one for one, so it decides exactly where the scalar functions
// decide and gives exactly their doubles; a lane that declines is formed again by the
// caller, on its own. The bounds and their proofs are those of decided.h and double_pair.h.
#pragma once

#include "complex/decided.h"
#include "extended/double_lanes.h"
#include "extended/double_pair.h"

#include <bit>
#include <cstdint>
#include <cstring>

ORBIVANE_ARITHMETIC_BEGIN

struct TComplexLanes {
  TLanes Re, Im;
};

// Two complex numbers as lanes, and back: each number is one vector (Re, Im), so two loads
// and two shuffles, or two shuffles and two stores.
[[gnu::always_inline]] inline TComplexLanes LanesOf(const TComplex& a, const TComplex& b) {
  TLanes va, vb;
  std::memcpy(&va, &a, sizeof va);
  std::memcpy(&vb, &b, sizeof vb);
  return {LanePick<0, 0>(va, vb), LanePick<1, 1>(va, vb)};
}
[[gnu::always_inline]] inline void StoreLanes(const TComplexLanes& z, TComplex& a, TComplex& b) {
  const TLanes va = LanePick<0, 0>(z.Re, z.Im), vb = LanePick<1, 1>(z.Re, z.Im);
  std::memcpy(&a, &va, sizeof va);
  std::memcpy(&b, &vb, sizeof vb);
}

// The exponent tests of the scalar functions as comparisons of magnitudes: an exponent
// field e of |x| lies in [e0, e1) exactly where 2^(e0 - 1023) <= |x| < 2^(e1 - 1023), for
// 0 < e0 <= e1 <= 2047 (subnormals lie below the first bound, infinities and NaNs fail the
// second).
[[gnu::always_inline]] inline TLaneMask LaneMagnitudeWithin(TLanes x, double from, double below) {
  const TLanes a = LaneAbs(x);
  return (a >= from) & (a < below);
}

// PairRange.
[[gnu::always_inline]] inline TLaneMask LanePairRange(TLanes x) {
  return (x == 0) | LaneMagnitudeWithin(x, 0x1p-400, 0x1p400);
}

// RoundsTo.
[[gnu::always_inline]] inline TLaneMask LaneRoundsTo(TLanes hi, TLanes lo, TLanes bound) {
  const TLanes e = bound * (1 + 0x1p-30);
  return LaneMagnitudeWithin(hi, 0x1p-959, 0x1p999) & (hi + (lo - e) == hi) & (hi + (lo + e) == hi);
}

// ExactPairStored: r = hi in every lane, meaningful where the lane decides.
[[gnu::always_inline]] inline TLaneMask LaneExactPairStored(const TPairOf<TLanes>& x, TLanes& r) {
  const TLaneMask e = LaneExponent(x.hi);
  const TLanes c = LaneDoubles(((std::bit_cast<TLaneWords>(e) - 11) << 52) | (std::uint64_t{1} << 51));
  r = x.hi;
  return (x.lo == 0) | (LaneMagnitudeWithin(x.hi, 0x1p-959, 0x1p999) & (x.hi + ((x.lo + c) - c) == x.hi));
}

// DecidedSum: r is the double sum in every lane (the fast path's sum, or the hi of its
// exact pair); a lane decides by the moduli or by ExactPairStored.
[[gnu::always_inline]] inline TLaneMask LaneDecidedSum(TLanes a, TLanes b, TLanes& r) {
  const TLanes x = LaneAbs(a), y = LaneAbs(b);
  const TLaneMask near = (0x1p-10 * x <= y) & (0x1p-10 * y <= x) & (x < 0x1p1014);
  if (LaneAll(near)) [[likely]] {  // the usual case: no exact pair needed
    r = a + b;
    return near;
  }
  return near | LaneExactPairStored(TwoSum(a, b), r);
}

// DecidedComplexSquareAdd: z^2 + c.
[[gnu::always_inline]] inline TLaneMask LaneDecidedSquareAdd(const TComplexLanes& z, const TComplexLanes& c,
                                                             TComplexLanes& r) {
  const TLaneMask ok = LanePairRange(z.Re) & LanePairRange(z.Im);
  // A lane out of range steps from 0 instead, which raises no floating-point flag.
  const TLanes x = LaneSelect(ok, z.Re, LaneSplat(0)), y = LaneSelect(ok, z.Im, LaneSplat(0));
  const TPairOf<TLanes> a = TwoSquare(x), b = TwoSquare(y);
  const TPairOf<TLanes> s = TwoSum(a.hi, -b.hi);
  const TPairOf<TLanes> d = TwoSum(s.hi, s.lo + (a.lo - b.lo));
  const TLaneMask equal = (a.hi == b.hi) & (a.lo == b.lo);
  const TLanes bound = 0x1.00001p-64 * ((a.hi + b.hi) + LaneAbs(d.hi));
  const TLanes mr = LaneSelect(equal, LaneSplat(0.0), d.hi);
  const TPairOf<TLanes> p = TwoProduct(x, y);
  TLanes mi;
  const TLaneMask stored = (equal | LaneRoundsTo(d.hi, d.lo, bound)) & LaneExactPairStored({2 * p.hi, 2 * p.lo}, mi);
  return ok & stored & LaneDecidedSum(mr, c.Re, r.Re) & LaneDecidedSum(mi, c.Im, r.Im);
}

// DecidedComplexSub and then DecidedComplexSqrtToward, as DecidedStepBackward forms them
// (render/ray_layer.cpp): the root of z - c on the side of the reference f, known to within
// delta. In five parts: the operand w = z - c (LaneRootOperand), its squares up to the first
// square root (LaneRootSquares), up to the second (LaneRootSecond), the corrections of the
// root's parts (LaneRootCorrect) and the tests of their roundings and of the side
// (LaneRootDecide); LaneRootModulus and LaneRootFinish join the first two and the last two.
// A caller with several independent steps may form each part for all of them before the
// next, so that the long chains of one step (the roots, the divisions, the exact products)
// overlap those of the others.
// What each of the first parts hands on: whether the lane still decides, the order of the
// root's parts (first: Im's part from the square root), Im w, and s = -+Re w.
struct TRootCarry {
  TLaneMask ok, first;
  TLanes y, s;
};

// The root's operand w = z - c, decided.
struct TRootOperand : TRootCarry {
  TLanes x;
};

// The first square root: the double sum of the squares and its root.
struct TRootModulus : TRootCarry {
  TLanes tHi, tLo, m0, halfInverseS;
};

// What the corrections take: the second square root, h0, and what it needs beside it.
struct TRootStart : TRootCarry {
  TLanes nLo, nh, h0, halfInverseN;  // nLo: the low part of M + s, n0.lo + m1
};

[[gnu::always_inline]] inline TRootOperand LaneRootOperand(const TComplexLanes& z, const TComplexLanes& c) {
  TRootOperand v;
  TLanes wr, wi;
  v.ok = LaneDecidedSum(z.Re, -c.Re, wr) & LaneDecidedSum(z.Im, -c.Im, wi);
  const TLaneMask ranged = LanePairRange(wr) & LanePairRange(wi) & ~((wr == 0) & (wi == 0));
  v.ok &= ranged;
  // A lane out of range takes the root of 1 instead, which raises no floating-point flag.
  v.x = LaneSelect(ranged, wr, LaneSplat(1));
  v.y = LaneSelect(ranged, wi, LaneSplat(0));
  v.first = LaneAbs(v.y) >= v.x;
  v.s = LaneSelect(v.first, -v.x, v.x);
  return v;
}

[[gnu::always_inline]] inline TRootModulus LaneRootSquares(const TRootOperand& u) {
  TRootModulus v;
  static_cast<TRootCarry&>(v) = u;
  // DecidedRoot.
  const TPairOf<TLanes> a = TwoSquare(u.x), b = TwoSquare(u.y);
  const TPairOf<TLanes> t = TwoSum(a.hi, b.hi);
  v.tHi = t.hi;
  v.tLo = t.lo + (a.lo + b.lo);
  v.m0 = LaneSqrt(t.hi);
  v.halfInverseS = 0.5 / t.hi;
  return v;
}

[[gnu::always_inline]] inline TRootModulus LaneRootModulus(const TComplexLanes& z, const TComplexLanes& c) {
  return LaneRootSquares(LaneRootOperand(z, c));
}

[[gnu::always_inline]] inline TRootStart LaneRootSecond(const TRootModulus& u) {
  TRootStart v;
  static_cast<TRootCarry&>(v) = u;
  const TLanes m0 = u.m0;
  const TPairOf<TLanes> n0 = TwoSum(m0, v.s);
  v.nh = 0.5 * n0.hi;
  v.h0 = LaneSqrt(v.nh);
  v.halfInverseN = 0.5 / v.nh;
  const TPairOf<TLanes> m0sq = TwoSquare(m0);
  const TLanes m1 = (((u.tHi - m0sq.hi) - m0sq.lo) + u.tLo) * (m0 * u.halfInverseS);
  v.nLo = n0.lo + m1;
  return v;
}

[[gnu::always_inline]] inline TRootStart LaneRootStart(const TComplexLanes& z, const TComplexLanes& c) {
  return LaneRootSecond(LaneRootModulus(z, c));
}

// What the decision takes: the root and its early parts, and the pairs of its parts with
// the bounds of their roundings.
struct TRootParts {
  TLaneMask ok, realRoot;
  TComplexLanes root, early;
  TLanes hHi, hLo, hBound, qHi, qLo;
};

[[gnu::always_inline]] inline TRootParts LaneRootCorrect(const TRootStart& v) {
  TRootParts u;
  const TLanes y = v.y, h0 = v.h0, nh = v.nh;
  const TLaneMask first = v.first;
  const TPairOf<TLanes> h0sq = TwoSquare(h0);
  const TLanes inv = h0 * v.halfInverseN;
  const TLanes q0 = y * inv;
  const TPairOf<TLanes> p = TwoProduct(q0, 2 * h0);
  const TLanes rem0 = (y - p.hi) - p.lo;
  const TPairOf<TLanes> h = FastTwoSum(h0, (((nh - h0sq.hi) - h0sq.lo) + 0.5 * v.nLo) * inv);
  const TPairOf<TLanes> q = FastTwoSum(q0, (rem0 - (2 * q0) * (h.hi - h0)) * inv);
  u.ok = v.ok;
  u.realRoot = y == 0;
  const TLanes qv = LaneSelect(u.realRoot, q0, q.hi);
  u.root = {LaneSelect(first, qv, h.hi), LaneSelect(first, h.hi, qv)};
  u.early = {LaneSelect(first, q0, h0), LaneSelect(first, h0, q0)};
  u.hHi = h.hi;
  u.hLo = h.lo;
  u.hBound = LaneSelect(v.s < 0, LaneSplat(0x1.4p-62), LaneSplat(0x1.5p-63)) * h.hi;
  u.qHi = q.hi;
  u.qLo = q.lo;
  return u;
}

[[gnu::always_inline]] inline TLaneMask LaneRootDecide(const TRootParts& u, const TComplexLanes& f, TLanes delta,
                                                       TComplexLanes& r) {
  const TComplexLanes early = u.early;
  TLaneMask ok = u.ok & LaneRoundsTo(u.hHi, u.hLo, u.hBound) &
                 (u.realRoot | LaneRoundsTo(u.qHi, u.qLo, 0x1.00001p-64 * LaneAbs(u.qHi)));
  // The side.
  const TLanes p1 = early.Re * f.Re, p2 = early.Im * f.Im;
  const TLanes d = p1 + p2;
  const TLanes size = LaneAbs(p1) + LaneAbs(p2);
  const TLanes slack = ((LaneAbs(early.Re) + LaneAbs(early.Im)) * delta) * (1 + 0x1p-40);
  const TLaneMask zero = (delta == 0) & ((early.Re == 0) | (f.Re == 0)) & ((early.Im == 0) | (f.Im == 0));
  ok &= zero | ((LaneAbs(d) > 0x1p-46 * size + slack) & (size > 0x1p-900));
  const TLaneWords flip = std::bit_cast<TLaneWords>(~zero & (d < 0)) & 0x8000000000000000u;
  r = {LaneDoubles(LaneBits(u.root.Re) ^ flip), LaneDoubles(LaneBits(u.root.Im) ^ flip)};
  return ok;
}

[[gnu::always_inline]] inline TLaneMask LaneRootFinish(const TRootStart& v, const TComplexLanes& f, TLanes delta,
                                                       TComplexLanes& r) {
  return LaneRootDecide(LaneRootCorrect(v), f, delta, r);
}

[[gnu::always_inline]] inline TLaneMask LaneDecidedStepBackward(const TComplexLanes& z, const TComplexLanes& c,
                                                                const TComplexLanes& f, TLanes delta,
                                                                TComplexLanes& r) {
  return LaneRootFinish(LaneRootStart(z, c), f, delta, r);
}

ORBIVANE_ARITHMETIC_END
