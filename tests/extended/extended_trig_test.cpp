// Sine and cosine of extended values, as the rays use them, on every build: our own,
// correctly rounded (extended/extended_trig.cpp), the same algorithm on the x87's long
// double and on the soft type. Where long double is the x87 format, sinl, cosl and sincosl
// are ours too (put in place of the C library's by the linker), and each test also runs
// through those names, as the program calls them on the x87 builds: a build that lost the
// replacement fails here (the Linux C library misses the nearest value for one of the rays'
// cosines). On the soft build the soft functions meet the same pinned values, and on
// x86-64 they are compared with the long double ones bit for bit.
#include "extended/extended.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// An exact extended constant from a hex literal of at most 64 significant bits (where long
// double is narrower, read from the literal's text: see ExtendedConstant).
#if LDBL_MANT_DIG >= 64
constexpr Extended E(long double v) { return ExtendedConstant(v); }
#else
#define E(v) ExtendedConstant(v)
#endif

// Any extended value exactly as a sum of two doubles (the 64-bit significand less its
// leading 53 bits fits in the second).
std::string Hex(Extended v) {
  const double hi = static_cast<double>(v);
  const double lo = hi - hi == 0 ? static_cast<double>(v - static_cast<Extended>(hi)) : 0.0;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%a%+a", hi, lo);
  return buf;
}

bool IsNan(Extended v) { return !(v == v); }
bool SignBit(Extended v) { return std::signbit(static_cast<double>(v)); }
bool AtMost(Extended v, Extended bound) { return v <= bound && -v <= bound; }  // |v| <= bound

#if LDBL_MANT_DIG == 64
// The library's result, not the compiler's: a constant argument would be folded at
// compile time.
long double LibrarySinL(long double x) {
  volatile long double v = x;
  return sinl(v);
}
long double LibraryCosL(long double x) {
  volatile long double v = x;
  return cosl(v);
}
// Both of one argument, which the compiler turns into one call of sincosl, as in the rays.
void LibrarySinCosL(long double x, long double& s, long double& c) {
  volatile long double v = x;
  const long double y = v;
  s = sinl(y);
  c = cosl(y);
}
std::string HexLong(long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%La", v);
  return buf;
}
#endif

#if !ORBIVANE_EXTENDED_IS_SOFT
Extended LibrarySin(Extended x) { return LibrarySinL(x); }
Extended LibraryCos(Extended x) { return LibraryCosL(x); }
void LibrarySinCos(Extended x, Extended& s, Extended& c) { LibrarySinCosL(x, s, c); }
#elif LDBL_MANT_DIG == 64
// The soft build on x86-64: the library names take the x87's long double, converted exactly.
long double ToLongDouble(Extended x) { return x.ToLongDouble(); }
Extended FromLongDouble(long double v) { return SoftExtended::FromLongDouble(v); }
Extended LibrarySin(Extended x) { return FromLongDouble(LibrarySinL(ToLongDouble(x))); }
Extended LibraryCos(Extended x) { return FromLongDouble(LibraryCosL(ToLongDouble(x))); }
void LibrarySinCos(Extended x, Extended& s, Extended& c) {
  long double ls, lc;
  LibrarySinCosL(ToLongDouble(x), ls, lc);
  s = FromLongDouble(ls);
  c = FromLongDouble(lc);
}
#endif

struct Implementation {
  const char* name;
  Extended (*sin)(Extended);
  Extended (*cos)(Extended);
  void (*sinCos)(Extended, Extended&, Extended&);
};
const Implementation Implementations[] = {
#if LDBL_MANT_DIG == 64
    {"sinl, cosl, sincosl", LibrarySin, LibraryCos, LibrarySinCos},
#endif
    {"ExtendedSin, ExtendedCos, ExtendedSinCos", ExtendedSin, ExtendedCos, ExtendedSinCos},
};

struct Case {
  Extended x, sin, cos;
};

// sin, cos and sincos of each x, and of -x, give the pinned bits.
void ExpectPinned(const Implementation& f, const Case& pinned) {
  const Extended x = pinned.x, sin = pinned.sin, cos = pinned.cos;
  EXPECT_EQ(f.sin(x), sin) << Hex(x) << ": " << Hex(f.sin(x));
  EXPECT_EQ(f.cos(x), cos) << Hex(x) << ": " << Hex(f.cos(x));
  EXPECT_EQ(f.sin(-x), -sin) << Hex(x);
  EXPECT_EQ(f.cos(-x), cos) << Hex(x);
  Extended s, co;
  f.sinCos(x, s, co);
  EXPECT_EQ(s, sin) << Hex(x);
  EXPECT_EQ(co, cos) << Hex(x);
}

