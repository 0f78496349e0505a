#include "render/clip.h"

#include "support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace {

struct TOffsets {
  int x, y;
};

// The point of the dynamic plane whose pixel offsets are (x, y).
TComplex PointAt(TOffsets o) { return {o.x / 60.0, o.y / 60.0}; }

// A WorkBitmap of the picture's size, cleared to black, in place of the window's.
class ClipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = WorkBitmap;
    bitmap_.SetHeight(PictureHeight);
    bitmap_.SetWidth(PictureWidth);
    WorkBitmap = &bitmap_;
    Clear(bitmap_);
  }
  void TearDown() override { WorkBitmap = saved_; }

  static void Clear(TBitmap& b) {
    b.Canvas.Pen.Color = clBlack;
    b.Canvas.Brush.Color = clBlack;
    b.Canvas.Rectangle(0, 0, PictureWidth, PictureHeight);
    b.Canvas.Pen.Color = clBlue;  // a colour no segment uses, to see whether one set it
  }
  static bool Lit(const TBitmap& b, int x, int y) { return b.Canvas.GetPixel(x, y) == clYellow; }
  static int CountLit(const TBitmap& b) {
    int n = 0;
    for (int y = 0; y < PictureHeight; ++y)
      for (int x = 0; x < PictureWidth; ++x) n += Lit(b, x, y);
    return n;
  }
  // Pixel for pixel the same yellow as a line from pixel s to pixel e drawn by the canvas.
  static ::testing::AssertionResult SameAsLine(const TBitmap& b, TPoint s, TPoint e) {
    TBitmap expected;
    expected.SetHeight(PictureHeight);
    expected.SetWidth(PictureWidth);
    Clear(expected);
    expected.Canvas.Pen.Color = clYellow;
    expected.Canvas.MoveTo(s.X, s.Y);
    expected.Canvas.LineTo(e.X, e.Y);
    for (int y = 0; y < PictureHeight; ++y)
      for (int x = 0; x < PictureWidth; ++x)
        if (Lit(b, x, y) != Lit(expected, x, y))
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
    return ::testing::AssertionSuccess();
  }

  TBitmap bitmap_;
  TBitmap* saved_ = nullptr;
};

