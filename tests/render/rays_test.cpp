#include "render/rays.h"

#include "render/work_bitmap.h"
#include "support.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr Extended Pi = ExtendedConstant(0xc.90fdaa22168c235p-2L);  // pi, nearest extended
constexpr int FaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Records what the walk reports through RayObserver.
class TRayRecorder : public TRayObserver {
 public:
  struct TPointSeen {
    double potential;
    std::int32_t steps;
    TComplex z;
  };
  struct TSegmentSeen {
    TComplex previous, z;
  };
  TRayRecorder() {
    points.reserve(200);
    segments.reserve(200);
  }
  void RayPoint(double potential, std::int32_t steps, const TComplex& z) override {
    points.push_back({potential, steps, z});
  }
  void RaySegment(const TComplex& previous, const TComplex& z) override {
    segments.push_back({previous, z});
  }
  void Clear() {
    points.clear();
    segments.clear();
  }
  std::vector<TPointSeen> points;  // points[k - 1] is ray point k
  std::vector<TSegmentSeen> segments;
};

// A cleared WorkBitmap of its own (the escape-time layer plays no part here), Parameter
// reset, and a recorder attached.
class RayTest : public WorkBitmapTest {
 protected:
  void SetUp() override {
    WorkBitmapTest::SetUp();
    ClearBitmap();
    RayObserver = &seen_;
  }
  void TearDown() override {
    RayObserver = nullptr;
    WorkBitmapTest::TearDown();
  }
  void ClearBitmap() { Fill(clBlack); }
  // Walks ray k/17 from potential 2 with Parameter = c; the recorder holds only this ray.
  void WalkRay(TComplex c, std::int32_t k) {
    Parameter = c;
    seen_.Clear();
    DrawExternalRay({k, 17}, 2.0);
  }
  bool Lit(int x, int y) const { return bitmap_.Canvas.GetPixel(x, y) == clYellow; }

  TRayRecorder seen_;
};

Extended Turn(std::int32_t k) { return 2 * Pi * k / 17; }

TEST(ComplexSqrtToward, TakesTheRootOnTheSideOfTheReference) {
  struct Case {
    TComplex a, reference, r;
  };
  const Case cases[] = {
      {{3, 4}, {1, -1}, {2, 1}},           // ComplexSqrt's root, already on that side
      {{3, 4}, {-1, 0}, {-2, -1}},         // the other root
      {{3, -4}, {1, 0}, {2, -1}},          // ComplexSqrt gives -2 + i here
      {{1, 0.0}, {-1, 1e-300}, {-1, -0.0}},  // negated, zeros included
      // Perpendicular references, the dot product exactly 0: ComplexSqrt's root unchanged.
      {{3, 4}, {-1, 2}, {2, 1}},
      {{3, 4}, {1, -2}, {2, 1}},
      {{-4, 0.0}, {1, 0}, {0.0, 2}},       // the turn of ray 0 onto the imaginary axis
      {{-4, 0.0}, {0, 0}, {0.0, 2}},
      {{-4, 0.0}, {0, -1}, {-0.0, -2}},
  };
  for (const Case& c : cases) {
    TComplex r = {7, 7};
    ComplexSqrtToward(c.a, c.reference, r);
    EXPECT_EQ(r, c.r) << "a = " << c.a << ", reference = " << c.reference;
  }
}

TEST(ComplexSqrtToward, GivesTheRootNearerToTheReferenceAndMayOverwriteItsOperands) {
  for (int i = -12; i <= 12; ++i)
    for (int j = -12; j <= 12; ++j) {
      const TComplex a = {i / 3.0, j / 5.0}, reference = {j / 7.0 + 0.1, i / 2.0 - 0.3};
      TComplex r, root;
      ComplexSqrtToward(a, reference, r);
      ComplexSqrt(a, root);
      EXPECT_TRUE((r.Re == root.Re && r.Im == root.Im) || (r.Re == -root.Re && r.Im == -root.Im));
      const double near = std::hypot(r.Re - reference.Re, r.Im - reference.Im);
      const double far = std::hypot(-r.Re - reference.Re, -r.Im - reference.Im);
      EXPECT_LE(near, far) << "a = " << a << ", reference = " << reference;

      TComplex x = a;
      ComplexSqrtToward(x, reference, x);
      EXPECT_EQ(x, r);
      TComplex y = reference;
      ComplexSqrtToward(a, y, y);
      EXPECT_EQ(y, r);
    }
}

