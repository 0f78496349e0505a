// The drawing primitives of TCanvas on small surfaces fenced by guard pixels: lines with
// the diamond rule and their clipping, rectangles, single pixels, bitmap copies and text
// strips. Every test also checks that nothing was written beyond the surface's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "platform/core/graphics.h"
#include "platform/core/text.h"

namespace {

constexpr TColor kBackground = 0x00203040;
constexpr std::uint32_t kGuard = 0xDEADBEEF;

// A W x H surface in the middle of a larger block whose outer pixels must never change.
class Surface {
 public:
  Surface(int w, int h) : w_(w), h_(h), memory_(static_cast<std::size_t>(w * h + 2 * kGuardPixels), kGuard) {
    canvas.Attach({memory_.data() + kGuardPixels, w, h});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) canvas.SetPixel(x, y, kBackground);
  }
  bool GuardsIntact() const {
    for (int i = 0; i < kGuardPixels; ++i)
      if (memory_[static_cast<std::size_t>(i)] != kGuard ||
          memory_[memory_.size() - 1 - static_cast<std::size_t>(i)] != kGuard)
        return false;
    return true;
  }
  // The pixels in colour c.
  std::set<std::pair<int, int>> InColour(TColor c) const {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (canvas.GetPixel(x, y) == c) s.insert({x, y});
    return s;
  }
  int Width() const { return w_; }
  int Height() const { return h_; }

  TCanvas canvas;

 private:
  static constexpr int kGuardPixels = 256;
  int w_, h_;
  std::vector<std::uint32_t> memory_;
};

using Pixels = std::set<std::pair<int, int>>;

Pixels Line(Surface& s, int x0, int y0, int x1, int y1) {
  s.canvas.Pen.Color = clYellow;
  s.canvas.MoveTo(x0, y0);
  s.canvas.LineTo(x1, y1);
  EXPECT_EQ(s.canvas.PenPos().X, x1);
  EXPECT_EQ(s.canvas.PenPos().Y, y1);
  EXPECT_TRUE(s.GuardsIntact());
  return s.InColour(clYellow);
}

