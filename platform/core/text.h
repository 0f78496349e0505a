// The window's font as 1-bit glyphs: "MS Sans Serif" at a character height of 11
// pixels and a line height of 13, rasterised once by FreeType into fixed tables.
// Includes only std; FreeType and fontconfig stay inside text_freetype.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct TGlyph {
  static constexpr int MaxWidth = 32;
  static constexpr int MaxHeight = 32;
  int Advance = 0;  // pen advance in pixels
  int Left = 0;     // ink origin relative to the pen position
  int Top = 0;      // ink origin relative to the top of the line
  int Width = 0;
  int Height = 0;
  std::uint8_t Bits[MaxWidth * MaxHeight] = {};  // 1 = ink, row-major, MaxWidth per row
};

class TRasterFont {
 public:
  // Loads the font file at preferredPath (a .fon strike of 13 pixels' line height, or a
  // scalable face set to 11 pixels). Where that fails, fontconfig's "MS Sans Serif" and
  // then its plain sans-serif are tried, with one line of warning on standard error.
  // With no usable font at all, every glyph is an empty box 6 pixels wide.
  // Builds without FreeType (Windows) take the glyphs from the table that was made from
  // that font file at build time (glyph_table.h) and read no file.
  bool Load(const std::string& preferredPath);

  const TGlyph& Glyph(char ch) const { return glyphs_[static_cast<unsigned char>(ch)]; }
  int TextWidth(std::string_view text) const;
  int LineHeight() const { return 13; }
  const std::string& Source() const { return source_; }  // file the glyphs came from
  bool IsFallback() const { return fallback_; }

 private:
  bool LoadFile(const std::string& path);
  TGlyph glyphs_[256];
  std::string source_;
  bool fallback_ = false;
};

// The standard place of Debian's fonts-wine "MS Sans Serif".
inline constexpr const char* kWindowFontPath = "/usr/share/wine/fonts/sserife.fon";

// The one font of the window and of every bitmap, loaded on first use.
const TRasterFont& WindowFont();
