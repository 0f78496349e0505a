// The Windows window's high-DPI arithmetic (platform/win32/pixel_scale.h, plain C++, so
// it is tested on every build): the whole-number scale of a DPI, the division of window
// points back into framebuffer pixels, the box of what changed and its enlargement into
// blocks.
#include "platform/win32/pixel_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

TEST(PixelScale, ScaleIsTheWholeNumberPartOfDpiOver96) {
  struct Case {
    int dpi, scale;
  };
  // 100 %, 125 %, 150 %, 175 % stay 1x; 200 % to 299 % give 2x; no DPI gives less than 1x.
  for (const Case c : {Case{0, 1},
                       {72, 1},
                       {96, 1},
                       {120, 1},
                       {144, 1},
                       {168, 1},
                       {191, 1},
                       {192, 2},
                       {240, 2},
                       {287, 2},
                       {288, 3},
                       {384, 4}})
    EXPECT_EQ(ScaleOfDpi(c.dpi), c.scale) << c.dpi << " DPI";
}

TEST(PixelScale, WindowPointsDivideBackDownwards) {
  for (int k = 1; k <= 4; ++k)
    for (int v = -13; v <= 13; ++v) {
      const int back = DivideBack(v, k);
      EXPECT_LE(back * k, v) << v << " / " << k;
      EXPECT_GT(back * k + k, v) << v << " / " << k;
    }
  EXPECT_EQ(DivideBack(501, 2), 250);
  EXPECT_EQ(DivideBack(-1, 2), -1);  // left of the client area: not pixel 0
  EXPECT_EQ(RoundUpToBlock(1381, 2), 1382);
  EXPECT_EQ(RoundUpToBlock(1380, 2), 1380);
  EXPECT_EQ(RoundUpToBlock(0, 3), 0);
}

class PixelScalePicture : public ::testing::Test {
 protected:
  static constexpr int W = 7, H = 5;
  void SetUp() override {
    src.resize(W * H);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint32_t>(0x010203 * (i + 1));
  }
  std::uint32_t& At(int x, int y) { return src[static_cast<std::size_t>(y * W + x)]; }
  std::vector<std::uint32_t> src;
};

TEST_F(PixelScalePicture, ChangedBoxIsTheSmallestBoxOfTheDifferences) {
  const std::vector<std::uint32_t> before = src;
  EXPECT_TRUE(ChangedBox(src.data(), before.data(), W, H).Empty());
  struct Case {
    std::vector<std::pair<int, int>> changed;
    TPixelBox box;
  };
  const Case cases[] = {
      {{{3, 2}}, {3, 2, 4, 3}},
      {{{0, 0}, {6, 4}}, {0, 0, 7, 5}},
      {{{5, 1}, {1, 3}}, {1, 1, 6, 4}},
      {{{2, 4}, {4, 4}}, {2, 4, 5, 5}},
  };
  for (const Case& c : cases) {
    src = before;
    for (auto [x, y] : c.changed) At(x, y) ^= 0x800000;
    const TPixelBox box = ChangedBox(src.data(), before.data(), W, H);
    EXPECT_EQ(box.Left, c.box.Left);
    EXPECT_EQ(box.Top, c.box.Top);
    EXPECT_EQ(box.Right, c.box.Right);
    EXPECT_EQ(box.Bottom, c.box.Bottom);
  }
}

// Rows wider than the blocks of 64 pixels that are compared at once: every pixel and every pair
// of pixels at and around the blocks' edges and in the partial block at the end.
TEST(PixelScale, ChangedBoxFindsDifferencesAnywhereInAWideRow) {
  constexpr int W = 3 * 64 + 11, H = 3;
  std::vector<std::uint32_t> before(W * H), now;
  for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint32_t>(0x9E3779B9u * (i + 1));
  for (int x = 0; x < W; ++x) {
    now = before;
    now[static_cast<std::size_t>(W + x)] ^= 1u << (x % 32);
    const TPixelBox box = ChangedBox(now.data(), before.data(), W, H);
    EXPECT_TRUE(box.Left == x && box.Right == x + 1 && box.Top == 1 && box.Bottom == 2) << "pixel " << x;
  }
  const int edges[] = {0, 1, 62, 63, 64, 65, 127, 128, 191, 192, 193, W - 2, W - 1};
  for (const int x1 : edges)
    for (const int x2 : edges) {
      if (x2 < x1) continue;
      now = before;
      now[static_cast<std::size_t>(x1)] ^= 0x800000;
      now[static_cast<std::size_t>(2 * W + x2)] ^= 0x000001;
      const TPixelBox box = ChangedBox(now.data(), before.data(), W, H);
      EXPECT_TRUE(box.Left == x1 && box.Right == x2 + 1 && box.Top == 0 && box.Bottom == 3)
          << "pixels " << x1 << " and " << x2;
    }
}

TEST_F(PixelScalePicture, EveryBlockOfTheBoxHoldsItsSourcePixelAndNothingElseIsWritten) {
  constexpr std::uint32_t untouched = 0xDEADBEEF;
  for (const TPixelBox box : {TPixelBox{0, 0, W, H}, TPixelBox{2, 1, 5, 4}, TPixelBox{6, 4, 7, 5}})
    for (int k = 1; k <= 3; ++k) {
      std::vector<std::uint32_t> out(static_cast<std::size_t>(W * H * k * k), untouched);
      ScaleIntoBlocks(src.data(), W, box, k, out.data());
      int differ = 0;
      for (int y = 0; y < H * k; ++y)
        for (int x = 0; x < W * k; ++x) {
          const int sx = x / k, sy = y / k;
          const bool inside = sx >= box.Left && sx < box.Right && sy >= box.Top && sy < box.Bottom;
          differ += out[static_cast<std::size_t>(y * W * k + x)] != (inside ? At(sx, sy) : untouched);
        }
      EXPECT_EQ(differ, 0) << "k = " << k << ", box from (" << box.Left << ", " << box.Top << ")";
    }
}

}  // namespace
