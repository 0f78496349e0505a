// SoftExtended's results on a table of exact cases, taken from the x87 once and written
// here in hex, so that they run where there is no x87 to compare with (aarch64,
// WebAssembly): ties and near-ties of every rounding, signed zeros, gradual underflow,
// overflow, and the faults; and the operations in constant expressions.
#include "extended/soft_extended.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr int I = FE_INVALID, Z = FE_DIVBYZERO, O = FE_OVERFLOW;

struct Bits80 {
  std::uint16_t se;
  std::uint64_t m;
};
SoftExtended Of(Bits80 b) { return SoftExtended::FromBits(b.se, b.m); }
std::string Hex(SoftExtended x) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04x:%016llx", x.SignExponent(), static_cast<unsigned long long>(x.Significand()));
  return buf;
}

// op: + - * / on a and b; s: sqrt a; d: a stored to double (the double's bits in r.m);
// a, e: RoundHalfAway, RoundHalfEven of a (the integer in r.m).
struct Case {
  char op;
  Bits80 a, b, r;
  int faults;
};
const Case Cases[] = {
    {'-', {0x3fff, 0x8000000000000001}, {0x3fff, 0x8000000000000001}, {0x0000, 0x0000000000000000}, 0},  // x - x = +0
    {'+', {0x8000, 0x0000000000000000}, {0x8000, 0x0000000000000000}, {0x8000, 0x0000000000000000}, 0},  // (-0) + (-0) = -0
    {'+', {0x0000, 0x0000000000000000}, {0x8000, 0x0000000000000000}, {0x0000, 0x0000000000000000}, 0},  // (+0) + (-0) = +0
    {'-', {0x8000, 0x0000000000000000}, {0x0000, 0x0000000000000000}, {0x8000, 0x0000000000000000}, 0},  // (-0) - (+0) = -0
    {'+', {0x3fff, 0x8000000000000000}, {0x3fbf, 0x8000000000000000}, {0x3fff, 0x8000000000000000}, 0},  // 1 + 2^-64: a tie, to even 1
    {'+', {0x3fff, 0x8000000000000001}, {0x3fbf, 0x8000000000000000}, {0x3fff, 0x8000000000000002}, 0},  // (1 + 2^-63) + 2^-64: a tie, up to even
    {'+', {0x3fff, 0x8000000000000000}, {0x3fbf, 0x8000000000000001}, {0x3fff, 0x8000000000000001}, 0},  // 1 + just above half an ulp: up
    {'-', {0x3fff, 0x8000000000000000}, {0x3fbf, 0x8000000000000001}, {0x3ffe, 0xffffffffffffffff}, 0},  // 1 - (2^-64 + tiny): just below 1
    {'-', {0x3fff, 0x8000000000000000}, {0x3ffe, 0xffffffffffffffff}, {0x3fbf, 0x8000000000000000}, 0},  // 1 - (1 - 2^-64): cancellation to 2^-64
    {'+', {0x0000, 0x7fffffffffffffff}, {0x0000, 0x0000000000000001}, {0x0001, 0x8000000000000000}, 0},  // the largest denormal + the smallest: the smallest normal
    {'-', {0x0001, 0x8000000000000000}, {0x0000, 0x0000000000000001}, {0x0000, 0x7fffffffffffffff}, 0},  // the smallest normal - the smallest denormal
    {'+', {0x7ffe, 0xffffffffffffffff}, {0x7fbe, 0x8000000000000000}, {0x7fff, 0x8000000000000000}, O},  // max + half an ulp: a tie to even, overflows
    {'+', {0x7ffe, 0xffffffffffffffff}, {0x7fbe, 0xffffffffffffffff}, {0x7fff, 0x8000000000000000}, O},  // max + just under half an ulp: max
    {'+', {0x7fff, 0x8000000000000000}, {0xffff, 0x8000000000000000}, {0xffff, 0xc000000000000000}, I},  // inf + (-inf): invalid
    {'+', {0x4000, 0xc90fdaa22168c235}, {0xbfbe, 0x8000000000000001}, {0x4000, 0xc90fdaa22168c235}, 0},  // pi minus a sticky bit
    {'*', {0x8000, 0x0000000000000000}, {0x4001, 0xa000000000000000}, {0x8000, 0x0000000000000000}, 0},  // -0 * 5 = -0
    {'*', {0x4000, 0xc000000000000000}, {0x3ffb, 0xcccccccccccccccd}, {0x3ffd, 0x999999999999999a}, 0},  // 3 * 0.1
    {'*', {0x3fff, 0xc000000000000001}, {0x3fff, 0xaaaaaaaaaaaaaaab}, {0x4000, 0x8000000000000001}, 0},  // a product with a tie below it
    {'*', {0x3fff, 0xffffffffffffffff}, {0x3fff, 0xffffffffffffffff}, {0x4000, 0xfffffffffffffffe}, 0},  // (2 - 2^-63)^2
    {'*', {0x0001, 0xc000000000000000}, {0x3ffe, 0x8000000000000000}, {0x0000, 0x6000000000000000}, 0},  // 1.5 * the smallest normal / 2: an exact denormal
    {'*', {0x0001, 0xc000000000000001}, {0x3ffe, 0x8000000000000000}, {0x0000, 0x6000000000000000}, 0},  // a denormal result with a tie, to even
    {'*', {0x0001, 0xc000000000000003}, {0x3ffe, 0x8000000000000000}, {0x0000, 0x6000000000000002}, 0},  // a denormal result with a tie, up to even
    {'*', {0x0001, 0x8000000000000000}, {0x3fbe, 0x8000000000000000}, {0x0000, 0x0000000000000000}, 0},  // the smallest normal * 2^-64: half the smallest denormal, to 0
    {'*', {0x0001, 0x8000000000000000}, {0x3fbe, 0x8000000000000001}, {0x0000, 0x0000000000000000}, 0},  // just above half the smallest denormal: up to it
    {'*', {0x7ffe, 0xffffffffffffffff}, {0x4000, 0x8000000000000000}, {0x7fff, 0x8000000000000000}, O},  // max * 2: overflow
    {'*', {0x7fff, 0x8000000000000000}, {0x0000, 0x0000000000000000}, {0xffff, 0xc000000000000000}, I},  // inf * 0: invalid
    {'*', {0x0000, 0x0000000000000001}, {0x0000, 0x0000000000000001}, {0x0000, 0x0000000000000000}, 0},  // the smallest denormal squared: +0
    {'*', {0x8000, 0x0000000000001234}, {0x7ffe, 0x8000000000000000}, {0xbfcd, 0x91a0000000000000}, 0},  // a negative denormal * 2^16383
    {'/', {0x3fff, 0x8000000000000000}, {0x4000, 0xc000000000000000}, {0x3ffd, 0xaaaaaaaaaaaaaaab}, 0},  // 1/3
    {'/', {0x4000, 0x8000000000000000}, {0x4000, 0xc000000000000000}, {0x3ffe, 0xaaaaaaaaaaaaaaab}, 0},  // 2/3
    {'/', {0x4002, 0xa000000000000000}, {0x4000, 0xc000000000000000}, {0x4000, 0xd555555555555555}, 0},  // 10/3
    {'/', {0x3fff, 0x8000000000000000}, {0x4002, 0xa000000000000000}, {0x3ffb, 0xcccccccccccccccd}, 0},  // 1/10
    {'/', {0xc001, 0xe000000000000000}, {0x4000, 0xe000000000000000}, {0xc000, 0x8000000000000000}, 0},  // -7/3.5 = -2
    {'/', {0x3fff, 0x8000000000000000}, {0x0000, 0x0000000000000000}, {0x7fff, 0x8000000000000000}, Z},  // 1/0: division by zero
    {'/', {0x8000, 0x0000000000000000}, {0x0000, 0x0000000000000000}, {0xffff, 0xc000000000000000}, I},  // -0/0: invalid
    {'/', {0x0001, 0xc000000000000001}, {0x4000, 0x8000000000000000}, {0x0000, 0x6000000000000000}, 0},  // a denormal quotient with a tie
    {'/', {0x0001, 0xa000000000000000}, {0x4000, 0xc000000000000000}, {0x0000, 0x3555555555555555}, 0},  // a denormal quotient of 1/3's bits
    {'/', {0x7ffe, 0xffffffffffffffff}, {0x3ffe, 0x8000000000000000}, {0x7fff, 0x8000000000000000}, O},  // max / 0.5: overflow
    {'/', {0x0000, 0x0000000000000001}, {0x7ffe, 0x8000000000000000}, {0x0000, 0x0000000000000000}, 0},  // the smallest denormal / 2^16383: +0
    {'/', {0x3fff, 0xfffffffffffffffe}, {0x3fff, 0xffffffffffffffff}, {0x3ffe, 0xffffffffffffffff}, 0},  // just below 1
    {'s', {0x4000, 0x8000000000000000}, {}, {0x3fff, 0xb504f333f9de6484}, 0},  // sqrt 2
    {'s', {0x4001, 0x9000000000000000}, {}, {0x4000, 0x87c3b666fb66cb63}, 0},  // sqrt 4.5
    {'s', {0x401d, 0xfffffffe00000000}, {}, {0x400e, 0xb504f33344d97150}, 0},  // sqrt (2^32 - 1)^2 = 2^32 - 1
    {'s', {0x401d, 0xfffffffe00000001}, {}, {0x400e, 0xb504f33344d97150}, 0},  // just above a square
    {'s', {0x401d, 0xfffffffdffffffff}, {}, {0x400e, 0xb504f33344d97150}, 0},  // just below a square
    {'s', {0x3fff, 0xffffffffffffffff}, {}, {0x3fff, 0xb504f333f9de6484}, 0},  // sqrt (2 - 2^-63)
    {'s', {0x7ffe, 0xffffffffffffffff}, {}, {0x5ffe, 0xffffffffffffffff}, 0},  // sqrt max
    {'s', {0x0000, 0x0000000000000001}, {}, {0x1fe0, 0xb504f333f9de6484}, 0},  // sqrt of the smallest denormal: 2^-8222.5
    {'s', {0x0000, 0x7fffffffffffffff}, {}, {0x1fff, 0xffffffffffffffff}, 0},  // sqrt of the largest denormal
    {'s', {0x8000, 0x0000000000000000}, {}, {0x8000, 0x0000000000000000}, 0},  // sqrt -0 = -0
    {'s', {0xbfff, 0x8000000000000000}, {}, {0xffff, 0xc000000000000000}, I},  // sqrt -1: invalid
    {'s', {0x7fff, 0x8000000000000000}, {}, {0x7fff, 0x8000000000000000}, 0},  // sqrt inf
    {'d', {0x3fff, 0x8000000000000400}, {}, {0x0000, 0x3ff0000000000000}, 0},  // 1 + 2^-53: a tie to even 1
    {'d', {0x3fff, 0x8000000000000c00}, {}, {0x0000, 0x3ff0000000000002}, 0},  // 1 + 3 * 2^-53: a tie up to even
    {'d', {0x3fff, 0x8000000000000401}, {}, {0x0000, 0x3ff0000000000001}, 0},  // just above a tie: up
    {'d', {0x3fff, 0x80000000000003ff}, {}, {0x0000, 0x3ff0000000000000}, 0},  // just below a tie: down
    {'d', {0xbffb, 0xcccccccccccccccd}, {}, {0x0000, 0xbfb999999999999a}, 0},  // -0.1 in extended to the double -0.1
    {'d', {0x3c01, 0x8000000000000000}, {}, {0x0000, 0x0010000000000000}, 0},  // 2^-1022: the smallest normal double
    {'d', {0x3c00, 0xffffffffffffffff}, {}, {0x0000, 0x0010000000000000}, 0},  // just below it: rounds up to it
    {'d', {0x3bcd, 0x8000000000000000}, {}, {0x0000, 0x0000000000000001}, 0},  // 2^-1074: the smallest subnormal
    {'d', {0x3bcc, 0x8000000000000000}, {}, {0x0000, 0x0000000000000000}, 0},  // 2^-1075: a tie, to 0
    {'d', {0x3bcc, 0x8000000000000001}, {}, {0x0000, 0x0000000000000001}, 0},  // just above 2^-1075: the smallest subnormal
    {'d', {0x3bfe, 0xc000000000000000}, {}, {0x0000, 0x0003000000000000}, 0},  // a subnormal tie up to even
    {'d', {0x43fe, 0xfffffffffffff7ff}, {}, {0x0000, 0x7fefffffffffffff}, 0},  // just below the overflow threshold: the largest double
    {'d', {0x43fe, 0xfffffffffffffc00}, {}, {0x0000, 0x7ff0000000000000}, O},  // the largest double + half an ulp: overflow
    {'d', {0x8000, 0x0000000000012345}, {}, {0x0000, 0x8000000000000000}, 0},  // a negative extended denormal: -0
    {'a', {0x4003, 0xb400000000000000}, {}, {0x0000, 0x0000000000000017}, 0},  // 22.5 away: 23
    {'a', {0xc003, 0xb400000000000000}, {}, {0x0000, 0xffffffffffffffe9}, 0},  // -22.5 away: -23
    {'e', {0x4003, 0xb400000000000000}, {}, {0x0000, 0x0000000000000016}, 0},  // 22.5 to even: 22
    {'e', {0x4003, 0xbc00000000000000}, {}, {0x0000, 0x0000000000000018}, 0},  // 23.5 to even: 24
    {'e', {0x3ffe, 0x8000000000000000}, {}, {0x0000, 0x0000000000000000}, 0},  // 0.5 to even: 0
    {'a', {0x3ffe, 0x8000000000000000}, {}, {0x0000, 0x0000000000000001}, 0},  // 0.5 away: 1
    {'e', {0xbffe, 0xffffffffffffffff}, {}, {0x0000, 0xffffffffffffffff}, 0},  // just above -1 to even: -1
    {'a', {0x3ffd, 0xffffffffffffffff}, {}, {0x0000, 0x0000000000000000}, 0},  // just below 0.5 away: 0
    {'e', {0x403c, 0xffffffffffffffff}, {}, {0x0000, 0x4000000000000000}, 0},  // 2^62 - 1/4 to even: 2^62
    {'a', {0xc03e, 0x8000000000000000}, {}, {0x0000, 0x8000000000000000}, 0},  // -2^63: fits
    {'a', {0x403e, 0x8000000000000000}, {}, {0x0000, 0x8000000000000000}, I},  // 2^63: invalid
};