TEST(PowerOfTwo, KnownValues) {
  struct Case {
    double x, y;
  };
  const Case cases[] = {{0, 1},         {1, 2},       {8, 256},          {-1, 0.5},
                        {10, 1024},     {0.5, 0x1.6a09e667f3bcdp+0},  // sqrt 2
                        {1023, 0x1p+1023}, {-1074, 0x1p-1074}};
  for (const Case& c : cases) EXPECT_EQ(PowerOfTwo(c.x), c.y) << c.x;
  EXPECT_NEAR(PowerOfTwo(7.464263932294459), 176.6, 0.01);
}

// No double x has PowerOfTwo(x) == 200 exactly: the two neighbours around log2 200
// straddle it. So the doubling of the start potential stops at the second of them.
TEST(PowerOfTwo, TwoHundredFallsBetweenTwoAdjacentDoubles) {
  const double below = 0x1.e934f0979a371p+2, above = 0x1.e934f0979a372p+2;
  ASSERT_EQ(std::nextafter(below, 8.0), above);
  EXPECT_EQ(PowerOfTwo(below), 0x1.8fffffffffffep+7);
  EXPECT_EQ(PowerOfTwo(above), 0x1.9000000000003p+7);
}

TEST(ComplexFromPolar, RadiusFirstThenAngle) {
  TComplex r;
  ComplexFromPolar(2, 0, r);
  EXPECT_EQ(r, (TComplex{2, 0.0}));
  ComplexFromPolar(3, 3.141592653589793, r);  // sin of the double nearest pi is 1.2246e-16
  EXPECT_EQ(r, (TComplex{-3, 0x1.a79394c9e8a0ap-52}));
  ComplexFromPolar(1, 1.5707963267948966, r);
  EXPECT_EQ(r, (TComplex{0x1.1a62633145c07p-54, 1}));
  ComplexFromPolar(0.5, 2, r);
  EXPECT_NEAR(r.Re, 0.5 * std::cos(2.0), 1e-16);
  EXPECT_NEAR(r.Im, 0.5 * std::sin(2.0), 1e-16);
}

// The walk from potential 2: 163 points whose potentials shrink by 2^-0.1, the first 20
// only guides, then 143 segments from point 20 (potential 2.0) on.
TEST_F(RayTest, EveryRayWalksTheSamePotentials) {
  WalkRay({-0.12, 0.75}, 3);
  ASSERT_EQ(seen_.points.size(), 163u);
  ASSERT_EQ(seen_.segments.size(), 143u);
  struct Known {
    int point;
    double potential;
  };
  const Known table[] = {{1, 0x1.ddb680117ab12p+2},    {2, 0x1.bdb8cdadbe12p+2},
                         {19, 0x1.125fbee250664p+1},  {20, 0x1p+1},
                         {21, 0x1.ddb680117ab12p+0},  {162, 0x1.bdb8cdadbe12p-14},
                         {163, 0x1.9fdf8bcce533dp-14}};
  for (const Known& k : table) EXPECT_EQ(seen_.points[k.point - 1].potential, k.potential) << k.point;
  // The same numbers as decimals, as they are usually quoted.
  EXPECT_EQ(seen_.points[0].potential, 7.464263932294459);
  EXPECT_EQ(seen_.points[1].potential, 6.964404506368993);
  EXPECT_EQ(seen_.points[18].potential, 2.1435469250725863);
  EXPECT_EQ(seen_.points[20].potential, 1.8660659830736148);
  EXPECT_EQ(seen_.points[161].potential, 0.0001062683793086089);
  EXPECT_EQ(seen_.points[162].potential, 0.00009915190385207953);
  for (std::size_t k = 1; k < seen_.points.size(); ++k)
    EXPECT_LT(seen_.points[k].potential, seen_.points[k - 1].potential);

  // Segment m joins point 19 + m to point 20 + m: point 20 starts the first and ends none.
  for (std::size_t m = 1; m <= seen_.segments.size(); ++m) {
    EXPECT_EQ(seen_.segments[m - 1].previous, seen_.points[18 + m].z) << m;
    EXPECT_EQ(seen_.segments[m - 1].z, seen_.points[19 + m].z) << m;
  }

  // The first point comes straight from the start point of radius 256: no forward step,
  // radius 2^7.4643 on the ray's half-line.
  const TRayRecorder::TPointSeen& first = seen_.points[0];
  EXPECT_EQ(first.steps, 0);
  EXPECT_NEAR(std::hypot(first.z.Re, first.z.Im), 176.5905, 1e-4);
  EXPECT_NEAR(std::atan2(first.z.Im, first.z.Re), static_cast<double>(Turn(3)), 1e-15);
}

