#include "render/escape.h"

#include "render/work_bitmap.h"

#include <algorithm>
#include <cfenv>
#include <vector>

namespace {

using EscapeTime = WorkBitmapTest;

struct PixelCase {
  TComplex c;
  int x, y;
  TColor colour;  // red byte 16 (n mod 16)
};

TEST_F(EscapeTime, KnownPixelsAndCounts) {
  const PixelCase cases[] = {
      {{0, 0}, 140, 116, 0x00},  // z0 = 0 stays: n = 128
      {{0, 0}, 200, 116, 0x00},  // z0 = 1, a fixed point
      {{0, 0}, 201, 116, 0x60},  // z0 = 61/60: n = 6
      {{0, 0}, 0, 116, 0x10},    // z0 = -7/3 escapes at the first step
      {{0, 0}, 280, 232, 0x10},  // corners
      {{0, 0}, 0, 0, 0x10},
      {{0, 0}, 200, 176, 0x20},   // z0 = 1 - i: -2i lies on the bound (no escape), then -4
      {{0, 0}, 80, 56, 0x20},     // its mirror pixel
      {{-1, 0}, 140, 116, 0x00},  // 0, -1, 0, ...
      {{-1, 0}, 170, 146, 0x30},  // z0 = 0.5 - 0.5i: n = 3
      {{-2, 1}, 140, 116, 0x20},  // R^2 = 5: -2 + i lies on the bound, then 1 - 3i
  };
  for (const PixelCase& k : cases) {
    Parameter = k.c;
    DrawJuliaEscape();
    EXPECT_EQ(Pixel(k.x, k.y), k.colour) << "c = " << k.c << " pixel " << k.x << "," << k.y;
    DrawJuliaEscapePlain();
    EXPECT_EQ(Pixel(k.x, k.y), k.colour) << "plain, c = " << k.c << " pixel " << k.x << "," << k.y;
  }
}

TEST_F(EscapeTime, SetsModeAndOverwritesEveryPixel) {
  for (auto draw : {DrawJuliaEscape, DrawJuliaEscapePlain}) {
    Fill(clYellow);  // dots and rays of an earlier picture
    JuliaMode = jmInverse;
    SetParameterFromMouse(230, 200);
    draw();
    EXPECT_EQ(JuliaMode, jmEscape);
    for (int y = 0; y < PictureHeight; ++y)
      for (int x = 0; x < PictureWidth; ++x) {
        const TColor p = Pixel(x, y);
        ASSERT_EQ(p & ~TColor{0xF0}, 0u) << "pixel " << x << "," << y << " is " << std::hex << p;
      }
  }
}

TEST_F(EscapeTime, PictureIsPointSymmetric) {
  for (const TComplex c :
       {TComplex{-0.12, 0.75}, TComplex{0.28, 0.01}, TComplex{-0.75, -0.1}, TComplex{-2.09, 1.15}}) {
    Parameter = c;
    DrawJuliaEscape();
    for (int y = 0; y < PictureHeight; ++y)
      for (int x = 0; x < PictureWidth; ++x)
        ASSERT_EQ(Pixel(x, y), Pixel(280 - x, 232 - y)) << "c = " << c << " pixel " << x << "," << y;
  }
}

// The early end of exactly periodic orbits and the lanes of the fast loop change
// nothing: over a spread of the sensitive area both loops give the same pixels, and no
// picture raises a floating-point fault. (Every parameter of the area is checked by a
// sweep outside the test suite.)
TEST_F(EscapeTime, FastLoopMatchesPlainLoopWithoutFaults) {
  int pictures = 0;
  // Every 7th column; in each, every 14th row, the columns alternating between the two
  // phases, so that every 7th row is met.
  ForSensitiveArea(7, [&](int X, int Y) {
    if ((Y - 125) % 14 != ((X - 61) / 7 % 2) * 7) return;
    Fill(clBlue);
    std::feclearexcept(FE_ALL_EXCEPT);
    DrawJuliaEscape();
    ASSERT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0)
        << "window point " << X << "," << Y;
    const auto fast = Snapshot();
    Fill(clBlue);
    DrawJuliaEscapePlain();
    ASSERT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0)
        << "window point " << X << "," << Y;
    ASSERT_TRUE(fast == Snapshot()) << "window point " << X << "," << Y << ", c = " << Parameter;
    ++pictures;
  });
  EXPECT_EQ(pictures, 20 * 17 + 20 * 16);
}

}  // namespace