// Next to the multiples of pi/2 that double angles reach, the small result is the distance
// to the multiple, exact to the last bit (the x87's own FSIN keeps a dozen bits of it).
TEST(ExtendedTrig, NearMultiplesOfHalfPiTheSmallPartIsTheDistanceToTheMultiple) {
  const Case cases[] = {
      // k pi/2 formed in doubles: the double nearest pi times k/2
      {E(0xc90fdaa22168c000p-63L), E(0x8000000000000000p-63L), E(0x8d313198a2e03707p-117L)},    // pi/2
      {E(0xc90fdaa22168c000p-62L), E(0x8d313198a2e03707p-116L), E(-0x8000000000000000p-63L)},   // pi
      {E(0x96cbe3f9990e9000p-61L), E(-0x8000000000000000p-63L), E(-0xd3c9ca64f450528bp-116L)},  // 3 pi/2
      {E(0xc90fdaa22168c000p-61L), E(-0x8d313198a2e03707p-115L), E(0x8000000000000000p-63L)},   // 2 pi
      {E(0xfb53d14aa9c2f000p-61L), E(0x8000000000000000p-63L), E(0xb07d7dfecb9844c9p-115L)},    // 5 pi/2
      {E(0x96cbe3f9990e9000p-60L), E(0xd3c9ca64f450528bp-115L), E(-0x8000000000000000p-63L)},   // 3 pi
      {E(0xafeddf4ddd3ba800p-60L), E(-0x8000000000000000p-63L), E(-0xf71616cb1d08604dp-115L)},  // 7 pi/2
      {E(0xc90fdaa22168c000p-60L), E(-0x8d313198a2e03707p-114L), E(0x8000000000000000p-63L)},   // 4 pi
  };
  for (const Implementation& f : Implementations) {
    SCOPED_TRACE(f.name);
    for (const Case& c : cases) ExpectPinned(f, c);
  }
}

TEST(ExtendedTrig, PythagorasHoldsToTheLastBitsOverTheAnglesOfTheRays) {
  const Extended twoPi = E(0xc.90fdaa22168c235p-1L);
  for (const Implementation& f : Implementations) {
    SCOPED_TRACE(f.name);
    // Angles k/1024 of a turn and a little beyond, where the reduction changes quadrant.
    for (int k = -1100; k <= 1100; ++k) {
      const Extended a = static_cast<double>(Extended(k) * twoPi / Extended(1024));
      const Extended s = f.sin(a), c = f.cos(a);
      Extended s2, c2;
      f.sinCos(a, s2, c2);
      EXPECT_EQ(s2, s) << Hex(a);
      EXPECT_EQ(c2, c) << Hex(a);
      EXPECT_TRUE(AtMost(s * s + c * c - Extended(1), E(0x1p-62L))) << Hex(a);
      EXPECT_TRUE(AtMost(s, Extended(1)));
      EXPECT_EQ(f.sin(-a), -s) << Hex(a);
      EXPECT_EQ(f.cos(-a), c) << Hex(a);
    }
  }
}

TEST(ExtendedTrig, SmallArgumentsAndTheEdgesOfTheDomain) {
  const Extended infinity = static_cast<double>(INFINITY), nan = static_cast<double>(NAN);
  for (const Implementation& f : Implementations) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.sin(E(0x1p-40L)), E(0x1p-40L));
    EXPECT_EQ(f.cos(E(0x1p-40L)), Extended(1));
    EXPECT_EQ(f.sin(E(0x1p-16445L)), E(0x1p-16445L));  // the smallest subnormal
    EXPECT_EQ(f.sin(Extended(0)), Extended(0));
    EXPECT_TRUE(SignBit(f.sin(-Extended(0.0))));
    EXPECT_EQ(f.cos(-Extended(0.0)), Extended(1));
    EXPECT_TRUE(IsNan(f.sin(infinity)));
    EXPECT_TRUE(IsNan(f.cos(-infinity)));
    EXPECT_TRUE(IsNan(f.sin(nan)));
    Extended s, c;
    f.sinCos(infinity, s, c);
    EXPECT_TRUE(IsNan(s) && IsNan(c));
  }
}

