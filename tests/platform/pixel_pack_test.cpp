// TrueColor packing: at 8 bits a channel the pixel is unchanged, at 10 bits every 8-bit
// value reads back as itself (scaled back and rounded, or by its top 8 bits), at 5 and 6
// bits each value is the nearest the channel has.
#include "platform/sdl2/pixel_pack.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(PixelPack, EightBitChannelsKeepThePixel) {
  TPixelPacker xrgb, argb, xbgr;
  ASSERT_TRUE(xrgb.Init(0xFF0000, 0x00FF00, 0x0000FF));
  ASSERT_TRUE(argb.Init(0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000u));
  ASSERT_TRUE(xbgr.Init(0x0000FF, 0x00FF00, 0xFF0000));
  for (std::uint32_t rgb : {0x000000u, 0xFFFFFFu, 0xC0C0C0u, 0x123456u, 0xFE0180u}) {
    EXPECT_EQ(xrgb.Pack(rgb), rgb);
    EXPECT_EQ(argb.Pack(rgb), rgb | 0xFF000000u);
    EXPECT_EQ(xbgr.Pack(rgb), ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16));
  }
}

TEST(PixelPack, TenBitChannelsReadBackExactly) {
  TPixelPacker p;
  ASSERT_TRUE(p.Init(0x3FF00000, 0x000FFC00, 0x000003FF));  // x2r10g10b10, as on a depth-30 visual
  for (std::uint32_t v = 0; v < 256; ++v) {
    const std::uint32_t px = p.Pack(v << 16 | (255 - v) << 8 | v);
    const std::uint32_t r = px >> 20, g = (px >> 10) & 0x3FF, b = px & 0x3FF;
    EXPECT_EQ(r, b);
    EXPECT_EQ((2 * r * 255 + 1023) / 2046, v) << "rounded back";
    EXPECT_EQ(r >> 2, v) << "top 8 bits";
    EXPECT_EQ(g >> 2, 255 - v) << "top 8 bits";
  }
  EXPECT_EQ(p.Pack(0xFFFFFF), 0x3FFFFFFFu);
}

// Table: bits of the channel; each 8-bit value's packed value is no further from it than
// any other value of the channel.
TEST(PixelPack, NarrowChannelsTakeTheNearestValue) {
  for (int bits : {1, 5, 6, 7}) {
    const int max = (1 << bits) - 1;
    for (int v = 0; v < 256; ++v) {
      const int q = static_cast<int>(NearestChannel(static_cast<std::uint8_t>(v), bits));
      ASSERT_LE(q, max);
      for (int other = 0; other <= max; ++other)
        EXPECT_LE(std::abs(510 * q - 2 * v * max), std::abs(510 * other - 2 * v * max))
            << bits << " bits, v " << v << ": " << q << " against " << other;
    }
  }
  TPixelPacker rgb565;
  ASSERT_TRUE(rgb565.Init(0xF800, 0x07E0, 0x001F));
  EXPECT_EQ(rgb565.Pack(0xFFFFFF), 0xFFFFu);
  EXPECT_EQ(rgb565.Pack(0x040204), 0x0000u);  // below half a step: down
  EXPECT_EQ(rgb565.Pack(0x050305), 0x0821u);  // above half a step: up, where truncation gives 0
}

TEST(PixelPack, RejectsMasksThatAreNoRunOfBits) {
  TPixelPacker p;
  EXPECT_FALSE(p.Init(0, 0xFF00, 0xFF));
  EXPECT_FALSE(p.Init(0xF0F000, 0xFF00, 0xFF));
}

}  // namespace
