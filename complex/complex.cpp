/*
 * Forms the sum, product and modulus of complex numbers, casting an operand of each term first so
 * that the arithmetic runs in Extended.
 */
#include "complex/complex.h"

#include <cmath>

ORBIVANE_ARITHMETIC_BEGIN

void ComplexAdd(const TComplex& a, const TComplex& b, TComplex& r) {
  const TComplex x = a, y = b;
  r.Re = static_cast<double>(static_cast<Extended>(x.Re) + y.Re);
  r.Im = static_cast<double>(static_cast<Extended>(x.Im) + y.Im);
}

void ComplexMul(const TComplex& a, const TComplex& b, TComplex& r) {
  // Without the copies, squaring 1 + 2i in place would form Im from the new Re, -3: -12 instead of
  // 4.
  const TComplex x = a, y = b;
  r.Re = static_cast<double>(static_cast<Extended>(x.Re) * y.Re - static_cast<Extended>(x.Im) * y.Im);
  r.Im = static_cast<double>(static_cast<Extended>(x.Re) * y.Im + static_cast<Extended>(x.Im) * y.Re);
}

double ComplexAbs(const TComplex& a) {
  const Extended s = static_cast<Extended>(a.Re) * a.Re + static_cast<Extended>(a.Im) * a.Im;
  return static_cast<double>(ExtendedSqrt(s));
}

ORBIVANE_ARITHMETIC_END
