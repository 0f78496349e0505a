// Our 0x00RRGGBB pixels in any TrueColor pixel format: each 8-bit channel becomes the
// nearest value of the format's channel (8 bits: itself; 10 bits: a value that reads back
// as the same 8 bits, scaled back and rounded or by its top 8 bits; 5 or 6 bits: the
// nearest colour), packed by the format's masks. Plain C++, no SDL, no X11.
#pragma once

#include <cstdint>

// The nearest value of a channel of `bits` bits (1 to 16) to the 8-bit value v: round(v *
// (2^bits - 1) / 255); no ties occur.
std::uint32_t NearestChannel(std::uint8_t v, int bits);

// A TrueColor format: the channels' masks, contiguous bits each, and the bits that are
// set in every pixel (an alpha channel, opaque).
class TPixelPacker {
 public:
  // False when a mask is empty or not one run of bits.
  bool Init(std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask, std::uint32_t opaqueMask = 0);
  std::uint32_t Pack(std::uint32_t rgb) const {
    return red_[(rgb >> 16) & 0xFF] | green_[(rgb >> 8) & 0xFF] | blue_[rgb & 0xFF] | opaque_;
  }

 private:
  std::uint32_t red_[256] = {}, green_[256] = {}, blue_[256] = {};
  std::uint32_t opaque_ = 0;
};