// Points of ray 5/17 for c = -0.12 + 0.75i, pinned to the bit: every step rounds where a
// double is stored and nowhere else (a double ln 2, for one, moves point 1 by an ulp).
TEST_F(RayTest, PinnedPointsOfARay) {
  WalkRay({-0.12, 0.75}, 5);
  ASSERT_EQ(seen_.points.size(), 163u);
  struct Pinned {
    int point;
    TComplex z;
  };
  const Pinned pinned[] = {
      {1, {-0x1.829c3b16834a9p+5, 0x1.53b2d3d4c669p+7}},
      {20, {-0x1.2fa408165de03p+0, 0x1.edc6289170abcp+1}},
      {21, {-0x1.18ea0632329ccp+0, 0x1.c236f4cfe855p+1}},
      {100, {-0x1.1eafb7e578649p-1, 0x1.aa6794f4cc549p-1}},
      {163, {-0x1.220c5a93a91a3p-1, 0x1.a8dc6a93677c4p-1}},
  };
  for (const Pinned& p : pinned) EXPECT_EQ(seen_.points[p.point - 1].z, p.z) << "point " << p.point;
}

TEST_F(RayTest, RaysOfParameterZeroAreStraight) {
  for (std::int32_t k = 0; k < 17; ++k) {
    WalkRay({0, 0}, k);
    ASSERT_EQ(seen_.points.size(), 163u);
    for (const auto& pt : seen_.points) {
      const Extended radius = std::exp2(pt.potential);
      EXPECT_NEAR(pt.z.Re, static_cast<double>(radius * ExtendedCos(Turn(k))), 1e-12) << "ray " << k;
      EXPECT_NEAR(pt.z.Im, static_cast<double>(radius * ExtendedSin(Turn(k))), 1e-12) << "ray " << k;
    }
  }
}

// In pixels: each ray of c = 0 enters at the border of the box and runs straight in to
// the circle of 60 pixels about the centre, the radius of potential 0.0000992.
TEST_F(RayTest, RaysOfParameterZeroInPixels) {
  WalkRay({0, 0}, 0);
  for (int y = 0; y < PictureHeight; ++y)
    for (int x = 0; x < PictureWidth; ++x)
      EXPECT_EQ(Lit(x, y), y == 116 && x >= 201 && x <= 279) << x << ", " << y;

  for (std::int32_t k = 1; k < 17; ++k) {
    ClearBitmap();
    WalkRay({0, 0}, k);
    const double c = static_cast<double>(ExtendedCos(Turn(k))), s = static_cast<double>(ExtendedSin(Turn(k)));
    double nearest = 1e9, farthest = 0;
    int fx = 0, fy = 0;
    for (int py = 0; py < PictureHeight; ++py)
      for (int px = 0; px < PictureWidth; ++px) {
        if (!Lit(px, py)) continue;
        const int x = px - 140, y = 116 - py;
        EXPECT_LE(std::fabs(x * s - y * c), 1.0) << "ray " << k << " lights " << px << ", " << py;
        EXPECT_GT(x * c + y * s, 0) << "ray " << k;
        const double r = std::hypot(x, y);
        nearest = std::min(nearest, r);
        if (r > farthest) farthest = r, fx = x, fy = y;
      }
    EXPECT_NEAR(nearest, 60, 1.5) << "ray " << k;
    EXPECT_TRUE(std::abs(fx) == 139 || std::abs(fy) == 115) << "ray " << k << " starts at " << fx << ", " << fy;
  }
}

