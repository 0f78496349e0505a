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

// The first pixel of [0, n) where a and b differ, n when they are equal. Blocks of 64 pixels
// are reduced without a branch inside (which a compiler turns into vector instructions), and
// only the block that differs is searched pixel by pixel: memcmp, which std::equal calls, is a
// byte loop in some C libraries (emscripten's), and a present compares the whole window.
inline int FirstDifference(const std::uint32_t* a, const std::uint32_t* b, int n) {
  constexpr int block = 64;
  int i = 0;
  for (; i + block <= n; i += block) {
    std::uint32_t any = 0;
    for (int j = 0; j < block; ++j) any |= a[i + j] ^ b[i + j];
    if (any != 0) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// One past the last pixel of [0, n) where a and b differ, 0 when they are equal; blocks as above.
inline int EndOfDifferences(const std::uint32_t* a, const std::uint32_t* b, int n) {
  constexpr int block = 64;
  int i = n;
  for (; i >= block; i -= block) {
    std::uint32_t any = 0;
    for (int j = i - block; j < i; ++j) any |= a[j] ^ b[j];
    if (any != 0) break;
  }
  while (i > 0 && a[i - 1] == b[i - 1]) --i;
  return i;
}

// The smallest box that holds every pixel where two width x height pictures differ;
// empty when they are equal.
inline TPixelBox ChangedBox(const std::uint32_t* now, const std::uint32_t* before, int width, int height) {
  TPixelBox box{width, height, 0, 0};
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* a = now + static_cast<std::ptrdiff_t>(width) * y;
    const std::uint32_t* b = before + static_cast<std::ptrdiff_t>(width) * y;
    const int left = FirstDifference(a, b, width);
    if (left == width) continue;
    const int right = EndOfDifferences(a, b, width);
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