TEST(SoftExtendedCases, EachOperationGivesTheX87Result) {
  for (const Case& c : Cases) {
    const SoftExtended a = Of(c.a), b = Of(c.b);
    ClearExtendedFaults();
    std::string got;
    switch (c.op) {
      case '+': got = Hex(a + b); break;
      case '-': got = Hex(a - b); break;
      case '*': got = Hex(a * b); break;
      case '/': got = Hex(a / b); break;
      case 's': got = Hex(ExtendedSqrt(a)); break;
      case 'd': got = Hex(SoftExtended::FromBits(0, std::bit_cast<std::uint64_t>(static_cast<double>(a)))); break;
      case 'a': got = Hex(SoftExtended::FromBits(0, static_cast<std::uint64_t>(RoundHalfAway(a)))); break;
      default: got = Hex(SoftExtended::FromBits(0, static_cast<std::uint64_t>(RoundHalfEven(a)))); break;
    }
    const int faults = ExtendedFaults();
    EXPECT_EQ(got, Hex(Of(c.r))) << c.op << " " << Hex(a) << " " << Hex(b);
    EXPECT_EQ(faults, c.faults) << c.op << " " << Hex(a) << " " << Hex(b);
  }
}

TEST(SoftExtendedCases, FaultsAreStickyUntilCleared) {
  ClearExtendedFaults();
  const SoftExtended big = SoftExtended::FromBits(0x7ffe, ~std::uint64_t{0});
  SoftExtended x = big * 2;
  EXPECT_EQ(ExtendedFaults(), O);
  x = SoftExtended(1) / 0;
  x = SoftExtended(3) + 4;
  EXPECT_EQ(ExtendedFaults(), O | Z);
  EXPECT_TRUE(x == 7);
  ClearExtendedFaults();
  EXPECT_EQ(ExtendedFaults(), 0);
}

