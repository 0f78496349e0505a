// Complex numbers of the quadratic family: TComplex and its five operations.
// Includes extended/ only. Every intermediate is an Extended (x87 80-bit);
// every part that is stored is rounded to double at that moment.
#pragma once

#include "extended/extended.h"

#include <cmath>

// Two doubles: the same type in both arithmetics' copies.
struct TComplex {
  double Re;
  double Im;
};

ORBIVANE_ARITHMETIC_BEGIN

// All operands are read completely before the result is written, so the result
// may be one of the operands.
void ComplexAdd(const TComplex& a, const TComplex& b, TComplex& r);
void ComplexMul(const TComplex& a, const TComplex& b, TComplex& r);
double ComplexAbs(const TComplex& a);

// The two operations of the inverse walk's every step, inline in every build.
[[gnu::always_inline]] inline void ComplexSub(const TComplex& a, const TComplex& b, TComplex& r) {
  const TComplex x = a, y = b;
  r.Re = static_cast<double>(static_cast<Extended>(x.Re) - y.Re);
  r.Im = static_cast<double>(static_cast<Extended>(x.Im) - y.Im);
}

// A square root of w whose argument lies in (-pi/8, 7pi/8]: the principal root
// except where -pi < arg w <= -pi/4, where it is the negative of it.
[[gnu::always_inline]] inline void ComplexSqrt(const TComplex& w, TComplex& r) {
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
