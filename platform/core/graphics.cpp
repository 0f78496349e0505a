#include "platform/core/graphics.h"

#include "extended/int128.h"
#include "platform/core/text.h"

#include <algorithm>
#include <cstdlib>

TColor TCanvas::GetPixel(int x, int y) const {
  if (static_cast<unsigned>(x) < static_cast<unsigned>(surface_.Width) &&
      static_cast<unsigned>(y) < static_cast<unsigned>(surface_.Height))
    return PixelToColor(surface_.Pixels[y * surface_.Width + x]);
  return clBlack;
}

namespace {

// The minor coordinate of the steps k, k + 1, ... of a line of major extent n > 0 and
// minor extent d (|d| <= n): the integer nearest to k d / n, an exact half going to the
// smaller one, that is floor((2 k d + n - 1) / (2 n)). The first value is found by one
// division in 128 bits (k d of a line across the whole int range needs 65), the rest by
// adding 2 d to the remainder, which never leaves 64 bits.
class TMinorWalk {
 public:
  TMinorWalk(long long k, long long d, long long n) : twoD_(2 * d), twoN_(2 * n) {
    const Int128 num = static_cast<Int128>(2 * k) * d + n - 1;
    Int128 q = num / twoN_, r = num % twoN_;
    if (r < 0) {
      r += twoN_;
      --q;
    }
    minor_ = static_cast<long long>(q);
    rem_ = static_cast<long long>(r);
  }
  long long Minor() const { return minor_; }
  void Step() {
    rem_ += twoD_;
    if (rem_ >= twoN_) {
      rem_ -= twoN_;
      ++minor_;
    } else if (rem_ < 0) {
      rem_ += twoN_;
      --minor_;
    }
  }

 private:
  long long twoD_, twoN_, minor_ = 0, rem_ = 0;
};

// The steps k of [0, n) whose coordinate m0 + k * s (s = +1 or -1) lies in [0, size).
void VisibleSteps(long long m0, long long s, long long n, long long size, long long& lo, long long& hi) {
  lo = s > 0 ? -m0 : m0 - size + 1;
  hi = s > 0 ? size - m0 : m0 + 1;
  lo = std::max(lo, 0LL);
  hi = std::min(hi, n);
}

}  // namespace

// Pixel k of a line (k = 0 .. n - 1, n the major extent) lies in major column or row
// m0 + k * s and at the minor offset k * d / n rounded to the nearest integer, an exact
// half to the smaller coordinate. This is the diamond rule of the classic GDI for lines
// between pixel centres: start pixel lit, end pixel not, one pixel per major step.
// Only the steps whose major coordinate falls on the surface are visited.
void TCanvas::LineTo(int x, int y) {
  const int x0 = penPos_.X, y0 = penPos_.Y;
  penPos_ = {x, y};
  const long long dx = static_cast<long long>(x) - x0, dy = static_cast<long long>(y) - y0;
  const long long adx = std::llabs(dx), ady = std::llabs(dy);
  const std::uint32_t pixel = ColorToPixel(Pen.Color);
  auto plot = [&](long long px, long long py) {
    if (px >= 0 && px < surface_.Width && py >= 0 && py < surface_.Height)
      surface_.Pixels[py * surface_.Width + px] = pixel;
  };
  long long lo = 0, hi = 0;
  if (adx >= ady) {
    const long long sx = dx < 0 ? -1 : 1;
    VisibleSteps(x0, sx, adx, surface_.Width, lo, hi);
    if (lo >= hi) return;
    for (TMinorWalk minor(lo, dy, adx); lo < hi; ++lo, minor.Step()) plot(x0 + lo * sx, y0 + minor.Minor());
  } else {
    const long long sy = dy < 0 ? -1 : 1;
    VisibleSteps(y0, sy, ady, surface_.Height, lo, hi);
    if (lo >= hi) return;
    for (TMinorWalk minor(lo, dx, ady); lo < hi; ++lo, minor.Step()) plot(x0 + minor.Minor(), y0 + lo * sy);
  }
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  const int l = std::max(std::min(x1, x2), 0), r = std::min(std::max(x1, x2), surface_.Width);
  const int t = std::max(std::min(y1, y2), 0), b = std::min(std::max(y1, y2), surface_.Height);
  const int L = std::min(x1, x2), R = std::max(x1, x2), T = std::min(y1, y2), B = std::max(y1, y2);
  const std::uint32_t pen = ColorToPixel(Pen.Color), brush = ColorToPixel(Brush.Color);
  for (int yy = t; yy < b; ++yy) {
    std::uint32_t* row = surface_.Pixels + yy * surface_.Width;
    const bool edgeRow = yy == T || yy == B - 1;
    for (int xx = l; xx < r; ++xx) row[xx] = (edgeRow || xx == L || xx == R - 1) ? pen : brush;
  }
}

int TCanvas::TextWidth(std::string_view text) const { return WindowFont().TextWidth(text); }

void TCanvas::TextOut(int x, int y, std::string_view text) {
  const TRasterFont& font = WindowFont();
  const long long w = font.TextWidth(text), h = font.LineHeight();
  // The strip x <= px < x + w, y <= py < y + h, cut to the surface.
  const long long left = std::max<long long>(x, 0), right = std::min<long long>(x + w, surface_.Width);
  const long long top = std::max<long long>(y, 0), bottom = std::min<long long>(y + h, surface_.Height);
  if (left >= right || top >= bottom) return;
  const std::uint32_t bg = ColorToPixel(Brush.Color), fg = ColorToPixel(Font.Color);
  for (long long yy = top; yy < bottom; ++yy)
    std::fill(surface_.Pixels + yy * surface_.Width + left, surface_.Pixels + yy * surface_.Width + right,
              bg);
  long long pen = x;
  for (char ch : text) {
    const TGlyph& g = font.Glyph(ch);
    for (int gy = 0; gy < g.Height; ++gy)
      for (int gx = 0; gx < g.Width; ++gx)
        if (g.Bits[gy * TGlyph::MaxWidth + gx]) {
          const long long px = pen + g.Left + gx, py = static_cast<long long>(y) + g.Top + gy;
          // Ink never leaves the text's own strip.
          if (px >= left && px < right && py >= top && py < bottom)
            surface_.Pixels[py * surface_.Width + px] = fg;
        }
    pen += g.Advance;
  }
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  const TSurface& src = bitmap.Canvas.Surface();
  // The source rectangle x <= px < x + Width, y <= py < y + Height, cut to the surface.
  const long long x0 = std::max<long long>(x, 0);
  const long long x1 = std::min<long long>(static_cast<long long>(x) + src.Width, surface_.Width);
  const long long y0 = std::max<long long>(y, 0);
  const long long y1 = std::min<long long>(static_cast<long long>(y) + src.Height, surface_.Height);
  for (long long yy = y0; x0 < x1 && yy < y1; ++yy)
    std::copy_n(src.Pixels + (yy - y) * src.Width + (x0 - x), x1 - x0,
                surface_.Pixels + yy * surface_.Width + x0);
}

void TBitmap::Resize(int w, int h) {
  width_ = std::max(w, 0);
  height_ = std::max(h, 0);
  const std::size_t n = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  pixels_ = n ? std::make_unique<std::uint32_t[]>(n) : nullptr;
  std::fill_n(pixels_.get(), n, ColorToPixel(clWhite));
  Canvas.Attach({pixels_.get(), width_, height_});
}
