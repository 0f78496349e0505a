#include "render/overview.h"

#include "support.h"

#include <cmath>
#include <vector>

namespace {

// The green byte of picture pixel (x, y) as the window shows it after the first paint.
class OverviewTest : public ProgramTest {
 protected:
  TColor Picture(int x, int y) const { return At(60 + x, 124 + y); }
};

TEST_F(OverviewTest, KnownPixels) {
  struct Case {
    int x, y;
    unsigned green;
  };
  const Case cases[] = {
      {210, 116, 0},    // c = 0, never escapes
      {10, 116, 0},     // c = -2: |z|^2 = 4 is not an escape
      {235, 116, 0},    // c = 1/4
      {236, 116, 232},  // 0.26: 29 steps
      {240, 116, 88},   {260, 116, 32}, {280, 116, 16}, {0, 116, 8}, {0, 0, 8},
      {180, 50, 248},   // -0.3 + 0.66i: 63 steps
      {68, 115, 0},     // -1.42 + 0.01i escapes after exactly 32 steps
      {86, 108, 0},     {140, 90, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Picture(c.x, c.y), c.green << 8) << c.x << "," << c.y;
}

TEST_F(OverviewTest, ConjugateRowsMatchAndFarParametersEscapeAtOnce) {
  for (int x = 0; x < 281; ++x)
    for (int y = 0; y < 233; ++y) {
      ASSERT_EQ(Picture(x, y), Picture(x, 232 - y)) << x << "," << y;
      const TColor p = Picture(x, y);
      ASSERT_EQ(p & 0xFF00FFu, 0u) << "only green is used";
      const double re = (x - 210) / 100.0, im = (116 - y) / 100.0;
      if (std::hypot(re, im) > 2.0001) {
        ASSERT_EQ(p, 8u << 8) << x << "," << y;
      }
    }
}

TEST_F(OverviewTest, TableIsThePlainOneCellForCell) {
  // Where the extended type is the software one the table is formed from doubles first;
  // every count must be that of the extended operations.
  std::vector<std::uint32_t> fast(MandelbrotMap, MandelbrotMap + MapColumns * MapRows);
  ComputeMandelbrotMapPlain();
  int differ = 0;
  for (int i = 0; i < MapColumns * MapRows; ++i)
    if (MandelbrotMap[i] != fast[i] && ++differ <= 5)
      ADD_FAILURE() << "column " << i / MapRows << " row " << i % MapRows << ": " << fast[i] << ", plain "
                    << MandelbrotMap[i];
  EXPECT_EQ(differ, 0);
}

TEST_F(OverviewTest, TableColumnsAndRowsRunAsStated) {
  // Column J, row R is element J * 233 + R; row 0 is Im c = -1.16 (shown at the bottom).
  EXPECT_EQ(MandelbrotMap[210 * 233 + 116], 0u);
  EXPECT_EQ(MandelbrotMap[180 * 233 + (232 - 50)], 248u << 8);
  EXPECT_EQ(MandelbrotMap[180 * 233 + 50], 248u << 8);
}

TEST_F(OverviewTest, PaintLeavesTheOverviewInWorkBitmapAndTheSilverPen) {
  // The first paint (no Julia picture yet) ends with PaintMandelbrotPane and the frame.
  for (int y = 0; y < 233; ++y)
    for (int x = 0; x < 281; ++x) {
      ASSERT_EQ(Work(x, y), MandelbrotMap[x * 233 + (232 - y)]) << x << "," << y;
      ASSERT_EQ(Work(x, y), Picture(x, y)) << x << "," << y;
    }
  EXPECT_EQ(form->Canvas.Pen.Color, clSilver);
  // Only the frames and the overview are drawn: the rest of the client area stays black.
  for (int y = 0; y < 487; ++y)
    for (int x = 0; x < 708; ++x) {
      const bool overview = x >= 59 && x <= 341 && y >= 123 && y <= 357;
      const bool juliaFrame = (x == 359 || x == 641) ? y >= 123 && y <= 357
                                                     : (y == 123 || y == 357) && x >= 359 && x <= 641;
      if (!overview) {
        ASSERT_EQ(At(x, y), juliaFrame ? clSilver : clBlack) << x << "," << y;
      }
    }
}

TEST_F(OverviewTest, FramedExactlyOnePixelOutside) {
  for (int x = 59; x <= 341; ++x) {
    EXPECT_EQ(At(x, 123), clSilver) << x;
    EXPECT_EQ(At(x, 357), clSilver) << x;
    EXPECT_EQ(At(x + 300, 123), clSilver) << x;  // the Julia frame, 359..641
    EXPECT_EQ(At(x + 300, 357), clSilver) << x;
  }
  for (int y = 123; y <= 357; ++y) {
    EXPECT_EQ(At(59, y), clSilver) << y;
    EXPECT_EQ(At(341, y), clSilver) << y;
    EXPECT_EQ(At(359, y), clSilver) << y;
    EXPECT_EQ(At(641, y), clSilver) << y;
  }
  // The picture fills the inside of its frame: its edge pixels are overview colours.
  EXPECT_EQ(At(60, 124), 8u << 8);
  EXPECT_EQ(At(340, 356), 8u << 8);
}

}  // namespace