TEST(CanvasLine, EveryOctantBreaksTiesTowardsTheSmallerMinorCoordinate) {
  struct Case {
    int dx, dy;
    std::vector<std::pair<int, int>> lit;  // offsets from the start pixel
  };
  const Case cases[] = {
      // x-major: the tie at half way goes to the smaller y, whichever way the line runs
      {4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {4, -1, {{0, 0}, {1, 0}, {2, -1}, {3, -1}}},
      {-4, 1, {{0, 0}, {-1, 0}, {-2, 0}, {-3, 1}}},
      {-4, -1, {{0, 0}, {-1, 0}, {-2, -1}, {-3, -1}}},
      // y-major: the tie goes to the smaller x
      {1, 4, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
      {-1, 4, {{0, 0}, {0, 1}, {-1, 2}, {-1, 3}}},
      {1, -4, {{0, 0}, {0, -1}, {0, -2}, {1, -3}}},
      {-1, -4, {{0, 0}, {0, -1}, {-1, -2}, {-1, -3}}},
      // several ties in one line, and one without ties
      {6, 3, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {-6, -3, {{0, 0}, {-1, -1}, {-2, -1}, {-3, -2}, {-4, -2}, {-5, -3}}},
      {6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
      // diagonals, axes, a single step, no length
      {3, 3, {{0, 0}, {1, 1}, {2, 2}}},
      {-3, 3, {{0, 0}, {-1, 1}, {-2, 2}}},
      {5, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      {0, -5, {{0, 0}, {0, -1}, {0, -2}, {0, -3}, {0, -4}}},
      {1, 0, {{0, 0}}},
      {0, 0, {}},
  };
  const int x0 = 10, y0 = 8;
  for (const Case& c : cases) {
    Surface s(20, 16);
    Pixels expected;
    for (const auto& [ox, oy] : c.lit) expected.insert({x0 + ox, y0 + oy});
    EXPECT_EQ(Line(s, x0, y0, x0 + c.dx, y0 + c.dy), expected) << "offset " << c.dx << "," << c.dy;
  }
}

TEST(CanvasLine, ALineAndItsReverseDifferOnlyInTheirEndPixels) {
  const int x0 = 10, y0 = 8;
  for (int dx = -7; dx <= 7; ++dx)
    for (int dy = -7; dy <= 7; ++dy) {
      if (dx == 0 && dy == 0) continue;
      Surface a(20, 16), b(20, 16);
      Pixels forward = Line(a, x0, y0, x0 + dx, y0 + dy);
      Pixels backward = Line(b, x0 + dx, y0 + dy, x0, y0);
      // one pixel per step of the major coordinate, the start lit and the end not
      ASSERT_EQ(forward.size(), static_cast<std::size_t>(std::max(std::abs(dx), std::abs(dy))))
          << dx << "," << dy;
      ASSERT_EQ(forward.count({x0, y0}), 1u) << dx << "," << dy;
      ASSERT_EQ(forward.count({x0 + dx, y0 + dy}), 0u) << dx << "," << dy;
      forward.insert({x0 + dx, y0 + dy});
      backward.insert({x0, y0});
      ASSERT_EQ(forward, backward) << dx << "," << dy;
    }
}

TEST(CanvasLine, ClippedToTheSurfaceWhereverItsEndsLie) {
  struct Case {
    int x0, y0, x1, y1;
    bool (*lit)(int x, int y);
  };
  const int kHalf = 1 << 30;
  const Case cases[] = {
      {-5, 3, 25, 3, [](int, int y) { return y == 3; }},
      {25, 3, -5, 3, [](int, int y) { return y == 3; }},
      {3, -5, 3, 25, [](int x, int) { return x == 3; }},
      {-10, 2, 5, 2, [](int x, int y) { return y == 2 && x < 5; }},
      {15, 11, 25, 21, [](int x, int y) { return x - y == 4 && x >= 15; }},  // leaves through the corner
      // far outside: the whole int range
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, [](int x, int y) { return x == y; }},
      {INT_MAX, INT_MAX, INT_MIN, INT_MIN, [](int x, int y) { return x == y; }},
      {INT_MIN + 10, INT_MAX, INT_MAX, INT_MIN + 10, [](int x, int y) { return x + y == 9; }},
      {5, INT_MIN, 5, INT_MAX, [](int x, int) { return x == 5; }},
      {INT_MAX, 7, INT_MIN, 7, [](int, int y) { return y == 7; }},
      // a tie exactly at column 0 (row 0), from both ends far outside
      {-kHalf, 0, kHalf, 1, [](int x, int y) { return x == 0 ? y == 0 : y == 1; }},
      {kHalf, 1, -kHalf, 0, [](int x, int y) { return x == 0 ? y == 0 : y == 1; }},
      {0, -kHalf, 1, kHalf, [](int x, int y) { return y == 0 ? x == 0 : x == 1; }},
      // just outside each edge: nothing may wrap onto a neighbouring row
      {-1, -10, -1, 30, [](int, int) { return false; }},
      {20, -10, 20, 30, [](int, int) { return false; }},
      {-10, -1, 30, -1, [](int, int) { return false; }},
      {-10, 16, 30, 16, [](int, int) { return false; }},
      {INT_MIN, INT_MAX, INT_MAX, INT_MIN, [](int, int) { return false; }},  // x + y = -1
  };
  for (const Case& c : cases) {
    Surface s(20, 16);
    Pixels expected;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 20; ++x)
        if (c.lit(x, y)) expected.insert({x, y});
    EXPECT_EQ(Line(s, c.x0, c.y0, c.x1, c.y1), expected)
        << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST(CanvasRectangle, CoversExactlyTheHalfOpenBoxWithItsOutlineInThePen) {
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case cases[] = {
      {2, 3, 7, 9},
      {5, 5, 6, 6},
      {5, 5, 7, 7},
      {4, 4, 4, 10},
      {4, 4, 10, 4},
      {-3, -2, 5, 4},
      {15, 12, 25, 30},
      {-10, -10, 30, 30},
      {30, 30, 40, 40},
      {0, 0, 20, 16},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
  };
  for (const Case& c : cases) {
    Surface s(20, 16);
    s.canvas.Pen.Color = clYellow;
    s.canvas.Brush.Color = clBlue;
    s.canvas.Rectangle(c.x1, c.y1, c.x2, c.y2);
    ASSERT_TRUE(s.GuardsIntact());
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool inside = c.x1 <= x && x < c.x2 && c.y1 <= y && y < c.y2;
        const bool edge = x == c.x1 || x == static_cast<long long>(c.x2) - 1 || y == c.y1 ||
                          y == static_cast<long long>(c.y2) - 1;
        const TColor expected = !inside ? kBackground : edge ? clYellow : clBlue;
        ASSERT_EQ(s.canvas.GetPixel(x, y), expected)
            << "rectangle " << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " at " << x << "," << y;
      }
  }
}

TEST(CanvasPixel, OutsideIsIgnoredAndReadsAsBlack) {
  Surface s(20, 16);
  const std::pair<int, int> outside[] = {{-1, 0},
                                         {20, 0},
                                         {0, -1},
                                         {0, 16},
                                         {-1, -1},
                                         {20, 16},
                                         {20, -1},
                                         {INT_MIN, 0},
                                         {0, INT_MAX},
                                         {INT_MAX, INT_MAX},
                                         {INT_MIN, INT_MIN},
                                         {19, 16}};
  for (const auto& [x, y] : outside) {
    s.canvas.SetPixel(x, y, clYellow);
    EXPECT_EQ(s.canvas.GetPixel(x, y), clBlack) << x << "," << y;
  }
  EXPECT_TRUE(s.InColour(clYellow).empty());
  EXPECT_TRUE(s.GuardsIntact());
  s.canvas.SetPixel(0, 0, clYellow);
  s.canvas.SetPixel(19, 15, clRed);
  EXPECT_EQ(s.canvas.GetPixel(0, 0), clYellow);
  EXPECT_EQ(s.canvas.GetPixel(19, 15), clRed);
  EXPECT_EQ(s.InColour(kBackground).size(), 20u * 16u - 2u);
}

TEST(CanvasDraw, CopiesUnscaledAndClipsAtEveryEdge) {
  TBitmap source;
  source.SetHeight(4);
  source.SetWidth(5);
  auto colourAt = [](long long i, long long j) {
    return static_cast<TColor>(0x010000 * (i + 1) + 0x000100 * (j + 1) + 7);
  };
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 5; ++i) source.Canvas.SetPixel(i, j, colourAt(i, j));
  const std::pair<int, int> places[] = {
      {0, 0},
      {15, 12},
      {7, 6},
      {-2, -1},
      {17, 14},
      {-4, 13},
      {18, -3},
      {-5, 0},
      {20, 0},
      {0, 16},
      {0, -4},
      {-4, -3},
      {19, 15},
      {INT_MAX, INT_MAX},
      {INT_MIN, INT_MIN},
      {INT_MAX - 2, 0},
      {0, INT_MAX - 1},
  };
  for (const auto& [px, py] : places) {
    Surface s(20, 16);
    s.canvas.Draw(px, py, source);
    ASSERT_TRUE(s.GuardsIntact()) << px << "," << py;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 20; ++x) {
        const long long i = static_cast<long long>(x) - px, j = static_cast<long long>(y) - py;
        const TColor expected = i >= 0 && i < 5 && j >= 0 && j < 4 ? colourAt(i, j) : kBackground;
        ASSERT_EQ(s.canvas.GetPixel(x, y), expected)
            << "drawn at " << px << "," << py << ": " << x << "," << y;
      }
  }
}

class CanvasText : public ::testing::Test {
 protected:
  static constexpr const char* kText = "c = -0.20 +0.40i    ";
  static constexpr int kLine = 13;
};

TEST_F(CanvasText, StripIsTheTextsAdvanceWideAndOneLineHighInkInside) {
  for (const char* text : {kText, "0000000000000000", "c = 0.69 -1.15i    "}) {
    Surface s(200, 40);
    s.canvas.Brush.Color = clBlack;
    s.canvas.Font.Color = clGreen;
    const int x0 = 10, y0 = 5, w = s.canvas.TextWidth(text);
    ASSERT_EQ(w, WindowFont().TextWidth(text));
    ASSERT_GT(w, 0);
    s.canvas.TextOut(x0, y0, text);
    ASSERT_TRUE(s.GuardsIntact());
    int ink = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x) {
        const TColor p = s.canvas.GetPixel(x, y);
        if (x >= x0 && x < x0 + w && y >= y0 && y < y0 + kLine) {
          ASSERT_TRUE(p == clBlack || p == clGreen) << text << " at " << x << "," << y;
          ink += p == clGreen;
        } else {
          ASSERT_EQ(p, kBackground) << text << ": outside the strip at " << x << "," << y;
        }
      }
    EXPECT_GT(ink, 0) << text;
  }
}

TEST_F(CanvasText, ClippedStripIsTheVisiblePartOfTheWholeOne) {
  const int w = WindowFont().TextWidth(kText);
  Surface whole(w, kLine);
  whole.canvas.Brush.Color = clBlack;
  whole.canvas.Font.Color = clRed;
  whole.canvas.TextOut(0, 0, kText);
  const std::pair<int, int> places[] = {{-30, -5},        {5, 10},          {15, 3},           {-w + 1, 0},
                                        {-w, 0},          {0, -kLine},      {0, 15},           {INT_MIN, 0},
                                        {INT_MAX - 5, 0}, {0, INT_MAX - 5}, {INT_MIN, INT_MIN}};
  for (const auto& [px, py] : places) {
    Surface s(20, 16);
    s.canvas.Brush.Color = clBlack;
    s.canvas.Font.Color = clRed;
    s.canvas.TextOut(px, py, kText);
    ASSERT_TRUE(s.GuardsIntact()) << px << "," << py;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 20; ++x) {
        const long long u = static_cast<long long>(x) - px, v = static_cast<long long>(y) - py;
        const TColor expected = u >= 0 && u < w && v >= 0 && v < kLine
                                    ? whole.canvas.GetPixel(static_cast<int>(u), static_cast<int>(v))
                                    : kBackground;
        ASSERT_EQ(s.canvas.GetPixel(x, y), expected)
            << "text at " << px << "," << py << ": " << x << "," << y;
      }
  }
}

}  // namespace