// Loads: exact, double subnormals become normal extended values, zeros keep their sign.
TEST(SoftExtendedCases, LoadsAreExact) {
  const struct {
    SoftExtended value;
    Bits80 bits;
  } loads[] = {
      {SoftExtended(0), {0, 0}},
      {SoftExtended(-0.0), {0x8000, 0}},
      {SoftExtended(1), {0x3fff, 0x8000000000000000}},
      {SoftExtended(-3), {0xc000, 0xc000000000000000}},
      {SoftExtended(0.1), {0x3ffb, 0xccccccccccccd000}},
      {SoftExtended(-0x1p-1074), {0xbbcd, 0x8000000000000000}},
      {SoftExtended(0x0.8000000000001p-1022), {0x3c00, 0x8000000000001000}},
      {SoftExtended(0x1.fffffffffffffp1023), {0x43fe, 0xfffffffffffff800}},
      {SoftExtended(-9223372036854775807LL - 1), {0xc03e, 0x8000000000000000}},
      {SoftExtended(18446744073709551615ULL), {0x403e, 0xffffffffffffffff}},
      {SoftExtended(0x7fffffff), {0x401d, 0xfffffffe00000000}},
  };
  for (const auto& l : loads) EXPECT_EQ(Hex(l.value), Hex(Of(l.bits)));
}

