// Whole-number desktop scales and k x k block scaling (desktop_scale.h).
#include "platform/sdl2/desktop_scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

int WholeScale(double scale) {
  if (!(scale >= 1.0)) return 1;  // also NaN
  return static_cast<int>(std::min(std::floor(scale), 16.0));
}

namespace {

// Parses a decimal number "192", "192.0" or "144.5" without the C library's locale: the
// program runs with the user's decimal separator. Returns -1 when there is no number.
double ParseDpi(const char* p) {
  double v = 0;
  bool digits = false;
  for (; *p >= '0' && *p <= '9'; ++p, digits = true) v = v * 10 + (*p - '0');
  if (*p == '.') {
    double unit = 0.1;
    for (++p; *p >= '0' && *p <= '9'; ++p, unit /= 10, digits = true) v += (*p - '0') * unit;
  }
  return digits ? v : -1;
}

}  // namespace

int ScaleFromXResources(const char* resources) {
  if (!resources) return 1;
  static constexpr char Name[] = "Xft.dpi:";
  int k = 1;
  for (const char* line = resources; *line;) {
    if (std::strncmp(line, Name, sizeof Name - 1) == 0) {
      const char* v = line + sizeof Name - 1;
      while (*v == ' ' || *v == '\t') ++v;
      const double dpi = ParseDpi(v);
      if (dpi > 0) k = WholeScale(dpi / 96.0);  // the last entry wins, as in Xlib
    }
    const char* end = std::strchr(line, '\n');
    if (!end) break;
    line = end + 1;
  }
  return k;
}

void ScaleBlocks(const std::uint32_t* src, int w, int h, int srcPitch, std::uint32_t* dst, int dstW, int dstH,
                 int dstPitch, int k) {
  const int shownW = std::min(w * k, dstW);
  const int rowBytes = dstW * static_cast<int>(sizeof *dst);
  for (int y = 0; y < dstH;) {
    std::uint32_t* row = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
    const int sy = y / k;
    if (sy >= h) {
      std::memset(row, 0, static_cast<std::size_t>(rowBytes));
      ++y;
      continue;
    }
    const std::uint32_t* from = src + static_cast<std::ptrdiff_t>(sy) * srcPitch;
    if (k == 1) {
      std::memcpy(row, from, static_cast<std::size_t>(shownW) * sizeof *dst);
    } else {
      int x = 0;
      for (int sx = 0; x < shownW; ++sx) {
        const std::uint32_t pixel = from[sx];
        for (const int end = std::min(x + k, shownW); x < end; ++x) row[x] = pixel;
      }
    }
    std::fill(row + shownW, row + dstW, 0u);
    // The block's other rows are copies of its first.
    const int last = std::min((sy + 1) * k, dstH);
    for (int y2 = y + 1; y2 < last; ++y2)
      std::memcpy(dst + static_cast<std::ptrdiff_t>(y2) * dstPitch, row, static_cast<std::size_t>(rowBytes));
    y = last;
  }
}
