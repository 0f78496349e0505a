// Complex numbers of the quadratic family: TComplex and its five operations.
// Includes extended/ only. Every intermediate is an Extended (x87 80-bit);
// every part that is stored is rounded to double at that moment.
#pragma once

#include "extended/extended.h"

// Two doubles: the same type in both arithmetics' copies.
struct TComplex {
  double Re;
  double Im;
};

ORBIVANE_ARITHMETIC_BEGIN

// All operands are read completely before the result is written, so the result
// may be one of the operands.
void ComplexAdd(const TComplex& a, const TComplex& b, TComplex& r);
void ComplexSub(const TComplex& a, const TComplex& b, TComplex& r);
void ComplexMul(const TComplex& a, const TComplex& b, TComplex& r);
double ComplexAbs(const TComplex& a);
// A square root of w whose argument lies in (-pi/8, 7pi/8]: the principal root
// except where -pi < arg w <= -pi/4, where it is the negative of it.
void ComplexSqrt(const TComplex& w, TComplex& r);

ORBIVANE_ARITHMETIC_END