// Beyond the arguments the rays use, up to the largest extended value, and where the
// Linux C library's result is not the nearest one: the correctly rounded values
// (computed to 400 bits and more; none lies within 2^-30 units of a midpoint).
TEST(ExtendedTrig, LargeAndHardArgumentsGiveTheCorrectlyRoundedValue) {
  const Case cases[] = {
      {E(0x8000000000000000p-23L), E(-0xcfb89138b6aec68ep-65L), E(-0xe9fc2bbd9d5441d9p-64L)},   // 2^40
      {E(0x878678326eac9000p10L), E(-0xda29d5bb5f9cb87dp-64L), E(0x85f167780e479c9ap-64L)},     // 1e22
      {E(0x8000000000000000p37L), E(-0xdf476cbd60fac5f5p-64L), E(0xfa759ffb371b6697p-65L)},     // 2^100
      {E(0xffffffffffffffffp16320L), E(0xfdfd9d4b6d0e5f7cp-64L), E(-0x800bbd0061d4f543p-66L)},  // largest
      {E(0xc03ab93b0558d251p7471L), E(-0xff97635a141734aep-64L), E(-0xe7573c1a2e324a1bp-68L)},
      // The double closest to a multiple of pi/2 (6381956970095103 2^797), and the integer
      // below 2^64 closest to one (p of the best fraction p/q for pi/2): cos and sin tiny.
      {E(0xb562d931650ff800p786L), E(0x8000000000000000p-63L), E(-0x8a5739735d1177a3p-124L)},
      {E(0x92ebc57f85963e64p-2L), E(0xe07fc7fd31b3447ap-130L), E(-0x8000000000000000p-63L)},
      // Doubles in [0, 2 pi) where glibc's sinl or cosl is 0.7 to 0.9 units off.
      {E(0xc45d3fe0d6f99000p-62L), E(0x9630cc2119d2b559p-67L), E(-0xff4f88bcde1e145fp-64L)},
      {E(0x9b20d133e0e69000p-61L), E(-0xfda877c97c46cbcbp-64L), E(0x8a3160cea522b27fp-66L)},
      {E(0xc89fc65c6f325800p-61L), E(-0xe026c117adddae36p-70L), E(0xfff9ddce72536cd6p-64L)},
  };
  for (const Implementation& f : Implementations) {
    SCOPED_TRACE(f.name);
    for (const Case& c : cases) ExpectPinned(f, c);
  }
}

// The rays only ever take the cosine and sine of the 17 angles (k * 2pi) / 17, each
// passed as a double. Pinned to the bit, so that every build draws the same rays. (For
// k = 4 glibc's cosl gives ...6a0, 0.62 units below; the nearest is ...6a1.)
TEST(ExtendedTrig, TheAnglesOfTheRaysGiveTheSameBitsOnEveryBuild) {
  struct RayCase {
    double angle;
    Extended cos, sin;
  };
  const RayCase cases[] = {
      {0x0p+0, E(0x8p-3L), E(0x0p+0L)},
      {0x1.7a78322220c53p-2, E(0xe.eb68001b84c878ep-4L), E(0xb.8f4aaec73e6e35dp-5L)},
      {0x1.7a78322220c53p-1, E(0xb.d2fb03aea44225ap-4L), E(0xa.c775154eb6d17d3p-4L)},
      {0x1.1bda25999893ep+0, E(0xe.437d159441e7301p-5L), E(0xe.5296be4f3205472p-4L)},
      {0x1.7a78322220c53p+0, E(0xb.cf73192cdbaf6a1p-7L), E(0xf.ee86f5ab25913c8p-4L)},
      {0x1.d9163eaaa8f68p+0, E(-0x8.c1d8e30f86808adp-5L), E(0xf.63a3491e1a4f935p-4L)},
      {0x1.1bda25999893ep+1, E(-0x9.a464376af8dcedcp-4L), E(0xc.c4adb64d02fb6b3p-4L)},
      {0x1.4b292bdddcac9p+1, E(-0xd.9a7d488751dd08ep-4L), E(0x8.6c4421b1eebf534p-4L)},
      {0x1.7a78322220c53p+1, E(-0xf.ba42003fd7797p-4L), E(0xb.c28d566b635a7f6p-6L)},
      {0x1.a9c7386664dddp+1, E(-0xf.ba42003fd779a3fp-4L), E(-0xb.c28d566b6356291p-6L)},
      {0x1.d9163eaaa8f68p+1, E(-0xd.9a7d488751dc9p-4L), E(-0x8.6c4421b1eec0168p-4L)},
      {0x1.0432a27776879p+2, E(-0x9.a464376af8ddcf1p-4L), E(-0xc.c4adb64d02fac1p-4L)},
      {0x1.1bda25999893ep+2, E(-0x8.c1d8e30f8682aap-5L), E(-0xf.63a3491e1a4f461p-4L)},
      {0x1.3381a8bbbaa04p+2, E(0xb.cf73192cdbbe866p-7L), E(-0xf.ee86f5ab25910fbp-4L)},
      {0x1.4b292bdddcac9p+2, E(0xe.437d159441e8cb2p-5L), E(-0xe.5296be4f3204e0cp-4L)},
      {0x1.62d0aefffeb8ep+2, E(0xb.d2fb03aea4426a1p-4L), E(-0xa.c775154eb6d1321p-4L)},
      {0x1.7a78322220c53p+2, E(0xe.eb68001b84c8584p-4L), E(-0xb.8f4aaec73e6ede6p-5L)},
  };
  const Extended twoPi = E(0xc.90fdaa22168c235p-1L);
  for (const Implementation& f : Implementations) {
    SCOPED_TRACE(f.name);
    for (int k = 0; k < 17; ++k) {
      const double angle = static_cast<double>((Extended(k) * twoPi) / Extended(17));
      ASSERT_EQ(angle, cases[k].angle) << k;
      Extended s, c;
      f.sinCos(angle, s, c);
      EXPECT_EQ(c, cases[k].cos) << k;
      EXPECT_EQ(s, cases[k].sin) << k;
      EXPECT_EQ(f.cos(angle), cases[k].cos) << k;
      EXPECT_EQ(f.sin(angle), cases[k].sin) << k;
    }
  }
}

