#include "render/inverse.h"

std::uint32_t RandomState = 0;
double RandomReal() { return 0; }
void RandomSign(const TComplex& z, TComplex& r) { r = z; }
void BiasedRandomSign(const TComplex& z, TComplex& r) { r = z; }
void DrawJuliaInverse() { JuliaMode = jmInverse; }
void DrawCriticalOrbit() {}
