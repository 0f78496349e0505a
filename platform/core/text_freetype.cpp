// The window font through FreeType and fontconfig: the Linux and SDL2 builds.
#include "platform/core/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

namespace {

struct FreeTypeLibrary {
  FT_Library lib = nullptr;
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~FreeTypeLibrary() {
    if (lib) FT_Done_FreeType(lib);
  }
};

std::string FindWithFontconfig(const char* family, bool exactFamily) {
  std::string result;
  if (!FcInit()) return result;
  // Each look-up initialises fontconfig and finishes it again: it happens at start-up at
  // most three times, and leaves none of fontconfig's caches behind.
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (!pat) {
    FcFini();
    return result;
  }
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  if (FcPattern* match = FcFontMatch(nullptr, pat, &res)) {
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    const bool familyOk = !exactFamily || (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch &&
                                           std::string(reinterpret_cast<char*>(fam)) == family);
    if (familyOk && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
      result = reinterpret_cast<char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  FcFini();
  return result;
}

}  // namespace

bool TRasterFont::LoadFile(const std::string& path) {
  static FreeTypeLibrary ft;
  if (!ft.lib || path.empty()) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(ft.lib, path.c_str(), 0, &face) != 0) return false;
  bool ok = false;
  int ascent = 10;
  if (face->num_fixed_sizes > 0 && !FT_IS_SCALABLE(face)) {
    // A bitmap font: take the strike whose line is 13 pixels high.
    for (int i = 0; i < face->num_fixed_sizes; ++i)
      if (face->available_sizes[i].height == 13 && FT_Select_Size(face, i) == 0) {
        ok = true;
        break;
      }
    if (ok && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
    if (ok) ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  } else if (FT_Set_Pixel_Sizes(face, 0, 11) == 0) {
    ok = true;
    ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    if (ascent > 11) ascent = 11;
  }
  if (ok) {
    for (int ch = 0; ch < 256; ++ch) {
      TGlyph& g = glyphs_[ch];
      g = TGlyph{};
      if (ch < 32) continue;
      const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(ch));
      if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) continue;
      const FT_GlyphSlot slot = face->glyph;
      g.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
      g.Left = slot->bitmap_left;
      g.Top = ascent - slot->bitmap_top;
      const FT_Bitmap& bm = slot->bitmap;
      g.Width = static_cast<int>(bm.width) < TGlyph::MaxWidth ? static_cast<int>(bm.width) : TGlyph::MaxWidth;
      g.Height = static_cast<int>(bm.rows) < TGlyph::MaxHeight ? static_cast<int>(bm.rows) : TGlyph::MaxHeight;
      for (int y = 0; y < g.Height; ++y)
        for (int x = 0; x < g.Width; ++x) {
          const unsigned char* row = bm.buffer + y * bm.pitch;
          const bool ink = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0
                                                                : row[x] >= 128;
          g.Bits[y * TGlyph::MaxWidth + x] = ink ? 1 : 0;
        }
    }
    source_ = path;
  }
  FT_Done_Face(face);
  return ok;
}

bool TRasterFont::Load(const std::string& preferredPath) {
  fallback_ = false;
  if (LoadFile(preferredPath)) return true;
  const std::string named = FindWithFontconfig("MS Sans Serif", true);
  if (!named.empty() && LoadFile(named)) return true;
  fallback_ = true;
  const std::string sans = FindWithFontconfig("Liberation Sans", true);
  const bool loaded = (!sans.empty() && LoadFile(sans)) || LoadFile(FindWithFontconfig("sans-serif", false));
  if (loaded) {
    std::fprintf(stderr, "orbivane: font \"MS Sans Serif\" not found; using %s\n", source_.c_str());
  } else {
    std::fprintf(stderr, "orbivane: font \"MS Sans Serif\" not found and no sans-serif font usable; text shows as blank strips\n");
    for (int ch = 0; ch < 256; ++ch) glyphs_[ch] = TGlyph{}, glyphs_[ch].Advance = ch >= 32 ? 6 : 0;
  }
  return loaded;
}
