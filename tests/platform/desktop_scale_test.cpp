// The window's whole-number scale: the rule from a desktop's fractional scale and from
// Xft.dpi, pointer positions taken back to program pixels, and the k x k block copy
// (every block equals its pixel, black beyond, cut at the window's edge, nothing written
// past the window's rows).
#include "platform/sdl2/desktop_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(DesktopScale, FractionalScalesRoundDown) {
  const struct {
    double scale;
    int k;
  } cases[] = {{0.5, 1}, {1.0, 1}, {1.25, 1}, {1.5, 1},  {1.99, 1},
               {2.0, 2}, {2.5, 2}, {3.0, 3},  {4.75, 4}, {std::numeric_limits<double>::quiet_NaN(), 1},
               {-2.0, 1}};
  for (const auto& c : cases) EXPECT_EQ(WholeScale(c.scale), c.k) << c.scale;
}

TEST(DesktopScale, XftDpiFromTheResourceDatabase) {
  const struct {
    const char* resources;
    int k;
  } cases[] = {
      {nullptr, 1},
      {"", 1},
      {"Xft.dpi:\t96\n", 1},
      {"Xft.dpi:\t144\n", 1},
      {"Xcursor.size:\t48\nXft.dpi:\t192\nXft.antialias:\t1\n", 2},
      {"Xft.dpi: 192.0", 2},
      {"Xft.dpi:\t240\n", 2},
      {"Xft.dpi:\t288\n", 3},
      {"*dpi:\t192\nXft.dpiX:\t192\n", 1},  // other names are not the desktop's scale
      {"Xft.dpi:\tlarge\n", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScaleFromXResources(c.resources), c.k) << (c.resources ? c.resources : "null");
}

TEST(DesktopScale, WindowPixelsOfABlockGiveItsProgramPixel) {
  for (int k = 1; k <= 3; ++k)
    for (int p = -4; p <= 4; ++p)
      for (int i = 0; i < k; ++i)
        EXPECT_EQ(ToProgramPixel(p * k + i, k), p) << "k=" << k << " v=" << p * k + i;
  EXPECT_EQ(ToProgramPixel(501, 2), 250);
  EXPECT_EQ(ToProgramPixel(401, 2), 200);
}

// A 3 x 2 picture into windows smaller and larger than k times its size, with a pitch
// wider than the window and guard rows below it.
TEST(DesktopScale, BlocksEqualTheirPixelAndTheRestIsBlack) {
  const std::uint32_t src[] = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112, 0xFFFFFF};
  constexpr std::uint32_t Guard = 0xDEADBEEF;
  const struct {
    int k, w, h;
  } cases[] = {{1, 3, 2}, {1, 5, 4}, {2, 6, 4}, {2, 5, 3}, {2, 9, 7}, {3, 7, 5}, {3, 12, 9}};
  for (const auto& c : cases) {
    const int pitch = c.w + 2;
    std::vector<std::uint32_t> dst(static_cast<std::size_t>(pitch * (c.h + 1)), Guard);
    ScaleBlocks(src, 3, 2, 3, dst.data(), c.w, c.h, pitch, c.k);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const std::uint32_t want = x < 3 * c.k && y < 2 * c.k ? src[(y / c.k) * 3 + x / c.k] : 0u;
        ASSERT_EQ(dst[static_cast<std::size_t>(y * pitch + x)], want)
            << "k=" << c.k << " at " << x << "," << y;
      }
    for (int y = 0; y <= c.h; ++y)
      for (int x = y < c.h ? c.w : 0; x < pitch; ++x)
        ASSERT_EQ(dst[static_cast<std::size_t>(y * pitch + x)], Guard)
            << "written past the window at " << x << "," << y;
  }
}

}  // namespace
