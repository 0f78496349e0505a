// The window font from the table compiled into the program (builds without FreeType):
// the same glyphs, bit for bit, that the FreeType build rasterises from the same file.
#include "platform/core/glyph_table.h"

bool TRasterFont::Load(const std::string&) {
  for (int ch = 0; ch < 256; ++ch) UnpackGlyph(BuiltinFontGlyphs[ch], glyphs_[ch]);
  source_ = BuiltinFontSource;
  fallback_ = BuiltinFontIsFallback;
  return true;
}
