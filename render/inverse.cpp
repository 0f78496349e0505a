#include "render/inverse.h"

#include "complex/decided.h"

#include <cmath>

ORBIVANE_ARITHMETIC_BEGIN

std::uint32_t RandomState = 0;
TComplex WalkPoint = {0.0, 0.0};
std::int32_t WalkOffsetX = 0;
std::int32_t WalkOffsetY = 0;

namespace {

const TComplex ComplexOne = {1.0, 0.0};
const TComplex ComplexHalf = {0.5, 0.0};
const TComplex ComplexQuarter = {0.25, 0.0};
constexpr Extended MinusOneFifth = ExtendedConstant(-0xc.ccccccccccccccdp-6L);  // -0.2, nearest extended

void SetWalkOffsets(const TComplex& z) {
  WalkOffsetX = DoubleJuliaOffset(z.Re);
  WalkOffsetY = DoubleJuliaOffset(z.Im);
}

// The point of the offsets and its negative: the pair is the same for either root.
void LightWalkPair(TCanvas& canvas) {
  canvas.SetPixel(140 + WalkOffsetX, 116 - WalkOffsetY, clBlue);
  canvas.SetPixel(140 - WalkOffsetX, 116 + WalkOffsetY, clBlue);
}

void Negate(const TComplex& z, TComplex& r) {
  const TComplex v = z;
  r.Re = -v.Re;
  r.Im = -v.Im;
}

}  // namespace

double RandomReal() {
  RandomState = RandomState * 134775813u + 1u;
  return static_cast<double>(RandomState) / 4294967296.0;  // exact: a 32-bit integer over 2^32
}

namespace {

// The walk's choices that depend on the parameter alone: the principal root for
// Re c <= -0.2, and the threshold of the biased sign.
struct TWalkRule {
  bool principal;
  double threshold;
};

TWalkRule WalkRule(const TComplex& c) {
  const Extended re = c.Re;
  return {re <= MinusOneFifth, re > MinusOneFifth && c.Im > 0 ? 1 - 0.77 : 0.77};  // 1 - 0.77 exact
}

// z or -z, one draw: z unless r < t.
void SignByThreshold(const TComplex& z, double t, TComplex& r) {
  if (RandomReal() >= t)
    r = z;
  else
    Negate(z, r);
}

}  // namespace

void RandomSign(const TComplex& z, TComplex& r) { SignByThreshold(z, 0.5, r); }

void BiasedRandomSign(const TComplex& z, TComplex& r) {
  SignByThreshold(z, WalkRule(Parameter).threshold, r);
}

void PrincipalSqrt(const TComplex& w, TComplex& r) {
  const TComplex v = w;
  const double s =
      static_cast<double>(ExtendedSqrt(static_cast<Extended>(v.Re) * v.Re + static_cast<Extended>(v.Im) * v.Im));
  // The rounded modulus is never below |Re w|, so t >= 0.
  const double t = static_cast<double>(static_cast<Extended>(s) + v.Re);
  if (t > 0) {
    r.Re = static_cast<double>(ExtendedSqrt(static_cast<Extended>(t) / 2));
    r.Im = static_cast<double>(static_cast<Extended>(v.Im) / ExtendedSqrt(2 * static_cast<Extended>(t)));
  } else {  // w is 0 or (numerically) on the negative real axis
    r.Re = 0.0;
    r.Im = static_cast<double>(ExtendedSqrt(static_cast<Extended>(s)));
  }
}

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
namespace {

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

}  // namespace

bool DecidedPrincipalSqrt(const TComplex& w, TComplex& r) { return DecidedPrincipalSqrtInline(w, r); }

void StartInverseWalk() {
  // The fixed points are 1/2 +- sqrt(1/4 - c); they sum to 1 and the multiplier at z is
  // 2z, so the candidate is kept when it repels and its partner 1 - z is taken otherwise.
  TComplex z;
  ComplexSub(ComplexQuarter, Parameter, z);
  ComplexSqrt(z, z);
  ComplexAdd(ComplexHalf, z, z);
  if (!(2 * ComplexAbs(z) > 1)) ComplexSub(ComplexOne, z, z);
  WalkPoint = z;
  SetWalkOffsets(WalkPoint);
}

namespace {

// StepInverseWalk(i) under the rule of the parameter c; inline in the picture's loop.
[[gnu::always_inline]] inline void StepWalk(int i, const TComplex& c, const TWalkRule& rule) {
  TComplex w;
  if (!(DecidedFirst && DecidedComplexSub(WalkPoint, c, w))) ComplexSub(WalkPoint, c, w);
  if (rule.principal) {
    if (!(DecidedFirst && DecidedPrincipalSqrtInline(w, WalkPoint))) PrincipalSqrt(w, WalkPoint);
  } else {
    if (!(DecidedFirst && DecidedComplexSqrt(w, WalkPoint))) ComplexSqrt(w, WalkPoint);
  }
  SetWalkOffsets(WalkPoint);
  SignByThreshold(WalkPoint, i < 1000 || i > 4000 ? 0.5 : rule.threshold, WalkPoint);
}

}  // namespace

void StepInverseWalk(int i) { StepWalk(i, Parameter, WalkRule(Parameter)); }

void DrawJuliaInverse() {
  JuliaMode = jmInverse;
  StartInverseWalk();
  TCanvas& canvas = WorkBitmap->Canvas;
  canvas.Pen.Color = clBlack;
  canvas.Brush.Color = clBlack;
  canvas.Rectangle(0, 0, WorkBitmap->Width(), WorkBitmap->Height());
  LightWalkPair(canvas);
  const TComplex c = Parameter;
  const TWalkRule rule = WalkRule(c);
  for (int i = 1; i <= 6000; ++i) {
    StepWalk(i, c, rule);
    LightWalkPair(canvas);  // pixels outside the bitmap are ignored
  }
}

namespace {

// ComplexAbs(z) > 4, its square root skipped where the double W = x^2 + y^2 decides it: W
// lies within a factor (1 +- u)^2 of |z|^2 (plus 2^-1074), so W <= 15.999 gives |z| below
// 3.9999 and W >= 16.001 gives it above 4.0001, and the extended modulus and its rounding
// keep it on that side of 4.
bool OutsideRadiusFour(const TComplex& z) {
  const double w = z.Re * z.Re + z.Im * z.Im;
  if (w <= 15.999) return false;
  if (w >= 16.001) return true;
  return ComplexAbs(z) > 4;
}

}  // namespace

void DrawCriticalOrbit() {
  TCanvas& canvas = WorkBitmap->Canvas;
  const TComplex c = Parameter;
  canvas.SetPixel(140, 116, clYellow);
  TComplex z = {0.0, 0.0};
  for (int k = 1; k <= 150; ++k) {
    TComplex next;
    if (!(DecidedFirst && DecidedEscapeStep(z, c, next))) {
      next.Re = static_cast<double>(static_cast<Extended>(z.Re) * z.Re - static_cast<Extended>(z.Im) * z.Im + c.Re);
      next.Im = static_cast<double>(2 * static_cast<Extended>(z.Re) * z.Im + c.Im);
    }
    z = next;
    const int px = DoubleJuliaOffset(z.Re), py = DoubleJuliaOffset(z.Im);
    if (px >= -139 && px <= 139 && py >= -115 && py <= 115) canvas.SetPixel(140 + px, 116 - py, clYellow);
    if (OutsideRadiusFour(z)) break;
  }
}

ORBIVANE_ARITHMETIC_END