TEST(InsidePicture, BoundsAreTheBoxWithoutTheOuterRing) {
  struct Case {
    int v;
    bool x, y;
  };
  const Case cases[] = {{-140, false, false}, {-139, true, false}, {-116, true, false},
                        {-115, true, true},   {0, true, true},     {115, true, true},
                        {116, true, false},   {139, true, false},  {140, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(InsidePictureX(c.v), c.x) << c.v;
    EXPECT_EQ(InsidePictureY(c.v), c.y) << c.v;
  }
}

// Segments given by the offsets of P (previous) and Q (new), with the pixels the line must
// run between: from the start pixel, lit, to Q's pixel, unlit.
TEST_F(ClipTest, SegmentsStartWhereTheyEnterTheBox) {
  struct Case {
    TOffsets P, Q;
    TPoint start, end;
  };
  const Case cases[] = {
      {{0, 200}, {0, 0}, {140, 1}, {140, 116}},         // from above: start (0, 115)
      {{278, 1}, {0, 0}, {279, 116}, {140, 116}},       // q(139, 278) = 0: 0.5 goes to even
      {{278, 3}, {0, 0}, {279, 114}, {140, 116}},       // q(417, 278) = 2: 1.5 goes to even
      {{-278, 1}, {0, 0}, {1, 116}, {140, 116}},        // from the left
      {{-278, 5}, {0, 0}, {1, 114}, {140, 116}},        // q(-695, -278) = 2: 2.5 to even
      {{-278, -5}, {0, 0}, {1, 118}, {140, 116}},       // q(695, -278) = -2: -2.5 to even
      {{300, 100}, {0, 0}, {279, 70}, {140, 116}},      // right edge at y = q(13900, 300) = 46
      {{300, 300}, {0, 0}, {255, 1}, {140, 116}},       // beyond a corner, in through the top
      {{-150, -150}, {-100, -100}, {25, 231}, {40, 216}},  // beyond a corner, through the bottom
      // Beyond a corner: r = q(663, 264) = 3 puts the first crossing at y = 116, and the top
      // edge is met on the line through it, x = 100 + q(78, 3) = 126 (through P it would be 131).
      {{364, 130}, {100, 113}, {266, 1}, {240, 3}},
      {{10, -300}, {0, 0}, {144, 231}, {140, 116}},     // from below: x = q(-1150, -300) = 4
      {{0, 0}, {300, 0}, {140, 116}, {440, 116}},       // P inside: drawn whole to the bitmap's edge
  };
  for (const Case& c : cases) {
    Clear(bitmap_);
    DrawRaySegment(PointAt(c.P), PointAt(c.Q));
    SCOPED_TRACE(::testing::Message() << "P (" << c.P.x << ", " << c.P.y << "), Q (" << c.Q.x
                                      << ", " << c.Q.y << ")");
    EXPECT_TRUE(SameAsLine(bitmap_, c.start, c.end));
    EXPECT_TRUE(Lit(bitmap_, c.start.X, c.start.Y));
    EXPECT_FALSE(Lit(bitmap_, c.end.X, c.end.Y));
    EXPECT_EQ(bitmap_.Canvas.Pen.Color, clYellow);
    EXPECT_EQ(bitmap_.Canvas.PenPos().X, c.end.X);
    EXPECT_EQ(bitmap_.Canvas.PenPos().Y, c.end.Y);
  }
}

TEST_F(ClipTest, LitPixelsOfTheExamples) {
  DrawRaySegment(PointAt({0, 200}), PointAt({0, 0}));
  EXPECT_EQ(CountLit(bitmap_), 115);
  EXPECT_FALSE(Lit(bitmap_, 140, 0));
  for (int y = 1; y <= 115; ++y) EXPECT_TRUE(Lit(bitmap_, 140, y)) << y;
  EXPECT_FALSE(Lit(bitmap_, 140, 116));

  Clear(bitmap_);
  DrawRaySegment(PointAt({0, 0}), PointAt({300, 0}));
  EXPECT_EQ(CountLit(bitmap_), 141);  // columns 140 to 280, the last one outside the box
  for (int x = 140; x <= 280; ++x) EXPECT_TRUE(Lit(bitmap_, x, 116)) << x;
}

// The offsets round exact halves away from zero: 60 * 0.375 = 22.5 gives 23 and
// 60 * -0.875 = -52.5 gives -53.
TEST_F(ClipTest, OffsetsRoundHalvesAwayFromZero) {
  DrawRaySegment({0.375, -0.875}, {-0.375, 0.875});
  EXPECT_TRUE(SameAsLine(bitmap_, {163, 169}, {117, 63}));
  Clear(bitmap_);
  DrawRaySegment({-0.375, 3.5}, {0.375, 0});  // from above, into (23, 0): x = 23 + q(-5290, 210)
  EXPECT_TRUE(SameAsLine(bitmap_, {138, 1}, {163, 116}));
}

TEST_F(ClipTest, NothingIsDrawnWhenBothEndsAreOutside) {
  // The first crosses the box near its upper right corner.
  const TOffsets pairs[][2] = {{{300, 0}, {0, 200}}, {{-200, 0}, {200, 0}}, {{0, 116}, {0, -116}},
                               {{140, 0}, {500, 500}}};
  for (const auto& pq : pairs) {
    DrawRaySegment(PointAt(pq[0]), PointAt(pq[1]));
    EXPECT_EQ(CountLit(bitmap_), 0);
    EXPECT_EQ(bitmap_.Canvas.Pen.Color, clBlue) << "the pen colour is not even set";
  }
}

TEST_F(ClipTest, SegmentEnteringAtTheCornerHasNoLength) {
  DrawRaySegment(PointAt({200, 200}), PointAt({139, 115}));
  EXPECT_EQ(CountLit(bitmap_), 0);
  EXPECT_EQ(bitmap_.Canvas.Pen.Color, clYellow);
  EXPECT_EQ(bitmap_.Canvas.PenPos().X, 279);
  EXPECT_EQ(bitmap_.Canvas.PenPos().Y, 1);
}

// For segments from anywhere outside into the box: the drawn start (the lit pixel farthest
// from Q's pixel) lies on the border of the box, within a pixel of the line through P and
// Q, and everything lit lies inside the box.
TEST_F(ClipTest, ClippedStartLiesOnTheBorderOfTheBox) {
  std::mt19937 rng(20240917);
  std::uniform_int_distribution<int> far(-600, 600), boxX(-139, 139), boxY(-115, 115);
  int checked = 0;
  for (int trial = 0; trial < 1000; ++trial) {
    TOffsets P{far(rng), far(rng)};
    if (InsidePictureX(P.x) && InsidePictureY(P.y)) continue;
    if (trial % 4 == 0) P = {(P.x > 0 ? 1 : -1) * (140 + std::abs(far(rng)) % 40), P.y % 116};  // beside
    const TOffsets Q{boxX(rng), boxY(rng)};
    Clear(bitmap_);
    DrawRaySegment(PointAt(P), PointAt(Q));
    SCOPED_TRACE(::testing::Message() << "P (" << P.x << ", " << P.y << "), Q (" << Q.x << ", "
                                      << Q.y << ")");
    const int qx = 140 + Q.x, qy = 116 - Q.y;
    int best = -1, sx = 0, sy = 0;
    for (int y = 0; y < PictureHeight; ++y)
      for (int x = 0; x < PictureWidth; ++x) {
        if (!Lit(bitmap_, x, y)) continue;
        ASSERT_TRUE(x >= 1 && x <= 279 && y >= 1 && y <= 231) << "lit outside the box: " << x << ", " << y;
        const int d = std::max(std::abs(x - qx), std::abs(y - qy));
        if (d > best) best = d, sx = x, sy = y;
      }
    int xs = Q.x, ys = Q.y;  // with nothing lit the start is Q itself
    if (best >= 0) xs = sx - 140, ys = 116 - sy;
    EXPECT_TRUE(((xs == 139 || xs == -139) && InsidePictureY(ys)) ||
                ((ys == 115 || ys == -115) && InsidePictureX(xs)))
        << "start (" << xs << ", " << ys << ")";
    const double dx = P.x - Q.x, dy = P.y - Q.y;
    const double distance = std::fabs((xs - Q.x) * dy - (ys - Q.y) * dx) / std::hypot(dx, dy);
    EXPECT_LE(distance, 1.0) << "start (" << xs << ", " << ys << ")";
    ++checked;
  }
  EXPECT_GT(checked, 600);
}

}  // namespace
