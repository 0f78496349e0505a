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

// A box of framebuffer pixels: Left <= x < Right, Top <= y < Bottom.
struct TPixelBox {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  constexpr bool Empty() const { return Right <= Left || Bottom <= Top; }
};

// The smallest box that holds every pixel where two width x height pictures differ;
// empty when they are equal.
inline TPixelBox ChangedBox(const std::uint32_t* now, const std::uint32_t* before, int width, int height) {
  TPixelBox box{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* a = now + static_cast<std::ptrdiff_t>(width) * y;
    const std::uint32_t* b = before + static_cast<std::ptrdiff_t>(width) * y;
    if (std::equal(a, a + width, b)) continue;
    int left = 0, right = width;
    while (a[left] == b[left]) ++left;
    while (a[right - 1] == b[right - 1]) --right;
    box = {std::min(box.Left, left), std::min(box.Top, y), std::max(box.Right, right), y + 1};
  }
  return box.Empty() ? TPixelBox{} : box;
}

// Writes the pixels of box of src (rows of width pixels) as k x k blocks into dst, the
// whole picture enlarged k times (rows of k width pixels); dst outside the box's blocks is
// left as it was.
inline void ScaleIntoBlocks(const std::uint32_t* src, int width, TPixelBox box, int k, std::uint32_t* dst) {
  const std::ptrdiff_t outWidth = static_cast<std::ptrdiff_t>(width) * k;
  const std::ptrdiff_t boxWidth = static_cast<std::ptrdiff_t>(box.Right - box.Left) * k;
  for (int y = box.Top; y < box.Bottom; ++y) {
    std::uint32_t* row = dst + outWidth * k * y + static_cast<std::ptrdiff_t>(box.Left) * k;
    const std::uint32_t* in = src + static_cast<std::ptrdiff_t>(width) * y;
    for (int x = box.Left; x < box.Right; ++x)
      std::fill_n(row + static_cast<std::ptrdiff_t>(k) * (x - box.Left), k, in[x]);
    for (int r = 1; r < k; ++r) std::copy_n(row, boxWidth, row + outWidth * r);
  }
}
