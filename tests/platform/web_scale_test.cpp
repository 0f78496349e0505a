// The page's scale k: the whole part of devicePixelRatio, reduced while the window's 708 k
// device pixels are wider than the viewport, between 1 and MaxPageScale; and pointer
// positions in backing-store pixels back to the program pixels of 1x.
#include "platform/sdl2/desktop_scale.h"
#include "platform/web/web_scale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(WebScaleTest, WholePartFittedToTheViewport) {
  const double nan = std::nan("");
  const struct {
    double ratio, viewport;
    int k;
  } cases[] = {
      {1, 1920, 1},    {1.25, 2400, 1}, {1.5, 2880, 1}, {2, 3840, 2},  {2.75, 5280, 2}, {3, 4320, 3},
      {2, 1416, 2},    {2, 1415, 1},    {3, 2123, 2},   {3, 1000, 1},  {0.5, 960, 1},   {0.9, 300, 1},
      {8, 100000, 4},  {nan, 5000, 1},  {2, nan, 1},    {-2, 5000, 1}, {1e300, 1e301, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(PageScale(c.ratio, c.viewport, 708), c.k) << c.ratio << " " << c.viewport;
}

TEST(WebScaleTest, EveryDevicePixelOfABlockIsItsProgramPixel) {
  for (int k = 1; k <= MaxPageScale; ++k)
    for (int v = -3 * k; v < 710 * k; ++v) {
      const int p = ToProgramPixel(v, k);
      ASSERT_TRUE(p * k <= v && v < (p + 1) * k) << v << " at " << k;
    }
}

}  // namespace
