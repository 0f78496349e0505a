// The compiled-in font table of the Windows build against the glyphs that the program's
// own font loader gives: on Linux that loader is FreeType, so the table must hold the
// very same glyphs; on Windows it is the table itself, and the classic metrics must hold.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/glyph_table.h"

namespace {

TEST(FontTable, HoldsTheWindowFontsGlyphsBitForBit) {
  const TRasterFont& font = WindowFont();
  EXPECT_EQ(font.IsFallback(), BuiltinFontIsFallback);
  EXPECT_EQ(font.Source(), BuiltinFontSource);
  int inked = 0;
  for (int ch = 0; ch < 256; ++ch) {
    TGlyph g;
    UnpackGlyph(BuiltinFontGlyphs[ch], g);
    const TGlyph& f = font.Glyph(static_cast<char>(ch));
    ASSERT_EQ(g.Advance, f.Advance) << ch;
    ASSERT_EQ(g.Left, f.Left) << ch;
    ASSERT_EQ(g.Top, f.Top) << ch;
    ASSERT_EQ(g.Width, f.Width) << ch;
    ASSERT_EQ(g.Height, f.Height) << ch;
    ASSERT_EQ(std::memcmp(g.Bits, f.Bits, sizeof g.Bits), 0) << ch;
    for (const std::uint32_t row : BuiltinFontGlyphs[ch].Rows)
      if (row != 0) {
        ++inked;
        break;
      }
  }
  EXPECT_GT(inked, 90) << "the printable characters have ink";
}

TEST(FontTable, PackingKeepsEveryBitOfTheInkBox) {
  // A glyph with ink in the corners of the largest box and a checkerboard inside.
  TGlyph g;
  g.Advance = 33, g.Left = -1, g.Top = -2, g.Width = TGlyph::MaxWidth, g.Height = TGlyph::MaxHeight;
  for (int y = 0; y < TGlyph::MaxHeight; ++y)
    for (int x = 0; x < TGlyph::MaxWidth; ++x)
      g.Bits[y * TGlyph::MaxWidth + x] = (x + y) % 2 == 0 || x == 31 ? 1 : 0;
  const TPackedGlyph p = PackGlyph(g);
  EXPECT_EQ(p.Rows[0], 0xD5555555u);
  EXPECT_EQ(p.Rows[1], 0xAAAAAAAAu);
  TGlyph back;
  UnpackGlyph(p, back);
  EXPECT_EQ(back.Advance, 33);
  EXPECT_EQ(back.Left, -1);
  EXPECT_EQ(back.Top, -2);
  EXPECT_EQ(std::memcmp(back.Bits, g.Bits, sizeof g.Bits), 0);
}

}  // namespace
