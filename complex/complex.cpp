#include "complex/complex.h"

#include <cmath>

ORBIVANE_ARITHMETIC_BEGIN

void ComplexAdd(const TComplex& a, const TComplex& b, TComplex& r) {
  const TComplex x = a, y = b;
  r.Re = static_cast<double>(static_cast<Extended>(x.Re) + y.Re);
  r.Im = static_cast<double>(static_cast<Extended>(x.Im) + y.Im);
}

void ComplexSub(const TComplex& a, const TComplex& b, TComplex& r) {
  const TComplex x = a, y = b;
  r.Re = static_cast<double>(static_cast<Extended>(x.Re) - y.Re);
  r.Im = static_cast<double>(static_cast<Extended>(x.Im) - y.Im);
}

void ComplexMul(const TComplex& a, const TComplex& b, TComplex& r) {
  const TComplex x = a, y = b;
  r.Re = static_cast<double>(static_cast<Extended>(x.Re) * y.Re - static_cast<Extended>(x.Im) * y.Im);
  r.Im = static_cast<double>(static_cast<Extended>(x.Re) * y.Im + static_cast<Extended>(x.Im) * y.Re);
}

double ComplexAbs(const TComplex& a) {
  const Extended s = static_cast<Extended>(a.Re) * a.Re + static_cast<Extended>(a.Im) * a.Im;
  return static_cast<double>(ExtendedSqrt(s));
}

void ComplexSqrt(const TComplex& w, TComplex& r) {
  const TComplex v = w;
  if (v.Re == 0 && v.Im == 0) {  // both zeros pass through with their signs
    r = v;
    return;
  }
  const Extended m = ExtendedSqrt(static_cast<Extended>(v.Re) * v.Re + static_cast<Extended>(v.Im) * v.Im);
  if (std::fabs(v.Im) >= v.Re) {
    // m - Re w > 0 here: for Re w <= 0 it is at least m/2, otherwise m >= sqrt(2) Re w.
    const double im = static_cast<double>(ExtendedSqrt((m - v.Re) / 2));
    r.Im = im;
    r.Re = static_cast<double>(static_cast<Extended>(v.Im) / (2 * static_cast<Extended>(im)));
  } else {
    const double re = static_cast<double>(ExtendedSqrt((m + v.Re) / 2));
    r.Re = re;
    r.Im = static_cast<double>(static_cast<Extended>(v.Im) / (2 * static_cast<Extended>(re)));
  }
}

ORBIVANE_ARITHMETIC_END