#if ORBIVANE_EXTENDED_IS_SOFT && LDBL_MANT_DIG == 64
// The soft functions are the long double ones on another type: the same bits for
// arguments over every quadrant and every exponent, from the rays' doubles to the
// largest extended values (random significands, a fixed seed). 30000 of them, or
// ORBIVANE_DIFFTEST_SCALE times as many.
TEST(ExtendedTrig, TheSoftTypeGivesTheBitsOfTheLongDoubleFunctions) {
  std::mt19937_64 random(17);
  const char* scale = std::getenv("ORBIVANE_DIFFTEST_SCALE");
  const int count = 30000 * std::max(1, scale ? std::atoi(scale) : 1);
  int compared = 0;
  for (int i = 0; i < count; ++i) {
    long double x;
    if (i % 3 == 0) {
      x = std::uniform_real_distribution<double>(-8 * M_PI, 8 * M_PI)(random);
    } else {
      const std::uint64_t m = random() | 0x8000000000000000u;
      const int e = static_cast<int>(random() % (i % 3 == 1 ? 80 : 32000)) - (i % 3 == 1 ? 40 : 16000);
      x = std::ldexp(static_cast<long double>(m), e - 63);
      if (random() & 1) x = -x;
    }
    long double ls, lc;
    LibrarySinCosL(x, ls, lc);
    Extended s, c;
    ExtendedSinCos(FromLongDouble(x), s, c);
    ASSERT_EQ(ToLongDouble(s), ls) << HexLong(x);
    ASSERT_EQ(ToLongDouble(c), lc) << HexLong(x);
    ASSERT_EQ(ToLongDouble(ExtendedSin(FromLongDouble(x))), ls) << HexLong(x);
    ++compared;
  }
  EXPECT_EQ(compared, count);
}
#endif

#if defined(__x86_64__)
#if ORBIVANE_EXTENDED_IS_SOFT
long double LongSin(long double x) { return LibrarySinL(x); }
long double LongCos(long double x) { return LibraryCosL(x); }
void LongSinCos(long double x, long double& s, long double& c) { LibrarySinCosL(x, s, c); }
#else
long double LongSin(long double x) { return ExtendedSin(x); }
long double LongCos(long double x) { return ExtendedCos(x); }
void LongSinCos(long double x, long double& s, long double& c) { ExtendedSinCos(x, s, c); }
#endif

std::uint16_t X87ControlWord() {
  std::uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw) : : "memory");
  return cw;
}
void SetX87ControlWord(std::uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw) : "memory"); }

// All extended arithmetic of the program takes the x87 to round to 64 bits, to nearest, as
// both C runtimes start it. Our sine and cosine compute so even when a caller has set it
// to 53 bits or another rounding, and give the control word back as it was.
TEST(ExtendedTrig, TheX87ComputesToSixtyFourBitsAndTheResultsDoNotDependOnIt) {
  const std::uint16_t initial = X87ControlWord();
  EXPECT_EQ(initial & 0xf00, 0x300) << std::hex << initial;
  const long double x[] = {0x1.7a78322220c53p+0, 0x9b20d133e0e69000p-61L, 0x8000000000000000p37L, 0.5L};
  const std::uint16_t controlWords[] = {0x27f, 0xf7f};  // 53 bits, to nearest; 64 bits, toward 0
  for (const std::uint16_t cw : controlWords) {
    for (const long double a : x) {
      const long double s = LongSin(a), c = LongCos(a);
      long double s2, c2;
      SetX87ControlWord(cw);
      const long double s1 = LongSin(a);
      const std::uint16_t after = X87ControlWord();
      const long double c1 = LongCos(a);
      LongSinCos(a, s2, c2);
      SetX87ControlWord(initial);
      EXPECT_EQ(after, cw);
      EXPECT_EQ(s1, s) << HexLong(a);
      EXPECT_EQ(c1, c) << HexLong(a);
      EXPECT_EQ(s2, s) << HexLong(a);
      EXPECT_EQ(c2, c) << HexLong(a);
    }
  }
}
#endif

}  // namespace
