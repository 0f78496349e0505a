#include "render/rays.h"

void ComplexSqrtToward(const TComplex& a, const TComplex&, TComplex& r) { r = a; }
double PowerOfTwo(double x) { return x; }
void ComplexFromPolar(double, double, TComplex& r) { r = {0, 0}; }
void ExternalRayPoint(TRayAngle, const TComplex& guide, double, TComplex& r) { r = guide; }
void DrawExternalRay(TRayAngle, double) {}
