// TrueColor packing of our pixels (pixel_pack.h).
#include "platform/sdl2/pixel_pack.h"

std::uint32_t NearestChannel(std::uint8_t v, int bits) {
  const std::uint32_t max = (std::uint32_t{1} << bits) - 1;
  // round(v * max / 255) = floor((2 * v * max + 255) / 510); 2 * v * max is even and 255
  // odd, so the quotient is never a half.
  return (2 * std::uint32_t{v} * max + 255) / 510;
}

namespace {

// The shift and width of a mask that is one run of bits; false otherwise.
bool RunOf(std::uint32_t mask, int& shift, int& bits) {
  if (mask == 0) return false;
  shift = 0;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++shift;
  }
  bits = 0;
  while (mask & 1u) {
    mask >>= 1;
    ++bits;
  }
  return mask == 0 && bits <= 16;
}

}  // namespace

bool TPixelPacker::Init(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask,
                        std::uint32_t opaqueMask) {
  std::uint32_t* tables[3] = {red_, green_, blue_};
  const std::uint32_t masks[3] = {redMask, greenMask, blueMask};
  for (int c = 0; c < 3; ++c) {
    int shift = 0, bits = 0;
    if (!RunOf(masks[c], shift, bits)) return false;
    for (int v = 0; v < 256; ++v) tables[c][v] = NearestChannel(static_cast<std::uint8_t>(v), bits) << shift;
  }
  opaque_ = opaqueMask;
  return true;
}
