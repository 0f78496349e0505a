#include "render/inverse.h"

#include "app/modes.h"
#include "render/fma_walks.h"
#include "render/work_bitmap.h"

#include <bit>
#include <cfenv>
#include <cstdint>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// The pixels of a picture in the given colour.
Pixels LitIn(const TCanvas& picture, TColor colour) {
  Pixels p;
  for (int y = 0; y < PictureHeight; ++y)
    for (int x = 0; x < PictureWidth; ++x)
      if (picture.GetPixel(x, y) == colour) p.insert({x, y});
  return p;
}

// The state that makes the next draw leave the generator in state s.
constexpr std::uint32_t InverseMultiplier = 0xD94FA8CDu;
static_assert(InverseMultiplier * 134775813u == 1u);
void SetNextDraw(std::uint32_t s) { RandomState = (s - 1u) * InverseMultiplier; }

class InverseIteration : public WorkBitmapTest {
 protected:
  Pixels Lit(TColor colour) const { return LitIn(bitmap_.Canvas, colour); }
};

TEST(RandomReal, FirstValuesAfterStartAreExact) {
  ResetProgramState();
  EXPECT_EQ(RandomReal(), 0x1p-32);
  EXPECT_EQ(RandomReal(), 0x1.011080cp-5);   // 134775814 / 2^32
  EXPECT_EQ(RandomReal(), 0x1.b8db583ep-1);  // 3698175007 / 2^32
  EXPECT_EQ(RandomReal(), 0x1.9ee2c4ep-3);   // 870078620 / 2^32
  EXPECT_EQ(RandomState, 870078620u);
}

struct SignCase {
  int X, Y;            // window point of the parameter
  bool biased;         // BiasedRandomSign, else RandomSign
  std::uint32_t draw;  // the state of the one draw: r = draw / 2^32
  bool negated;
};

TEST(RandomSign, ThresholdsAndOneDrawEach) {
  // 2^31 is r = 0.5; 3307124818 is the least state with r >= 0.77 and 987842479 the
  // least with r >= 1 - 0.77 = 0x1.d70a3d70a3d7p-3.
  const SignCase cases[] = {
      {270, 240, false, 0x80000000u, false},  // RandomSign: r = 0.5 keeps the root
      {270, 240, false, 0x7FFFFFFFu, true},
      {250, 239, true, 3307124818u, false},  // Re c = -0.2, Im c > 0: threshold 0.77
      {250, 239, true, 3307124817u, true},
      {250, 239, true, 987842479u, true},
      {251, 239, true, 987842479u, false},  // Re c = -0.19, Im c > 0: threshold 1 - 0.77
      {251, 239, true, 987842478u, true},
      {251, 240, true, 3307124817u, true},  // Im c = 0: 0.77
      {251, 240, true, 3307124818u, false},
      {339, 355, true, 987842479u, true},   // Im c < 0: 0.77
      {339, 125, true, 987842479u, false},  // Re c = 0.69, Im c = 1.15: 1 - 0.77
      {61, 125, true, 3307124817u, true},   // Re c = -2.09: 0.77
  };
  for (const SignCase& k : cases) {
    ResetProgramState();
    SetParameterFromMouse(k.X, k.Y);
    SetNextDraw(k.draw);
    const TComplex z = {0.25, -0.5};
    TComplex r;
    if (k.biased)
      BiasedRandomSign(z, r);
    else
      RandomSign(z, r);
    EXPECT_EQ(RandomState, k.draw) << "exactly one draw";
    const TComplex expected = k.negated ? TComplex{-0.25, 0.5} : z;
    EXPECT_EQ(r, expected) << "window point " << k.X << "," << k.Y << " state " << k.draw;
  }
}

TEST(PrincipalSqrt, RootWithPositiveRealPart) {
  const std::pair<TComplex, TComplex> cases[] = {
      {{3, 4}, {2, 1}},      {{3, -4}, {2, -1}},     {{-8, -6}, {1, -3}},
      {{-8, 6}, {1, 3}},     {{0, -2}, {1, -1}},     {{4, 0.0}, {2, 0.0}},
      {{-4, 0.0}, {0.0, 2}}, {{-4, -0.0}, {0.0, 2}}, {{0.0, 0.0}, {0.0, 0.0}},
  };
  for (const auto& [w, root] : cases) {
    TComplex r;
    PrincipalSqrt(w, r);
    EXPECT_EQ(r, root) << "w = " << w;
    TComplex v = w;
    PrincipalSqrt(v, v);  // in place
    EXPECT_EQ(v, root) << "in place, w = " << w;
  }
}