namespace {

using EscapeCertified = WorkBitmapTest;

// Parameters where the double orbit and the exact one are hardest to tell apart: on and
// near the boundary of the Mandelbrot set (the parabolic 0.25, -0.75, -1.25, -1.75, the
// tip -2, the Misiurewicz point i, points of the main cardioid's and the period-2
// bulb's edges), the corners and edges of the sensitive area, and the real axis.
std::vector<TComplex> HardParameters() {
  std::vector<TComplex> cs = {{0.25, 0},     {-0.75, 0},     {-1.25, 0},     {-1.75, 0},   {-2, 0},
                              {0, 1},        {0, -1},        {-0.12, 0.75},  {-0.13, 0.65}, {-0.12, 0.65},
                              {0.28, 0.01},  {0.26, 0},      {-0.75, 0.1},   {-0.75, -0.01}, {0.38, 0.33},
                              {-0.39, 0.59}, {-0.2, 0.4},    {-0.6, -0.05},  {-1, 0},       {0, 0},
                              {-2, 1},       {-2.09, 1.15},  {-2.09, -1.15}, {0.69, 1.15},  {0.69, -1.15},
                              {-2.09, 0},    {0.69, 0},      {0, 1.15},      {0.36, 0.1},   {-1.02, 0.27},
                              {0.31, 0.25},  {-0.09, 0.75},  {0.31, 0.05},   {-1.31, 0},    {-0.16, 1.03}};
  for (int X = 61; X <= 339; X += 3) cs.push_back({(X - 270) / 100.0, 0});
  return cs;
}

TEST_F(EscapeCertified, MatchesPlainLoopAtHardParameters) {
  for (const TComplex c : HardParameters()) {
    Parameter = c;
    Fill(clBlue);
    DrawJuliaEscape();
    const auto certified = Snapshot();
    Fill(clBlue);
    DrawJuliaEscapePlain();
    ASSERT_TRUE(certified == Snapshot()) << "c = " << c;
    Fill(clBlue);
    DrawJuliaEscapeExact();
    ASSERT_TRUE(certified == Snapshot()) << "exact lanes, c = " << c;
  }
}

// The certified lanes two and four doubles to a vector (the latter where the processor has
// AVX2): each point's orbit, bound and decisions are its own whatever lane carries it, so
// both widths give the plain loop's picture and decide the same points the same way. Among
// the parameters those whose orbits run long: just outside the period-2 bulb and near
// weakly attracting cycles.
TEST_F(EscapeCertified, EveryLaneWidthGivesThePlainPicture) {
  std::vector<TComplex> cs = HardParameters();
  for (const TComplex c : {TComplex{-0.99, 0.25}, TComplex{-0.99, -0.25}, TComplex{-0.69, 0.25}, TComplex{-0.69, -0.25}})
    cs.push_back(c);
  std::vector<int> widths = {2};
  if (WideEscapeLanesAvailable()) widths.push_back(4);
  for (const TComplex c : cs) {
    Parameter = c;
    Fill(clBlue);
    DrawJuliaEscapePlain();
    const auto plain = Snapshot();
    TEscapeStatistics first{};
    for (const int width : widths) {
      ASSERT_TRUE(ForceEscapeLaneWidth(width));
      EXPECT_EQ(EscapeLaneWidth(), width);
      Fill(clBlue);
      std::feclearexcept(FE_ALL_EXCEPT);
      DrawJuliaEscape();
      EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << "width " << width << ", c = " << c;
      EXPECT_TRUE(plain == Snapshot()) << "width " << width << ", c = " << c;
      const TEscapeStatistics s = LastEscapeStatistics();
      if (width == widths.front()) first = s;
      EXPECT_EQ(s.certified, first.certified) << "width " << width << ", c = " << c;
      EXPECT_EQ(s.exact, first.exact) << "width " << width << ", c = " << c;
      EXPECT_EQ(s.trapped, first.trapped) << "width " << width << ", c = " << c;
    }
  }
  ASSERT_TRUE(ForceEscapeLaneWidth(0));
  EXPECT_EQ(EscapeLaneWidth(), WideEscapeLanesAvailable() ? 4 : 2);
  // Only 2, 4 where there are such lanes, and 0 are widths.
  EXPECT_FALSE(ForceEscapeLaneWidth(3));
  EXPECT_FALSE(ForceEscapeLaneWidth(8));
  EXPECT_EQ(ForceEscapeLaneWidth(4), WideEscapeLanesAvailable());
  ASSERT_TRUE(ForceEscapeLaneWidth(0));
}

// The exact arithmetic is needed only where the double orbit meets the bail-out circle
// within its error bound: rare, and certain where an exact orbit lies on the circle.
TEST_F(EscapeCertified, ExactFallbackIsRareAndTakenOnTheCircle) {
  struct OnCircle {
    TComplex c;
    int atLeast;  // start points whose exact orbit has |z|^2 = R^2 at a tested step
  };
  const OnCircle cases[] = {
      {{-2, 0}, 3},  // 0 -> -2 -> 2 -> 2 ..., and z0 = 2, -2
      {{0, 0}, 2},   // z0 = 1 - i, -1 - i: (+-1 - i)^2 = -+2i
      {{-2, 1}, 1},  // 0 -> -2 + i, |c|^2 = R^2 = 5
  };
  for (const OnCircle& k : cases) {
    Parameter = k.c;
    DrawJuliaEscape();
    EXPECT_GE(LastEscapeStatistics().exact, k.atLeast) << "c = " << k.c;
  }
  // At most 8 of the 117 x 281 start points, and 40 for real c in (-2, -1.4), where
  // orbits near the real axis follow its chaotic dynamics for many steps.
  int worstReal = 0, worstOther = 0;
  for (const TComplex c : HardParameters()) {
    Parameter = c;
    DrawJuliaEscape();
    const TEscapeStatistics s = LastEscapeStatistics();
    ASSERT_EQ(s.certified + s.exact, 117 * 281);
    int& worst = c.Im == 0 ? worstReal : worstOther;
    worst = std::max(worst, s.exact);
  }
  EXPECT_LE(worstReal, 40);
  EXPECT_LE(worstOther, 8);
}

// Where the parameter has an attracting cycle, a trap disc about it ends the orbits that
// enter it with the count 128: fixed points whose multiplier is near the unit circle (c =
// 0.31 + 0.25i, 0.31 + 0.05i) or small (0, -0.2 + 0.4i), cycles of period 2 (-1), 3 (the
// rabbit -0.12 + 0.75i, -0.09 + 0.75i) and 4 (-1.31, -0.16 + 1.03i), with the plain loop's
// pictures. Outside the Mandelbrot set (0.5 + 0.1i, -2.09 + 1.15i) none is found.
TEST_F(EscapeCertified, TrapDiscEndsOrbitsOfAttractingCycles) {
  struct Attracting {
    TComplex c;
    int atLeast;  // about 3/4 of the start points whose orbits run to the cap
  };
  const Attracting cases[] = {{{0.31, 0.25}, 3400},  {{0.31, 0.05}, 3400},  {{0, 0}, 4200},
                              {{-0.2, 0.4}, 3700},   {{-1, 0}, 2000},       {{-0.12, 0.75}, 1700},
                              {{-0.09, 0.75}, 1700}, {{-1.31, 0}, 660},     {{-0.16, 1.03}, 66}};
  for (const auto& [c, atLeast] : cases) {
    Parameter = c;
    Fill(clBlue);
    DrawJuliaEscape();
    EXPECT_GE(LastEscapeStatistics().trapped, atLeast) << "c = " << c;
    const auto certified = Snapshot();
    Fill(clBlue);
    DrawJuliaEscapePlain();
    EXPECT_TRUE(certified == Snapshot()) << "c = " << c;
  }
  for (const TComplex c : {TComplex{0.5, 0.1}, TComplex{-2.09, 1.15}}) {
    Parameter = c;
    DrawJuliaEscape();
    EXPECT_EQ(LastEscapeStatistics().trapped, 0) << "c = " << c;
  }
}

}  // namespace
