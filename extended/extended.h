// Extended: the x87 80-bit extended format (64-bit significand, 15-bit exponent), in which
// every intermediate of the pictures is formed. Includes nothing of the project but this
// folder. Where long double is that format (x86-64 with g++ or clang, mingw-w64) Extended
// is long double and the functions below are the C library's or our own on it; elsewhere
// (aarch64, WebAssembly, where long double is binary128) and in the build with
// ORBIVANE_SOFT_EXTENDED defined, Extended is SoftExtended, a value type with the x87's
// results operation by operation (soft_extended.h).
//
// The x86 programs hold both: everything whose code depends on Extended (this folder's
// functions on it, complex/, render/, app/ and the programs' bodies) is compiled twice,
// once with ORBIVANE_SOFT_EXTENDED, each time inside its own inline namespace
// (ORBIVANE_ARITHMETIC_BEGIN ... ORBIVANE_ARITHMETIC_END), and the program picks one copy
// once at start-up (extended/x87_unit.h). Types of plain doubles and integers stay outside,
// shared by both. ORBIVANE_DUAL_ARITHMETIC is defined in such a program's every unit.
#pragma once

#include <cfenv>
#include <cfloat>

#if defined(ORBIVANE_SOFT_EXTENDED) || LDBL_MANT_DIG != 64
#define ORBIVANE_EXTENDED_IS_SOFT 1
#define ORBIVANE_ARITHMETIC software_arithmetic
#include "extended/soft_extended.h"
#else
#define ORBIVANE_EXTENDED_IS_SOFT 0
#define ORBIVANE_ARITHMETIC x87_arithmetic
#include <cmath>
#endif
#define ORBIVANE_ARITHMETIC_BEGIN inline namespace ORBIVANE_ARITHMETIC {
#define ORBIVANE_ARITHMETIC_END }

ORBIVANE_ARITHMETIC_BEGIN

#if ORBIVANE_EXTENDED_IS_SOFT
using Extended = SoftExtended;
#else
using Extended = long double;
#endif

// The faults that the pictures must never raise: invalid operation, division by zero,
// overflow, as <cfenv>'s FE_ bits. Sticky: set by any operation on Extended or double since
// the last ClearExtendedFaults.
inline constexpr int ExtendedFaultMask = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Sine and cosine, correctly rounded (extended_trig.cpp).
Extended ExtendedSin(Extended x);
Extended ExtendedCos(Extended x);
void ExtendedSinCos(Extended x, Extended& s, Extended& c);

#if !ORBIVANE_EXTENDED_IS_SOFT

// An extended constant, written as a hexadecimal long double literal with at most 64
// significant bits, so that it means the same value where long double is binary128.
constexpr Extended ExtendedConstant(long double v) { return v; }

inline Extended ExtendedSqrt(Extended x) { return sqrtl(x); }
inline Extended ExtendedExp(Extended x) { return expl(x); }
// The nearest integer, exact halves away from zero (22.5 -> 23, -22.5 -> -23).
inline long long RoundHalfAway(Extended x) { return std::llroundl(x); }
// The nearest integer, exact halves to the even one (0.5 -> 0, 1.5 -> 2), as the x87's
// default rounding mode gives it.
inline long long RoundHalfEven(Extended x) { return llrintl(x); }

inline void ClearExtendedFaults() { std::feclearexcept(FE_ALL_EXCEPT); }
inline int ExtendedFaults() { return std::fetestexcept(ExtendedFaultMask); }

#endif

ORBIVANE_ARITHMETIC_END
