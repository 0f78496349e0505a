#include "render/overview.h"

std::uint32_t MandelbrotMap[MapColumns * MapRows] = {};

void ComputeMandelbrotMap() {
  // Only Im c <= 0 is iterated: the conjugate parameter runs through the exactly
  // conjugate orbit (ComplexMul negates the imaginary part exactly), so each count is
  // stored in row k + 116 and in its mirror row 116 - k.
  for (int k = -116; k <= 0; ++k) {
    const double im = static_cast<double>(static_cast<Extended>(k) / 100);
    for (int m = -140; m <= 140; ++m) {
      const TComplex c = {static_cast<double>(static_cast<Extended>(m) / 100 - ExtendedConstant(0xb.333333333333333p-4L)), im};
      TComplex z = c;
      int n = 0;
      for (;;) {
        ++n;
        ComplexMul(z, z, z);
        ComplexAdd(z, c, z);
        const Extended s = static_cast<Extended>(z.Re) * z.Re + static_cast<Extended>(z.Im) * z.Im;
        if (s > 4 || n == 128) break;
      }
      const std::uint32_t colour = static_cast<std::uint32_t>((8 * n) % 256) * 256;
      MandelbrotMap[(m + 140) * MapRows + (k + 116)] = colour;
      MandelbrotMap[(m + 140) * MapRows + (116 - k)] = colour;
    }
  }
}

void PaintMandelbrotPane() {
  TCanvas& bitmap = WorkBitmap->Canvas;
  for (int y = 0; y < PictureHeight; ++y)
    for (int x = 0; x < PictureWidth; ++x) bitmap.SetPixel(x, y, MandelbrotMap[x * MapRows + (232 - y)]);
  WindowCanvas->Draw(MandelCenterX - 140, MandelCenterY - 116, *WorkBitmap);
  DrawSilverFrame(MandelCenterX, MandelCenterY);
}

void DrawSilverFrame(int centerX, int centerY) {
  TCanvas& window = *WindowCanvas;
  window.Pen.Color = clSilver;
  window.MoveTo(centerX - 141, centerY - 117);
  window.LineTo(centerX + 141, centerY - 117);
  window.LineTo(centerX + 141, centerY + 117);
  window.LineTo(centerX - 141, centerY + 117);
  window.LineTo(centerX - 141, centerY - 117);
}
