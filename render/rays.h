// External rays of z -> z^2 + Parameter, walked inward from potential 8 by pulling far
// points back along the orbit of a guide. Includes render/state.h. Potentials are
// log2 |phi(z)| of the Boettcher coordinate phi; angles are fractions of a full turn.
#pragma once

#include "render/state.h"

#include <cstdint>

ORBIVANE_ARITHMETIC_BEGIN

// The walk's constants, each the extended value nearest to its decimal: the shrink factor
// of the potential from one point to the next, 2^-0.1 to 16 digits (0.9330329915368074);
// the potential at which the walk ends (0.0001); the fraction of the start potential below
// which segments are drawn (0.99).
inline constexpr Extended ShrinkFactor = ExtendedConstant(0xe.edb4008bd588f46p-4L);
inline constexpr Extended LastPotential = ExtendedConstant(0xd.1b71758e219652cp-17L);
inline constexpr Extended DrawnFraction = ExtendedConstant(0xf.d70a3d70a3d70a4p-4L);

struct TRayAngle {
  std::int32_t Num;  // 0 <= Num < Den
  std::int32_t Den;  // > 0
};

// The square root of a in the closed half-plane on the side of the reference (the root
// nearer to it); when the reference is perpendicular to both roots, ComplexSqrt's root.
void ComplexSqrtToward(const TComplex& a, const TComplex& reference, TComplex& r);
// 2^x = e^(x ln 2) in extended precision, rounded to double.
double PowerOfTwo(double x);
// (radius cos angle, radius sin angle), angle in radians.
void ComplexFromPolar(double radius, double angle, TComplex& r);
// The angle num/den of a full turn in radians: (num * 2 pi) / den in extended precision,
// rounded to double. The angle of every far point and start point.
double TurnToRadians(std::int32_t num, std::int32_t den);
// The point of the ray of this angle at this potential, found from a guide close to it.
// The potential is below 1000 (2^potential is a double).
void ExternalRayPoint(TRayAngle angle, const TComplex& guide, double potential, TComplex& r);
// Walks the ray inward from far out down to potential 0.0001 and draws, in yellow into
// WorkBitmap, every segment that ends below 0.99 * startPotential. A start potential
// outside (0, 1000] draws nothing.
// (The middle-button picture walks its 17 rays together: DrawExternalRays, ray_layer.h.)
void DrawExternalRay(TRayAngle angle, double startPotential);

// Observation seam for tests and measurements; null by default, and then costs one test
// per ray point. ExternalRayPoint reports every point it returns, with the potential it
// was asked for and the number of forward steps its guide took; DrawExternalRay reports
// every segment just before it hands it to DrawRaySegment.
class TRayObserver {
 public:
  virtual ~TRayObserver() = default;
  virtual void RayPoint(double potential, std::int32_t steps, const TComplex& point) = 0;
  virtual void RaySegment(const TComplex& previous, const TComplex& point) = 0;
};
extern TRayObserver* RayObserver;

ORBIVANE_ARITHMETIC_END