TEST_F(InverseIteration, FirstStepsAfterStartAtZero) {
  StartInverseWalk();
  EXPECT_EQ(WalkPoint, (TComplex{1, 0.0}));
  EXPECT_EQ(std::make_pair(WalkOffsetX, WalkOffsetY), std::make_pair(60, 0));
  const std::pair<int, int> offsets[] = {{60, 0}, {0, 60}, {-42, 42}, {23, 55}};
  const bool negated[] = {true, true, false, true};  // r = 2^-32, 0.0314, 0.8610, 0.2026
  for (int i = 1; i <= 4; ++i) {
    StepInverseWalk(i);
    EXPECT_EQ(std::make_pair(WalkOffsetX, WalkOffsetY), offsets[i - 1]) << "step " << i;
    EXPECT_EQ(JuliaOffset(WalkPoint.Re), negated[i - 1] ? -offsets[i - 1].first : offsets[i - 1].first)
        << "step " << i;
    EXPECT_EQ(JuliaOffset(WalkPoint.Im), negated[i - 1] ? -offsets[i - 1].second : offsets[i - 1].second)
        << "step " << i;
  }
  ResetProgramState();
  DrawJuliaInverse();
  for (const auto& [x, y] :
       {std::pair{200, 116}, {80, 116}, {140, 56}, {140, 176}, {98, 74}, {182, 158}, {163, 61}, {117, 171}})
    EXPECT_EQ(Pixel(x, y), clBlue) << x << "," << y;
}

TEST_F(InverseIteration, ClearsTheBitmapAndMakesExactly6000Draws) {
  for (const auto& [X, Y] : {std::pair{270, 240}, {251, 239}, {250, 200}, {61, 355}}) {
    SetParameterFromMouse(X, Y);
    RandomState = 12345;
    for (int k = 0; k < 6000; ++k) RandomReal();
    const std::uint32_t after = RandomState;
    RandomState = 12345;
    Fill(clWhite);
    JuliaMode = jmEscape;
    DrawJuliaInverse();
    EXPECT_EQ(JuliaMode, jmInverse);
    EXPECT_EQ(RandomState, after) << "window point " << X << "," << Y;
    EXPECT_EQ(Lit(clBlack).size() + Lit(clBlue).size(), std::size_t{PictureWidth * PictureHeight});
    EXPECT_EQ(bitmap_.Canvas.Pen.Color, clBlack);
    EXPECT_EQ(bitmap_.Canvas.Brush.Color, clBlack);
  }
}

TEST_F(InverseIteration, CircleAtZero) {
  DrawJuliaInverse();
  const Pixels cloud = Lit(clBlue);
  EXPECT_GT(cloud.size(), 300u);
  for (const auto& [x, y] : cloud) EXPECT_NEAR(std::hypot(x - 140, y - 116), 60, 0.71) << x << "," << y;
  DrawCriticalOrbit();
  EXPECT_EQ(Lit(clYellow), (Pixels{{140, 116}}));
}

TEST_F(InverseIteration, SegmentAtMinusTwo) {
  SetParameterFromMouse(70, 240);
  StartInverseWalk();
  EXPECT_EQ(WalkPoint, (TComplex{2, 0.0}));
  DrawJuliaInverse();
  for (const auto& [x, y] : Lit(clBlue)) {
    EXPECT_EQ(y, 116);
    EXPECT_GE(x, 20);
    EXPECT_LE(x, 260);
  }
  DrawCriticalOrbit();
  EXPECT_EQ(Lit(clYellow), (Pixels{{140, 116}, {20, 116}, {260, 116}}));
}

TEST_F(InverseIteration, StartAtQuarterTakesTheDoubleFixedPoint) {
  SetParameterFromMouse(295, 240);
  StartInverseWalk();
  EXPECT_EQ(WalkPoint, (TComplex{0.5, 0.0}));
  DrawJuliaInverse();
  EXPECT_EQ(Pixel(170, 116), clBlue);
  EXPECT_EQ(Pixel(110, 116), clBlue);
}

TEST_F(InverseIteration, CriticalOrbitPixels) {
  SetParameterFromMouse(295, 215);  // the second point 0.25 + 0.375i: 22.5 rounds to 23
  DrawCriticalOrbit();
  EXPECT_EQ(Pixel(155, 93), clYellow);
  EXPECT_NE(Pixel(155, 94), clYellow);

  SetParameterFromMouse(339, 125);  // c itself, then a point outside the box, then |z| > 4
  Fill(clBlack);
  DrawCriticalOrbit();
  EXPECT_EQ(Lit(clYellow), (Pixels{{140, 116}, {181, 47}}));
}

// At Re c = -0.2 the walk takes the principal root, at -0.19 ComplexSqrt; they differ
// by sign where -pi < arg w <= -pi/4. The offsets are those of the root itself.
TEST_F(InverseIteration, RootRuleFollowsTheRealPartOfC) {
  for (const int Y : {125, 239, 240, 241, 355}) {
    for (const int X : {250, 251}) {
      SetParameterFromMouse(X, Y);
      const TComplex w = {-1, -1};
      ComplexAdd(Parameter, w, WalkPoint);
      StepInverseWalk(1);
      const int expected = X == 250 ? 27 : -27;  // sqrt(-1 - i) = 0.455 - 1.099i
      EXPECT_EQ(WalkOffsetX, expected) << "window point " << X << "," << Y;
      EXPECT_EQ(WalkOffsetY, -expected * 66 / 27) << "window point " << X << "," << Y;
    }
  }
}

