// What every build of the window font shares, however its glyphs were loaded.
#include "platform/core/text.h"

int TRasterFont::TextWidth(std::string_view text) const {
  int w = 0;
  for (char ch : text) w += Glyph(ch).Advance;
  return w;
}

const TRasterFont& WindowFont() {
  static TRasterFont font;
  static const bool loaded = (font.Load(kWindowFontPath), true);
  (void)loaded;
  return font;
}
