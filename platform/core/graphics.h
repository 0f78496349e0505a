// The class library's drawing types, in software: TColor, TBitmap, TCanvas and its
// pen, brush and font. Includes only std. A canvas draws into 32-bit 0x00RRGGBB pixel
// memory it does not own; x runs right, y runs down, (0, 0) is the top-left pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

// 0x00BBGGRR: red in the low byte, as on the original platform.
using TColor = std::uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clWindowText = clBlack;

// A pixel of the surfaces is 0x00RRGGBB, the order a screen wants.
constexpr std::uint32_t ColorToPixel(TColor c) {
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr TColor PixelToColor(std::uint32_t p) {
  return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

struct TPoint {
  int X = 0;
  int Y = 0;
};

struct TSurface {
  std::uint32_t* Pixels = nullptr;  // Height rows of Width pixels each
  int Width = 0;
  int Height = 0;
};

class TBitmap;

struct TPen {
  TColor Color = clBlack;
};
struct TBrush {
  TColor Color = clWhite;
};
struct TFont {
  TColor Color = clWindowText;
};

class TCanvas {
 public:
  TPen Pen;
  TBrush Brush;
  TFont Font;

  void Attach(TSurface s) { surface_ = s; }
  const TSurface& Surface() const { return surface_; }

  // A pixel outside the surface is ignored on write and reads as black.
  void SetPixel(int x, int y, TColor c) {
    if (static_cast<unsigned>(x) < static_cast<unsigned>(surface_.Width) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(surface_.Height))
      surface_.Pixels[y * surface_.Width + x] = ColorToPixel(c);
  }
  TColor GetPixel(int x, int y) const;

  void MoveTo(int x, int y) { penPos_ = {x, y}; }
  TPoint PenPos() const { return penPos_; }
  // Lights the pixels from the pen position up to, not including, (x, y) in the pen
  // colour; the pen then stands at (x, y). On a tie the smaller minor coordinate wins.
  void LineTo(int x, int y);
  // Outline in the pen colour, inside in the brush colour; covers x1 <= x < x2, y1 <= y < y2.
  void Rectangle(int x1, int y1, int x2, int y2);
  // The text in the font colour on an opaque strip in the brush colour, as wide as the
  // text's advance and one line high, its top-left corner at (x, y).
  void TextOut(int x, int y, std::string_view text);
  int TextWidth(std::string_view text) const;
  // Unscaled copy of the bitmap, its top-left corner at (x, y).
  void Draw(int x, int y, const TBitmap& bitmap);

 private:
  TSurface surface_;
  TPoint penPos_;
};

class TBitmap {
 public:
  TBitmap() { Canvas.Attach({}); }
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  // Each change of size allocates anew; the picture becomes white.
  void SetHeight(int h) { Resize(width_, h); }
  void SetWidth(int w) { Resize(w, height_); }
  int Width() const { return width_; }
  int Height() const { return height_; }

  TCanvas Canvas;

 private:
  void Resize(int w, int h);
  std::unique_ptr<std::uint32_t[]> pixels_;
  int width_ = 0;
  int height_ = 0;
};
