#include "platform/core/graphics.h"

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

long long FloorDiv(long long n, long long d) {  // d > 0
  long long q = n / d;
  if ((n % d) != 0 && n < 0) --q;
  return q;
}

// The integer nearest to n/d (d > 0), an exact half going to the smaller one.
long long RoundHalfDown(long long n, long long d) { return FloorDiv(2 * n + d - 1, 2 * d); }

}  // namespace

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
  if (adx >= ady) {
    const long long sx = dx < 0 ? -1 : 1;
    for (long long k = 0; k < adx; ++k) plot(x0 + k * sx, y0 + RoundHalfDown(k * dy, adx));
  } else {
    const long long sy = dy < 0 ? -1 : 1;
    for (long long k = 0; k < ady; ++k) plot(x0 + RoundHalfDown(k * dx, ady), y0 + k * sy);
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
  const int w = font.TextWidth(text), h = font.LineHeight();
  const std::uint32_t bg = ColorToPixel(Brush.Color), fg = ColorToPixel(Font.Color);
  for (int yy = std::max(y, 0); yy < std::min(y + h, surface_.Height); ++yy)
    for (int xx = std::max(x, 0); xx < std::min(x + w, surface_.Width); ++xx)
      surface_.Pixels[yy * surface_.Width + xx] = bg;
  int pen = x;
  for (char ch : text) {
    const TGlyph& g = font.Glyph(ch);
    for (int gy = 0; gy < g.Height; ++gy)
      for (int gx = 0; gx < g.Width; ++gx)
        if (g.Bits[gy * TGlyph::MaxWidth + gx]) {
          const int px = pen + g.Left + gx, py = y + g.Top + gy;
          // Ink never leaves the text's own strip.
          if (px >= x && px < x + w && py >= y && py < y + h && px >= 0 && py >= 0 &&
              px < surface_.Width && py < surface_.Height)
            surface_.Pixels[py * surface_.Width + px] = fg;
        }
    pen += g.Advance;
  }
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  const TSurface& src = bitmap.Canvas.Surface();
  const int x0 = std::max(x, 0), x1 = std::min(x + src.Width, surface_.Width);
  if (x0 >= x1) return;
  for (int yy = std::max(y, 0); yy < std::min(y + src.Height, surface_.Height); ++yy)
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