// c = -2: phi^-1(w) = w + 1/w, so the ray of angle t at potential p is
// (2^p + 2^-p) cos t + i (2^p - 2^-p) sin t, ending on the segment [-2, 2].
TEST_F(RayTest, RaysOfMinusTwoFollowTheJoukowskiMap) {
  for (std::int32_t k = 0; k < 17; ++k) {
    WalkRay({-2, 0}, k);
    ASSERT_EQ(seen_.segments.size(), 143u);
    // The drawn points are points 20 to 163.
    for (std::size_t i = 19; i < seen_.points.size(); ++i) {
      const auto& pt = seen_.points[i];
      const Extended w = std::exp2(pt.potential);
      EXPECT_NEAR(pt.z.Re, static_cast<double>((w + 1 / w) * ExtendedCos(Turn(k))), 1e-4) << k << ", " << i + 1;
      EXPECT_NEAR(pt.z.Im, static_cast<double>((w - 1 / w) * ExtendedSin(Turn(k))), 1e-4) << k << ", " << i + 1;
    }
    EXPECT_NEAR(seen_.points.back().z.Re, static_cast<double>(2 * ExtendedCos(Turn(k))), 1e-4);
  }
}

TEST_F(RayTest, RayZeroIsRealBeyondTheFixedPointForRealParametersUpToAQuarter) {
  for (const double c : {-2.09, -2.0, -1.0, -0.75, 0.0, 0.1, 0.25}) {
    WalkRay({c, 0}, 0);
    const Extended beta = (1 + ExtendedSqrt(1 - 4 * static_cast<Extended>(c))) / 2;
    for (std::size_t i = 0; i < seen_.points.size(); ++i) {
      EXPECT_EQ(seen_.points[i].z.Im, 0) << "c = " << c << ", point " << i + 1;
      EXPECT_GT(seen_.points[i].z.Re, beta) << "c = " << c << ", point " << i + 1;
    }
  }
}

// Above 1/4 the origin lies on ray 0. Below the origin's potential the pull-back meets a
// negative real number; its root from ComplexSqrt lies on the positive imaginary axis,
// perpendicular to the real guide, and is kept: the ray turns upwards there.
TEST_F(RayTest, RayZeroTurnsUpwardsBelowThePotentialOfTheOrigin) {
  struct Case {
    double c;
    std::size_t turn;  // the first point off the real axis; 0: none
  };
  for (const Case t : {Case{0.69, 58}, Case{0.3, 148}, Case{0.26, 0}}) {
    WalkRay({t.c, 0}, 0);
    ASSERT_EQ(seen_.points.size(), 163u);
    const std::size_t real = t.turn ? t.turn - 1 : 163;
    for (std::size_t i = 0; i < real; ++i) EXPECT_EQ(seen_.points[i].z.Im, 0) << t.c << ", " << i + 1;
    if (t.turn) {
      const TComplex z = seen_.points[t.turn - 1].z;
      EXPECT_TRUE(z.Re == 0 && !std::signbit(z.Re) && z.Im > 0) << t.c << ": " << z;
      for (std::size_t i = t.turn; i < 163; ++i) EXPECT_GT(seen_.points[i].z.Im, 0) << t.c << ", " << i + 1;
    }
  }
}

// phi(f(z)) = phi(z)^2: the image of the point of ray k at potential p is the point of
// ray 2k at potential 2p, which the walk reaches ten points earlier (2^-0.1 per point).
TEST_F(RayTest, ImageOfARayPointLiesOnTheDoubledRay) {
  const TComplex params[] = {{0, 0}, {-1, 0}, {-0.12, 0.75}, {0.25, 0}, {-2.09, 1.15}, {0.28, 0.53}};
  for (const TComplex c : params) {
    std::vector<TRayRecorder::TPointSeen> rays[17];
    for (std::int32_t k = 0; k < 17; ++k) {
      WalkRay(c, k);
      rays[k] = seen_.points;
    }
    for (std::int32_t k = 0; k < 17; ++k)
      for (std::size_t j = 11; j <= 163; ++j) {
        const auto& pt = rays[k][j - 1];
        const auto& image = rays[(2 * k) % 17][j - 11];
        ASSERT_EQ(image.potential, 2 * pt.potential);
        TComplex f;
        ComplexMul(pt.z, pt.z, f);
        ComplexAdd(f, c, f);
        EXPECT_NEAR(f.Re, image.z.Re, 1e-12) << "c = " << c << ", ray " << k << ", point " << j;
        EXPECT_NEAR(f.Im, image.z.Im, 1e-12) << "c = " << c << ", ray " << k << ", point " << j;
      }
  }
}

