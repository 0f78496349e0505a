#include "render/inverse.h"

#include "complex/decided.h"
#include "render/inverse_walk.h"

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

TWalkRule WalkRule(const TComplex& c) {
  const Extended re = c.Re;
  return {re <= MinusOneFifth, re > MinusOneFifth && c.Im > 0 ? 1 - 0.77 : 0.77};  // 1 - 0.77 exact
}

}  // namespace

double RandomReal() { return NextRandomReal(); }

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

void inverse_walk::ComplexSubOutOfLine(const TComplex& a, const TComplex& b, TComplex& r) { ComplexSub(a, b, r); }
void inverse_walk::ComplexSqrtOutOfLine(const TComplex& w, TComplex& r) { ComplexSqrt(w, r); }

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
#if defined(ORBIVANE_FMA_WALKS)
  if constexpr (DecidedFirst)
    if (WalksWithFma()) return WalkFma(canvas, c, rule);
#endif
  Walk(canvas, c, rule);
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