TEST_F(InverseIteration, NoFloatingPointFaultOverTheSensitiveArea) {
  ForSensitiveArea(7, [&](int X, int Y) {
    std::feclearexcept(FE_ALL_EXCEPT);
    DrawJuliaInverse();
    DrawCriticalOrbit();
    ASSERT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0)
        << "window point " << X << "," << Y;
  });
}

// The cloud from the walk compiled for FMA and from the other, where the program holds both
// (the software type's on processors with FMA): the same pixels, the same last point and the
// same state of the generator, over the sensitive area.
TEST_F(InverseIteration, WalkWithAndWithoutFmaLightsTheSameCloud) {
  if (!FmaWalksAvailable()) GTEST_SKIP() << "this program or processor has no walk compiled for FMA";
  ForSensitiveArea(13, [&](int X, int Y) {
    std::vector<std::uint32_t> pictures[2];
    TComplex last[2];
    std::uint32_t state[2];
    for (int k = 0; k < 2; ++k) {
      ForceWalksWithoutFma(k == 1);
      RandomState = 0x2468ace1u;
      DrawJuliaInverse();
      pictures[k] = Snapshot();
      last[k] = WalkPoint;
      state[k] = RandomState;
    }
    ForceWalksWithoutFma(false);
    EXPECT_TRUE(pictures[0] == pictures[1]) << "window point " << X << "," << Y;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(last[0].Re), std::bit_cast<std::uint64_t>(last[1].Re)) << X << "," << Y;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(last[0].Im), std::bit_cast<std::uint64_t>(last[1].Im)) << X << "," << Y;
    EXPECT_EQ(state[0], state[1]) << X << "," << Y;
  });
}

class InverseMode : public ProgramTest {
 protected:
  Pixels Lit(TColor colour) const { return LitIn(WorkBitmap->Canvas, colour); }
  std::vector<std::uint32_t> Client() const {
    const TSurface& s = window->Client();
    return {s.Pixels, s.Pixels + s.Width * s.Height};
  }
};

TEST_F(InverseMode, RepaintLightsAnotherCloudAndTheSameOrbit) {
  window->Down(230, 200, mbLeft);
  window->Up(230, 200, mbLeft);
  EXPECT_EQ(JuliaMode, jmInverse);
  const Pixels cloud = Lit(clBlue), orbit = Lit(clYellow);
  EXPECT_EQ(At(500, 240), Work(140, 116));  // the pane shows the picture
  window->Paint();
  EXPECT_EQ(JuliaMode, jmInverse);
  EXPECT_NE(Lit(clBlue), cloud);
  EXPECT_EQ(Lit(clYellow), orbit);
}

TEST_F(InverseMode, SameActionsAfterAFreshStartGiveTheSamePixels) {
  auto session = [&] {
    window->Down(230, 200, mbLeft);
    window->Move(240, 190, TShiftState{} | ssLeft);
    window->Up(240, 190, mbLeft);
    window->Paint();
    window->Down(180, 260, mbRight);
    window->Up(180, 260, mbRight);
    window->Down(251, 239, mbLeft);
    window->Up(251, 239, mbLeft);
    return Client();
  };
  const auto first = session();
  TearDown();
  SetUp();
  EXPECT_TRUE(session() == first);
}

}  // namespace

namespace {

// The offsets by doubles alone agree with JuliaOffset, above all at the half-integers of
// 60 v and the doubles next to them, where the rounding of 60 v decides.
TEST(DoubleJuliaOffset, AgreesWithJuliaOffsetAtHalves) {
  int checked = 0;
  for (int k = -400; k <= 400; ++k) {
    const double centre = (k + 0.5) / 60;
    double v = centre;
    for (int s = 0; s < 4; ++s) v = std::nextafter(v, -1e9);
    for (int s = 0; s < 9; ++s, v = std::nextafter(v, 1e9)) {
      for (const double u : {v, -v, v * 0x1p-30, v * 0x1p12}) {
        ASSERT_EQ(DoubleJuliaOffset(u), JuliaOffset(u)) << std::hexfloat << u;
        ++checked;
      }
    }
  }
  for (const double u : {0.0, -0.0, 0x1p-1074, -0x1p-1074, 0.375, -0.875, 0.5 / 60, 1.5 / 60, 2.0})
    EXPECT_EQ(DoubleJuliaOffset(u), JuliaOffset(u)) << std::hexfloat << u;
  EXPECT_EQ(DoubleJuliaOffset(0.375), 23);
  EXPECT_EQ(DoubleJuliaOffset(-0.875), -53);
  EXPECT_EQ(checked, 801 * 9 * 4);
}

}  // namespace
