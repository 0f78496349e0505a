// Showing the 1x framebuffer on a high-DPI screen: the whole-number scale of a DPI, the
// framebuffer enlarged into k x k blocks (nearest neighbour, exact), and window pixels
// divided back into framebuffer pixels. Includes only std; no Windows types.
#pragma once

#include <algorithm>
#include <cstdint>

// Windows' scale is DPI / 96. Only whole blocks keep pixels exact, and the window must not
// come out larger than the desktop's own scale would make it: k = floor(DPI / 96), at least 1
// (125 %, 150 % and 175 % stay at 1x, 200 % to 299 % give 2x).
constexpr int ScaleOfDpi(int dpi) { return std::max(1, dpi / 96); }

// The framebuffer pixel under window pixel v: floor(v / k), also for points left of or
// above the client area (a captured drag reports those).
constexpr int DivideBack(int v, int k) { return v >= 0 ? v / k : -((-v + k - 1) / k); }

// The smallest multiple of k not below v (v >= 0).
constexpr int RoundUpToBlock(int v, int k) { return (v + k - 1) / k * k; }

// Writes the width x height pixels of src as (k width) x (k height) pixels into dst, each
// source pixel a k x k block. Rows top to bottom, dst rows k width pixels long.
inline void ScaleIntoBlocks(const std::uint32_t* src, int width, int height, int k, std::uint32_t* dst) {
  const std::ptrdiff_t outWidth = static_cast<std::ptrdiff_t>(width) * k;
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = dst + outWidth * k * y;
    const std::uint32_t* in = src + static_cast<std::ptrdiff_t>(width) * y;
    for (int x = 0; x < width; ++x) std::fill_n(row + static_cast<std::ptrdiff_t>(k) * x, k, in[x]);
    for (int r = 1; r < k; ++r) std::copy_n(row, outWidth, row + outWidth * r);
  }
}
