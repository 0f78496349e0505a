// External rays of z -> z^2 + Parameter, walked inward from potential 8 by pulling far
// points back along the orbit of a guide. Includes render/state.h.
#pragma once

#include "render/state.h"

#include <cstdint>

struct TRayAngle {
  std::int32_t Num;  // 0 <= Num < Den
  std::int32_t Den;  // > 0
};

void ComplexSqrtToward(const TComplex& a, const TComplex& reference, TComplex& r);
double PowerOfTwo(double x);
void ComplexFromPolar(double radius, double angle, TComplex& r);
void ExternalRayPoint(TRayAngle angle, const TComplex& guide, double potential, TComplex& r);
void DrawExternalRay(TRayAngle angle, double startPotential);
