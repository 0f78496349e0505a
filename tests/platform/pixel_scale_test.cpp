// The Windows window's high-DPI arithmetic (platform/win32/pixel_scale.h, plain C++, so
// it is tested on every build): the whole-number scale of a DPI, the division of window
// points back into framebuffer pixels, and the enlargement into blocks.
#include "platform/win32/pixel_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(PixelScale, ScaleIsTheWholeNumberPartOfDpiOver96) {
  struct Case {
    int dpi, scale;
  };
  // 100 %, 125 %, 150 %, 175 % stay 1x; 200 % to 299 % give 2x; no DPI gives less than 1x.
  for (const Case c : {Case{0, 1}, {72, 1}, {96, 1}, {120, 1}, {144, 1}, {168, 1}, {191, 1}, {192, 2}, {240, 2},
                       {287, 2}, {288, 3}, {384, 4}})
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

TEST(PixelScale, EveryBlockHoldsItsSourcePixel) {
  constexpr int W = 7, H = 5;
  std::vector<std::uint32_t> src(W * H);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint32_t>(0x010203 * (i + 1));
  for (int k = 1; k <= 3; ++k) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(W * H * k * k), 0xDEADBEEF);
    ScaleIntoBlocks(src.data(), W, H, k, out.data());
    int differ = 0;
    for (int y = 0; y < H * k; ++y)
      for (int x = 0; x < W * k; ++x)
        differ += out[static_cast<std::size_t>(y * W * k + x)] != src[static_cast<std::size_t>(y / k * W + x / k)];
    EXPECT_EQ(differ, 0) << "k = " << k;
  }
}

}  // namespace