// The escape test is strictly greater: a guide of modulus exactly 200 takes one step.
// With c = 1/4, angle 0 and potential 1 one step gives sqrt(2^2 - 1/4), none gives 2.
TEST_F(RayTest, GuideOfModulusExactlyTwoHundredTakesAStep) {
  Parameter = {0.25, 0};
  struct Case {
    TComplex guide;
    std::int32_t steps;
    TComplex r;
  };
  const double sqrt375 = 0x1.efbdeb14f4edap+0;  // sqrt(3.75)
  const Case cases[] = {
      {{200, 0}, 1, {sqrt375, 0}},
      {{0, 200}, 1, {sqrt375, 0}},
      {{120, 160}, 1, {sqrt375, 0}},
      {{-200, 0}, 1, {-sqrt375, -0.0}},
      {{std::nextafter(200.0, 300.0), 0}, 0, {2, 0}},
      {{120, std::nextafter(160.0, 300.0)}, 0, {2, 0}},
  };
  for (const Case& c : cases) {
    seen_.Clear();
    TComplex r;
    ExternalRayPoint({0, 17}, c.guide, 1.0, r);
    ASSERT_EQ(seen_.points.size(), 1u);
    EXPECT_EQ(seen_.points[0].steps, c.steps) << c.guide;
    EXPECT_EQ(r, c.r) << c.guide;
  }
}

// The start potential is doubled while 2^p < 200 (strictly): 2 becomes 8, and of the two
// doubles around log2 200 only the one below is doubled.
TEST_F(RayTest, StartPotentialIsDoubledWhileTwoToItIsBelowTwoHundred) {
  struct Case {
    double s, p;  // the start potential and the one it is doubled to
  };
  const double below = 0x1.e934f0979a371p+2, above = 0x1.e934f0979a372p+2;
  for (const Case c : {Case{2, 8}, Case{8, 8}, Case{above, above}, Case{below, 2 * below}, Case{1.9, 15.2}}) {
    seen_.Clear();
    DrawExternalRay({0, 17}, c.s);
    ASSERT_FALSE(seen_.points.empty());
    EXPECT_EQ(seen_.points[0].potential, static_cast<double>(ShrinkFactor * c.p)) << c.s;
    EXPECT_EQ(seen_.points[0].steps, 0) << c.s;
  }
}

TEST_F(RayTest, StartPotentialOutsideItsRangeDrawsNothing) {
  for (const double s : {0.0, -0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), 1001.0}) {
    seen_.Clear();
    std::feclearexcept(FE_ALL_EXCEPT);
    DrawExternalRay({1, 17}, s);
    EXPECT_TRUE(seen_.points.empty()) << s;
    EXPECT_EQ(std::fetestexcept(FaultFlags), 0) << s;
  }
}

// A guide in the filled Julia set never leaves the disc. The far potential is kept in the
// double range, so the result is a finite point of the asked potential, and with the guide
// at a fixed point it is the point of the ray landing there.
TEST_F(RayTest, GuideThatNeverLeavesTheDiscGivesAFinitePoint) {
  std::feclearexcept(FE_ALL_EXCEPT);
  TComplex r;

  Parameter = {0, 0};
  ExternalRayPoint({3, 17}, {0, 0}, 1e-60, r);  // all 199 forward steps
  EXPECT_EQ(seen_.points.back().steps, 199);
  EXPECT_NEAR(std::hypot(r.Re, r.Im), 1, 1e-15);

  ExternalRayPoint({3, 17}, {0, 0}, 0.0001, r);  // the far potential would pass 500
  EXPECT_EQ(seen_.points.back().steps, 23);
  EXPECT_NEAR(std::hypot(r.Re, r.Im), std::exp2(0.0001), 1e-12);

  ExternalRayPoint({0, 17}, {1, 0}, 0.0001, r);  // 1 is the landing point of ray 0
  EXPECT_NEAR(r.Re, std::exp2(0.0001), 1e-12);
  EXPECT_EQ(r.Im, 0);

  for (const TComplex c : {TComplex{-1, 0}, TComplex{-0.12, 0.75}, TComplex{0.69, 1.15}}) {
    Parameter = c;
    for (const double p : {1e-300, 1e-60, 0.0001, 1.0, 400.0}) {
      ExternalRayPoint({5, 17}, {0, 0}, p, r);
      EXPECT_TRUE(std::isfinite(r.Re) && std::isfinite(r.Im)) << c << ", " << p;
    }
  }
  EXPECT_EQ(std::fetestexcept(FaultFlags), 0);
}

