// Exact sums and products of doubles as unevaluated pairs hi + lo, square roots of pairs,
// and the test that tells from such a pair how an extended value near it rounds to
// double. With them a chain of extended operations that ends in a stored double can be
// formed in double arithmetic alone, where the test decides it. Includes nothing.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#if defined(__FMA__) && defined(__x86_64__)
#include <immintrin.h>
#endif

// The pair of doubles, or of lanes of doubles (complex/decided_lanes.h): each function below
// is written once for both, and the lanes' operations are those of each lane's double.
template <typename T>
struct TPairOf {
  T hi, lo;
};
using TDoublePair = TPairOf<double>;

// hi + lo = a + b exactly, hi the rounded sum (Knuth's two-sum; no overflow).
template <typename T>
[[gnu::always_inline]] inline TPairOf<T> TwoSum(T a, T b) {
  const T s = a + b;
  const T bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// TwoSum where a == 0 or |a| >= |b| (Dekker's fast two-sum).
template <typename T>
[[gnu::always_inline]] inline TPairOf<T> FastTwoSum(T a, T b) {
  const T s = a + b;
  return {s, b - (s - a)};
}

// hi + lo = a * b exactly, hi the rounded product, for |a|, |b| < 2^995 and a product that
// is 0 or at least 2^-968 in modulus (so that its error is a double). With a fused
// multiply-add where the processor has one (for doubles, and for two-double lanes where the
// unit is compiled for x86's FMA); elsewhere by Veltkamp's splitting into halves of 26 and
// 27 bits, whose four partial products are exact (Dekker). Both give the exact error, so
// the very same pair.
inline constexpr bool FusedMultiplyAdd =
#if defined(__aarch64__) || defined(__FMA__)
    true;
#else
    false;
#endif
// a b - p rounded once, for two-double lanes (only where FMA is compiled in).
template <typename T>
[[gnu::always_inline]] inline T LanesMultiplySubtract(T a, T b, T p) {
#if defined(__FMA__) && defined(__x86_64__)
  return std::bit_cast<T>(_mm_fmsub_pd(std::bit_cast<__m128d>(a), std::bit_cast<__m128d>(b), std::bit_cast<__m128d>(p)));
#else
  return a * b - p;  // never used
#endif
}
inline constexpr bool FusedLanes =
#if defined(__FMA__) && defined(__x86_64__)
    true;
#else
    false;
#endif
template <typename T>
[[gnu::always_inline]] inline T SplitHigh(T a) {
  const T t = 134217729.0 * a;  // 2^27 + 1
  return t - (t - a);
}
template <typename T>
[[gnu::always_inline]] inline TPairOf<T> TwoProduct(T a, T b) {
  const T p = a * b;
  if constexpr (FusedMultiplyAdd && sizeof(T) == sizeof(double)) {
    return {p, __builtin_fma(a, b, -p)};
  } else if constexpr (FusedLanes && sizeof(T) == 16) {
    return {p, LanesMultiplySubtract(a, b, p)};
  } else {
    const T ah = SplitHigh(a), al = a - ah;
    const T bh = SplitHigh(b), bl = b - bh;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
  }
}
template <typename T>
[[gnu::always_inline]] inline TPairOf<T> TwoSquare(T a) {
  const T p = a * a;
  if constexpr (FusedMultiplyAdd && sizeof(T) == sizeof(double)) {
    return {p, __builtin_fma(a, a, -p)};
  } else if constexpr (FusedLanes && sizeof(T) == 16) {
    return {p, LanesMultiplySubtract(a, a, p)};
  } else {
    const T ah = SplitHigh(a), al = a - ah;
    return {p, ((ah * ah - p) + 2 * (ah * al)) + al * al};
  }
}

// sqrt(hi + lo) for hi >= 2^-900 (a normal double whose square root's square has a double
// error) and |lo| <= 2^-50 hi: the result lies within 2^-100 sqrt(hi + lo) of the root,
// renormalised (its hi is the root's nearest double or a neighbour). halfInverse is set to
// 1 / (2 sqrt(hi)) within 2^-51.
// s = sqrt(hi) rounded; hi - s^2 is exact (s^2 lies within a factor 2 of hi), and
// sqrt(x) = s + (x - s^2) / (2 s) - (x - s^2)^2 / (8 s^3) + ..., where the dropped term is
// below 2^-104 s since |x - s^2| < 2^-50 s^2. 1 / (2 s) = s / (2 s^2) is formed as s (0.5 / hi)
// (four roundings and s^2 / hi within 2^-52 of 1, so within 2^-51), its division beside the
// root's; the correction, at most 2^-51 s, so gains an error below 2^-102 s.
[[gnu::always_inline]] inline TDoublePair PairSqrt(double hi, double lo, double& halfInverse) {
  const double s = std::sqrt(hi);
  const double h = 0.5 / hi;
  const TDoublePair q = TwoSquare(s);
  halfInverse = s * h;
  return FastTwoSum(s, (((hi - q.hi) - q.lo) + lo) * halfInverse);
}

// 0, or 2^-400 < |x| < 2^400: the range in which the chains formed with the pairs have
// exact products and no underflow or overflow anywhere.
[[gnu::always_inline]] inline bool PairRange(double x) {
  const std::uint64_t b = std::bit_cast<std::uint64_t>(x) << 1;  // drop the sign
  const std::uint64_t e = b >> 53;
  return (b == 0) | (e - (1023 - 400) < 800);
}

// Unit of the 64-bit significand's rounding: |R64(x) - x| <= Unit64 |x| (to nearest).
inline constexpr double Unit64 = 0x1p-64;

// Whether every extended value within bound of hi + lo rounds to the double hi, for a pair
// with |lo| <= ulp(hi) / 2 (from TwoSum, FastTwoSum or TwoProduct), a bound of at least
// 2^-64 |hi| (every bound of an extended rounding is) and 2^-959 <= |hi| < 2^999 (false
// otherwise). Rounding to nearest is monotonic: where it takes both ends of an interval
// [hi + A, hi + B] to hi, it takes every value in between to hi, ties included; and the
// double sums hi + A and hi + B are those roundings. So A <= lo - bound and B >= lo + bound
// suffice. With u = 2^-53: e = RN(bound (1 + 2^-30)) >= bound (1 + 2^-31) (bound >= 2^-1023,
// so even a subnormal rounding's 2^-1075 is below 2^-52 bound), and A = RN(lo - e),
// B = RN(lo + e) miss lo -+ e by at most u (|lo| + e) + 2^-1075 <= u (2^11 + 2) bound +
// 2^-1075 < 2^-41 bound, as |lo| <= u |hi| <= 2^11 bound: less than e - bound.
[[gnu::always_inline]] inline bool RoundsTo(double hi, double lo, double bound) {
  const double e = bound * (1 + 0x1p-30);
  const double a = std::fabs(hi);
  return (a >= 0x1p-959) & (a < 0x1p999) & (hi + (lo - e) == hi) & (hi + (lo + e) == hi);
}

// R53(R64(hi + lo)) for an exact pair from TwoSum or TwoProduct (hi the value rounded once
// to double, so |lo| <= ulp(hi) / 2): true with r = hi where that is the stored double,
// false where lo != 0 and |hi| lies outside [2^-959, 2^999) or the stored double is a
// neighbour of hi (a tie at 53 bits that goes to the even neighbour: rare). With E the
// exponent of hi, the value lies in hi's binade, whose 64-bit grid is g = ulp(hi) / 2^11,
// and R64 rounds lo to the nearest multiple of g, ties to the even multiple (hi is an even
// one); adding and subtracting C = 1.5 2^(E-11), whose ulp is g and which is itself an
// even multiple of g, does exactly that, and hi + lo' has at most 64 bits, so that its
// rounding to double is the double sum. Where |hi| is a power of two and lo points toward
// zero the value lies in the binade below, with the grid g / 2; but there |lo| <= ulp(hi) / 4,
// so both the stored double and the double sum of the coarser rounding are hi (a tie there
// goes to hi, which is even). A zero lo leaves hi, signed zeros included.
[[gnu::always_inline]] inline bool ExactPairStored(const TDoublePair& x, double& r) {
  const std::uint64_t e = (std::bit_cast<std::uint64_t>(x.hi) >> 52) & 0x7ff;
  const double c = std::bit_cast<double>(((e - 11) << 52) | (std::uint64_t{1} << 51));
  r = x.hi;
  return (x.lo == 0) || ((e - 64 < 1958) && x.hi + ((x.lo + c) - c) == x.hi);
}