TEST(SoftExtendedCases, ComparisonsAsTheX87) {
  const SoftExtended zero = SoftExtended(0.0), minusZero = SoftExtended(-0.0);
  const SoftExtended nan = SoftExtended::FromBits(0x7fff, 0xc000000000000000);
  const SoftExtended tiny = SoftExtended::FromBits(0, 1), one = 1, minusOne = -1;
  EXPECT_TRUE(zero == minusZero && zero <= minusZero && zero >= minusZero);
  EXPECT_FALSE(zero < minusZero || minusZero < zero || zero != minusZero);
  EXPECT_TRUE(minusOne < minusZero && minusZero < tiny && tiny < one && -tiny < zero);
  EXPECT_TRUE(one > tiny && one >= one && one <= one && !(one < one));
  EXPECT_FALSE(nan == nan || nan < one || nan > one || nan <= nan || nan >= one);
  EXPECT_TRUE(nan != nan);
  EXPECT_TRUE(SoftExtended::FromBits(0x7fff, 0x8000000000000000) > SoftExtended::FromBits(0x7ffe, ~std::uint64_t{0}));
}

TEST(SoftExtendedCases, PowersOfTwoAndTheHelpers) {
  const SoftExtended x = SoftExtended(3) / 10;
  EXPECT_EQ(Hex(ExtendedLdexp(x, 100)), "4061:999999999999999a");
  EXPECT_EQ(Hex(ExtendedLdexp(x, -16381)), "0000:4ccccccccccccccd");  // an exact denormal
  EXPECT_EQ(Hex(ExtendedLdexp(x, -16390)), "0000:0026666666666666");  // a rounded one
  EXPECT_EQ(Hex(ExtendedLdexp(x, 20000)), "7fff:8000000000000000");
  EXPECT_EQ(Hex(ExtendedAbs(-x)), Hex(x));
  EXPECT_TRUE(ExtendedSignBit(SoftExtended(-0.0)) && !ExtendedSignBit(x));
  EXPECT_TRUE(ExtendedIsFinite(x) && !ExtendedIsFinite(SoftExtended(1) / 0));
  EXPECT_TRUE(ExtendedIsNaN(SoftExtended(0) / 0) && !ExtendedIsNaN(x));
  ClearExtendedFaults();
}

