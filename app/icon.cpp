#include "app/icon.h"

#include <algorithm>

void DrawOrbivaneIcon(std::uint32_t* pixels, int size) {
  // The frame is one pixel wide up to 63 px and grows with the icon beyond, so that it
  // keeps its weight at every size. The picture spans the same part of the plane at every
  // size: the pixel centre x stands for (x - (size - 1) / 2) / (9 size / 32), which at 32 px
  // is (x - 15.5) / 9.
  const int frame = std::max(1, size / 32);
  const double centre = (size - 1) / 2.0, scale = 9.0 * size / 32.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      std::uint32_t p = 0;
      if (x < frame || y < frame || x >= size - frame || y >= size - frame) {
        p = 0xC0C0C0;
      } else {
        double zr = (x - centre) / scale, zi = (centre - y) / scale;
        int n = 0;
        while (n < 24 && zr * zr + zi * zi <= 4) {
          const double t = zr * zr - zi * zi - 1.0;
          zi = 2 * zr * zi;
          zr = t;
          ++n;
        }
        p = n >= 24 ? 0x000000 : static_cast<std::uint32_t>(std::min(255, 40 + 24 * n)) << 16;
      }
      pixels[y * size + x] = p;
    }
}
