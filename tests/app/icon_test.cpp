// The icon drawn at every size of the desktop: framed, the basilica's centre filled, and as
// symmetric as the basilica itself (the drawing is exact under x -> -x and z -> -z).
#include "app/icon.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Icon, EverySizeIsFramedCentredAndSymmetric) {
  for (const int size : OrbivaneIconSizes) {
    SCOPED_TRACE(size);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(size * size));
    DrawOrbivaneIcon(px.data(), size);
    auto at = [&](int x, int y) { return px[static_cast<std::size_t>(y * size + x)]; };
    const int frame = size >= 64 ? size / 32 : 1;
    for (int i = 0; i < size; ++i) {
      EXPECT_EQ(at(i, 0), 0xC0C0C0u);
      EXPECT_EQ(at(0, i), 0xC0C0C0u);
      EXPECT_EQ(at(i, size - 1), 0xC0C0C0u);
      EXPECT_EQ(at(size - 1, i), 0xC0C0C0u);
      EXPECT_EQ(at(frame - 1, i), 0xC0C0C0u);
    }
    EXPECT_NE(at(frame, size / 2), 0xC0C0C0u);              // the frame ends there
    EXPECT_EQ(at(size / 2, size / 2), 0u);                   // z near 0 never escapes for c = -1
    EXPECT_EQ(at(frame, frame) & 0x00FFFFu, 0u);              // a corner escapes: pure red
    EXPECT_NE(at(frame, frame), 0u);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        ASSERT_EQ(at(x, y), at(size - 1 - x, y)) << x << "," << y;
        ASSERT_EQ(at(x, y), at(size - 1 - x, size - 1 - y)) << x << "," << y;
      }
  }
}

TEST(Icon, SmallSizesAreNotTheLargeOneShrunk) {
  // Drawn afresh: the 16 px icon's rows are not every other row of the 32 px one.
  std::vector<std::uint32_t> small(16 * 16), large(32 * 32);
  DrawOrbivaneIcon(small.data(), 16);
  DrawOrbivaneIcon(large.data(), 32);
  int differ = 0;
  for (int y = 1; y < 15; ++y)
    for (int x = 1; x < 15; ++x) differ += small[y * 16 + x] != large[(2 * y) * 32 + 2 * x];
  EXPECT_GT(differ, 0);
}