// The operations in constant expressions give the same bits as at run time.
constexpr SoftExtended Tenth = ExtendedConstant(0xc.ccccccccccccccdp-7L);
constexpr SoftExtended TwoPi = ExtendedConstant(0xc.90fdaa22168c235p-1L);
constexpr SoftExtended Tiny = ExtendedConstant(0x1p-16445L);
constexpr bool Is(SoftExtended x, std::uint16_t se, std::uint64_t m) { return x.SignExponent() == se && x.Significand() == m; }
static_assert(Is(Tenth, 0x3ffb, 0xcccccccccccccccd));
static_assert(Is(TwoPi, 0x4001, 0xc90fdaa22168c235));
static_assert(Is(ExtendedConstant(-0xb.333333333333333p-4L), 0xbffe, 0xb333333333333333));
static_assert(Is(Tiny, 0, 1));
// Extended constants read from their text (ExtendedConstant where long double is double):
// leading and trailing zeros, the point anywhere, signs and spaces, subnormal and largest;
// anything but a hexadecimal literal is taken by its value.
static_assert(Is(ExtendedConstantFromText("0xb.333333333333333p-4L", 0), 0x3ffe, 0xb333333333333333));
static_assert(Is(ExtendedConstantFromText("-0xc.ccccccccccccccdp-6L", 0), 0xbffc, 0xcccccccccccccccd));
static_assert(Is(ExtendedConstantFromText("- 0x1p0L", 0), 0xbfff, 0x8000000000000000));
static_assert(Is(ExtendedConstantFromText("0x00b.17217f7d1cf79ac000p-4L", 0), 0x3ffe, 0xb17217f7d1cf79ac));
static_assert(Is(ExtendedConstantFromText("0x8000000000000000p-63L", 0), 0x3fff, 0x8000000000000000));
static_assert(Is(ExtendedConstantFromText("0x.8p+1", 0), 0x3fff, 0x8000000000000000));
static_assert(Is(ExtendedConstantFromText("0x1.00000001p32L", 0), 0x401f, 0x8000000080000000));
static_assert(Is(ExtendedConstantFromText("0x1p-16445L", 0), 0, 1));
static_assert(Is(ExtendedConstantFromText("0xffffffffffffffffp16320L", 0), 0x7ffe, 0xffffffffffffffff));
static_assert(Is(ExtendedConstantFromText("0x0p+0L", 0), 0, 0));
static_assert(Is(ExtendedConstantFromText("v", 0.5L), 0x3ffe, 0x8000000000000000));
static_assert(Is(SoftExtended(3) * Tenth, 0x3ffd, 0x999999999999999a));
static_assert(Is(SoftExtended(1) / 3, 0x3ffd, 0xaaaaaaaaaaaaaaab));
static_assert(Is(SoftExtended(1) - Tenth, 0x3ffe, 0xe666666666666666));
static_assert(Is(ExtendedSqrt(SoftExtended(2)), 0x3fff, 0xb504f333f9de6484));
static_assert(static_cast<double>(Tenth) == 0.1 && RoundHalfAway(SoftExtended(22.5)) == 23);
static_assert(Tenth < TwoPi && -TwoPi < Tenth && SoftExtended(0.0) == SoftExtended(-0.0));

TEST(SoftExtendedCases, ConstantsAtRunTimeAreTheSame) {
#if LDBL_MANT_DIG >= 64  // elsewhere (32-bit ARM) a long double variable holds only a double
  volatile long double v = 0xc.ccccccccccccccdp-7L;
  EXPECT_EQ(Hex(ExtendedConstant(v)), Hex(Tenth));
#endif
  const SoftExtended three = 3;
  EXPECT_EQ(Hex(three * Tenth), "3ffd:999999999999999a");
  EXPECT_EQ(Hex(ExtendedSqrt(SoftExtended(2))), "3fff:b504f333f9de6484");
}

}  // namespace