// Over the whole sensitive area (corners and edges included): no floating-point fault, and
// the shape of the walk is the same for every parameter and angle.
TEST_F(RayTest, NoFaultAndTheSameWalkOverTheSensitiveArea) {
  WalkRay({0, 0}, 0);
  std::vector<double> potentials;
  for (const auto& pt : seen_.points) potentials.push_back(pt.potential);
  ASSERT_EQ(potentials.size(), 163u);

  // Every 20th column and row of the window, and the last ones: 15 x 13 parameters.
  std::vector<int> columns, rows;
  for (int X = 61; X <= 339; X += 20) columns.push_back(X);
  columns.push_back(339);
  for (int Y = 125; Y <= 355; Y += 20) rows.push_back(Y);
  rows.push_back(355);
  int pictures = 0;
  for (const int Y : rows)
    for (const int X : columns) {
      SetParameterFromMouse(X, Y);
      const TComplex c = Parameter;
      std::feclearexcept(FE_ALL_EXCEPT);
      for (std::int32_t k = 0; k < 17; ++k) {
        seen_.Clear();
        DrawExternalRay({k, 17}, 2.0);
        ASSERT_EQ(seen_.points.size(), 163u) << c << ", ray " << k;
        ASSERT_EQ(seen_.segments.size(), 143u) << c << ", ray " << k;
        for (std::size_t i = 0; i < 163; ++i) {
          const int point = static_cast<int>(i) + 1;
          const int steps = point == 1 ? 0 : (point - 2) / 10 + 1;
          ASSERT_EQ(seen_.points[i].steps, steps) << c << ", ray " << k << ", point " << point;
          ASSERT_EQ(seen_.points[i].potential, potentials[i]);
        }
        const TComplex z20 = seen_.points[19].z;
        EXPECT_GE(std::hypot(z20.Re, z20.Im), 3.69) << c << ", ray " << k;
      }
      ASSERT_EQ(std::fetestexcept(FaultFlags), 0) << "c = " << c;
      ++pictures;
    }
  EXPECT_EQ(pictures, 15 * 13);
  EXPECT_EQ(Parameter, (TComplex{0.69, -1.15}));  // the last corner was reached
}

// The middle button shows the escape-time picture with the rays over it: the yellow pixels
// of the pane are exactly those the 17 rays light on their own.
using RaysPaneTest = ProgramTest;
TEST_F(RaysPaneTest, PaneShowsTheRaysOverTheEscapePicture) {
  window->Down(250, 200, mbMiddle);
  ASSERT_EQ(JuliaMode, jmRays);
  const TComplex c = Parameter;

  TBitmap rays;
  rays.SetHeight(PictureHeight);
  rays.SetWidth(PictureWidth);
  rays.Canvas.Pen.Color = clBlack;
  rays.Canvas.Brush.Color = clBlack;
  rays.Canvas.Rectangle(0, 0, PictureWidth, PictureHeight);
  TBitmap* const work = WorkBitmap;
  WorkBitmap = &rays;
  Parameter = c;
  for (std::int32_t k = 0; k < 17; ++k) DrawExternalRay({k, 17}, 2.0);
  WorkBitmap = work;

  int yellow = 0;
  for (int y = 0; y < PictureHeight; ++y)
    for (int x = 0; x < PictureWidth; ++x) {
      const bool ray = rays.Canvas.GetPixel(x, y) == clYellow;
      yellow += ray;
      EXPECT_EQ(At(JuliaCenterX - 140 + x, JuliaCenterY - 116 + y) == clYellow, ray) << x << ", " << y;
    }
  EXPECT_GT(yellow, 17 * 40);
}

}  // namespace
