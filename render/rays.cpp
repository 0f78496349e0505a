#include "render/rays.h"

#include "render/clip.h"

#include <cmath>

ORBIVANE_ARITHMETIC_BEGIN

TRayObserver* RayObserver = nullptr;

namespace {

constexpr Extended Ln2 = ExtendedConstant(0xb.17217f7d1cf79acp-4L);  // ln 2, nearest extended
constexpr Extended TwoPi = ExtendedConstant(0xc.90fdaa22168c235p-1L);  // 2 pi, nearest extended

}  // namespace

double TurnToRadians(std::int32_t num, std::int32_t den) {
  return static_cast<double>(static_cast<Extended>(num) * TwoPi / static_cast<Extended>(den));
}

void ComplexSqrtToward(const TComplex& a, const TComplex& reference, TComplex& r) {
  TComplex root;
  ComplexSqrt(a, root);
  const Extended d = static_cast<Extended>(root.Re) * reference.Re +
                     static_cast<Extended>(root.Im) * reference.Im;
  if (d >= 0) {
    r = root;
  } else {
    r.Re = -root.Re;
    r.Im = -root.Im;
  }
}

double PowerOfTwo(double x) { return static_cast<double>(ExtendedExp(static_cast<Extended>(x) * Ln2)); }

void ComplexFromPolar(double radius, double angle, TComplex& r) {
  const Extended a = angle;
  Extended s, co;
  ExtendedSinCos(a, s, co);
  r.Re = static_cast<double>(co * radius);
  r.Im = static_cast<double>(s * radius);
}

// The n-th image of the wanted point z has Boettcher coordinate 2^(p 2^n) e^(2 pi i 2^n theta),
// p its potential. Once the guide's orbit has left the disc of radius 200, that point is
// taken as the n-th image itself (phi(w) ~ w far out) and pulled back n times through
// w -> +-sqrt(w - c), each time keeping the root on the side of the guide's orbit point of
// the same depth.
//
// A guide whose orbit does not leave the disc (it lies in, or numerically on, the filled
// Julia set: a fixed point, or 0 for c = 0) would drive the far potential up to p 2^199,
// and 2^(p 2^199) is far beyond the double range. So the forward pass also stops once the
// far potential exceeds 500: at that depth the wanted point's image lies beyond radius
// 2^500, where phi(w) ~ w holds far better than at radius 200, and the pull-back starts
// from a finite far point of radius at most 2^1000. The result is then a point of
// potential p whose pull-back follows the guide's orbit; with the guide at the fixed point
// where ray 0 lands, it lies close to the point of ray 0. The walk of DrawExternalRay keeps
// the far potential below 14, so there this bound never shortens a pass.
void ExternalRayPoint(TRayAngle angle, const TComplex& guide, double potential, TComplex& r) {
  const TComplex c = Parameter;
  TComplex orbit[200];     // orbit[k]: the k-th image of the guide
  TComplex pullBack[200];  // pullBack[k]: the wanted point's k-th image, pullBack[0] the point
  std::int32_t num = angle.Num;
  double p = potential;
  orbit[0] = guide;
  std::int32_t n = 0;
  while (n < 199) {
    if (ComplexAbs(orbit[n]) > 200) break;
    if (std::fabs(p) > 500) break;  // see above: the far point stays in the double range
    ComplexMul(orbit[n], orbit[n], orbit[n + 1]);
    ComplexAdd(orbit[n + 1], c, orbit[n + 1]);
    ++n;
    p = 2 * p;
    // The doubled angle exactly; 2 num in 64 bits, so that any Den < 2^31 is exact.
    num = static_cast<std::int32_t>((2 * std::int64_t{num}) % angle.Den);
  }
  ComplexFromPolar(PowerOfTwo(p), TurnToRadians(num, angle.Den), pullBack[n]);
  for (std::int32_t k = n; k >= 1; --k) {
    TComplex w;
    ComplexSub(pullBack[k], c, w);
    ComplexSqrtToward(w, orbit[k - 1], pullBack[k - 1]);
  }
  r = pullBack[0];
  if (RayObserver) RayObserver->RayPoint(potential, n, r);
}

void DrawExternalRay(TRayAngle angle, double startPotential) {
  const double s = startPotential;
  // The start must be positive for the doubling below to end, and 2^s must be a double;
  // the comparisons are quiet, so that even a NaN raises no fault.
  if (!(std::isgreater(s, 0.0) && std::islessequal(s, 1000.0))) return;
  double p = s;
  while (PowerOfTwo(p) < 200) p = 2 * p;
  TComplex z;
  ComplexFromPolar(PowerOfTwo(p), TurnToRadians(angle.Num, angle.Den), z);  // never drawn
  const Extended threshold = DrawnFraction * s;
  do {
    // The shrink factor is 2^-0.1 to 16 digits, as an extended literal; the product is
    // stored as a double.
    p = static_cast<double>(ShrinkFactor * p);
    const TComplex previous = z;
    ExternalRayPoint(angle, previous, p, z);
    if (threshold > p) {
      if (RayObserver) RayObserver->RaySegment(previous, z);
      DrawRaySegment(previous, z);
    }
  } while (!(p <= LastPotential));
}

ORBIVANE_ARITHMETIC_END
