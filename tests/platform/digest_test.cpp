// The surface digest: its values are pinned (digest files of different builds and days
// must stay comparable), every pixel and every colour bit of the picture enters it, and
// so do the pixels' order and the surface's shape.
#include "platform/headless/digest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

std::uint64_t Digest(std::vector<std::uint32_t> pixels, int width, int height) {
  return SurfaceDigest({pixels.data(), width, height});
}

TEST(SurfaceDigest, ValuesOfTheDefinition) {
  // FNV-1a, 64-bit state, over the units width, height, then the pixels row by row.
  EXPECT_EQ(Digest({}, 0, 0), 0x08328807b4eb6fedull);
  EXPECT_EQ(Digest({0}, 1, 1), 0xd0a6fd18672a1435ull);
  EXPECT_EQ(Digest({0xFF0000, 0x0000FF}, 2, 1), 0x12708800d7f538e1ull);
  EXPECT_EQ(Digest({0xFF0000, 0x0000FF}, 1, 2), 0x787e011bdcefc693ull);  // the shape enters
  EXPECT_EQ(Digest({0x123456, 0xABCDEF, 0, 0xFFFFFF, 0x808080, 0x010101}, 3, 2), 0xb03aa1c9c84ca9f1ull);
}

TEST(SurfaceDigest, EveryPixelAndColourBitEnters) {
  // A 9 x 7 picture: each of its pixels with each of the 24 colour bits flipped alone,
  // and each pair of neighbours swapped, gives a digest of its own.
  const int w = 9, h = 7;
  std::vector<std::uint32_t> pixels(w * h);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>(i * 0x0A0B0Cu) & 0xFFFFFFu;
  std::set<std::uint64_t> seen{Digest(pixels, w, h)};
  std::size_t variants = 1;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    for (int bit = 0; bit < 24; ++bit) {
      std::vector<std::uint32_t> changed = pixels;
      changed[i] ^= 1u << bit;
      seen.insert(Digest(changed, w, h));
      ++variants;
    }
    if (i + 1 < pixels.size()) {
      std::vector<std::uint32_t> swapped = pixels;
      std::swap(swapped[i], swapped[i + 1]);
      seen.insert(Digest(swapped, w, h));
      ++variants;
    }
  }
  EXPECT_EQ(seen.size(), variants);
}

}  // namespace
