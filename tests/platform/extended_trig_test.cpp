// Sine and cosine of extended values, as the rays use them, on every build: next to the
// multiples of pi/2 that double angles reach, the small result is the distance to the
// multiple, exact to the last bit (the x87's own FSIN keeps a dozen bits of it there).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The library's result, not the compiler's: a constant argument would be folded at
// compile time, correctly rounded.
long double Sin(long double x) {
  volatile long double v = x;
  return sinl(v);
}
long double Cos(long double x) {
  volatile long double v = x;
  return cosl(v);
}

// Both of one argument, which the compiler turns into one call of sincosl, as in the rays.
void SinCos(long double x, long double& s, long double& c) {
  volatile long double v = x;
  const long double y = v;
  s = sinl(y);
  c = cosl(y);
}

std::string Hex(long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%La", v);
  return buf;
}

TEST(ExtendedTrig, NearMultiplesOfHalfPiTheSmallPartIsTheDistanceToTheMultiple) {
  struct Case {
    long double x;  // k pi/2 formed in doubles: the double nearest pi times k/2
    long double sin, cos;
  };
  const Case cases[] = {
      {0xc90fdaa22168c000p-63L, 0x8000000000000000p-63L, 0x8d313198a2e03707p-117L},    // pi/2
      {0xc90fdaa22168c000p-62L, 0x8d313198a2e03707p-116L, -0x8000000000000000p-63L},   // pi
      {0x96cbe3f9990e9000p-61L, -0x8000000000000000p-63L, -0xd3c9ca64f450528bp-116L},  // 3 pi/2
      {0xc90fdaa22168c000p-61L, -0x8d313198a2e03707p-115L, 0x8000000000000000p-63L},   // 2 pi
      {0xfb53d14aa9c2f000p-61L, 0x8000000000000000p-63L, 0xb07d7dfecb9844c9p-115L},    // 5 pi/2
      {0x96cbe3f9990e9000p-60L, 0xd3c9ca64f450528bp-115L, -0x8000000000000000p-63L},   // 3 pi
      {0xafeddf4ddd3ba800p-60L, -0x8000000000000000p-63L, -0xf71616cb1d08604dp-115L},  // 7 pi/2
      {0xc90fdaa22168c000p-60L, -0x8d313198a2e03707p-114L, 0x8000000000000000p-63L},   // 4 pi
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sin(c.x), c.sin) << Hex(c.x) << ": " << Hex(Sin(c.x));
    EXPECT_EQ(Cos(c.x), c.cos) << Hex(c.x) << ": " << Hex(Cos(c.x));
    EXPECT_EQ(Sin(-c.x), -c.sin) << Hex(c.x);
    EXPECT_EQ(Cos(-c.x), c.cos) << Hex(c.x);
    long double s, co;
    SinCos(c.x, s, co);
    EXPECT_EQ(s, c.sin) << Hex(c.x);
    EXPECT_EQ(co, c.cos) << Hex(c.x);
  }
}

TEST(ExtendedTrig, PythagorasHoldsToTheLastBitsOverTheAnglesOfTheRays) {
  // Angles k/1024 of a turn and a little beyond, where the argument reduction changes quadrant.
  for (int k = -1100; k <= 1100; ++k) {
    const long double a = static_cast<double>(k * 6.283185307179586477L / 1024);
    const long double s = Sin(a), c = Cos(a);
    long double s2, c2;
    SinCos(a, s2, c2);
    EXPECT_EQ(s2, s) << Hex(a);
    EXPECT_EQ(c2, c) << Hex(a);
    EXPECT_LE(std::fabs(s * s + c * c - 1), 0x1p-62L) << Hex(a);
    EXPECT_LE(std::fabs(s), 1.0L);
    EXPECT_EQ(Sin(-a), -s) << Hex(a);
    EXPECT_EQ(Cos(-a), c) << Hex(a);
  }
}

TEST(ExtendedTrig, SmallArgumentsAndTheEdgesOfTheDomain) {
  EXPECT_EQ(Sin(0x1p-40L), 0x1p-40L);
  EXPECT_EQ(Cos(0x1p-40L), 1.0L);
  EXPECT_TRUE(std::signbit(Sin(-0.0L)));
  EXPECT_TRUE(std::isnan(Sin(INFINITY)));
  EXPECT_TRUE(std::isnan(Cos(-INFINITY)));
  const long double big = 0x1p40L;  // beyond the exact reduction: still a sine
  EXPECT_LE(std::fabs(Sin(big) * Sin(big) + Cos(big) * Cos(big) - 1), 0x1p-60L);
}

}  // namespace
