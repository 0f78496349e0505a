#include "render/overview.h"

#include "complex/decided.h"
#include "render/worker_pool.h"

ORBIVANE_ARITHMETIC_BEGIN

std::uint32_t MandelbrotMap[MapColumns * MapRows] = {};

namespace {

// The escape test s > 4, s = R64(R64(x^2) + R64(y^2)) the extended sum of the squares, from
// the double W = RN(RN(x^2) + RN(y^2)) where that decides it: W lies within a factor
// (1 +- 2^-53)^2 of |z|^2 (the orbit stops near 4, far from underflow) and s within
// (1 +- 2^-64)^2, so W <= 4 - 2^-48 gives |z|^2 < 4 - 2^-49 and s below 4, and
// W >= 4 + 2^-48 gives |z|^2 > 4 + 2^-49 and s above 4.
[[maybe_unused]] bool Escaped(const TComplex& z) {
  const double w = z.Re * z.Re + z.Im * z.Im;
  if (w <= 4 - 0x1p-48) return false;
  if (w >= 4 + 0x1p-48) return true;
  return static_cast<Extended>(z.Re) * z.Re + static_cast<Extended>(z.Im) * z.Im > 4;
}

// Where Decided, each step z^2 + c comes from doubles first (complex/decided.h) and the
// escape test from the double modulus: the same doubles and counts, where the extended type
// is the software one much faster.
// Rows kFirst <= k <= kLast of the table, k = 100 Im c. Only Im c <= 0 is iterated: the
// conjugate parameter runs through the exactly conjugate orbit (ComplexMul negates the
// imaginary part exactly), so each count is stored in row k + 116 and in its mirror row
// 116 - k. Every cell depends on its own c alone.
template <bool Decided>
void ComputeRows(int kFirst, int kLast) {
  for (int k = kFirst; k <= kLast; ++k) {
    const double im = static_cast<double>(static_cast<Extended>(k) / 100);
    for (int m = -140; m <= 140; ++m) {
      const TComplex c = {static_cast<double>(static_cast<Extended>(m) / 100 - ExtendedConstant(0xb.333333333333333p-4L)), im};
      TComplex z = c;
      int n = 0;
      for (;;) {
        ++n;
        if (!(Decided && DecidedComplexSquareAdd(z, c, z))) {
          ComplexMul(z, z, z);
          ComplexAdd(z, c, z);
        }
        if constexpr (Decided) {
          if (Escaped(z) || n == 128) break;
        } else {
          const Extended s = static_cast<Extended>(z.Re) * z.Re + static_cast<Extended>(z.Im) * z.Im;
          if (s > 4 || n == 128) break;
        }
      }
      const std::uint32_t colour = static_cast<std::uint32_t>((8 * n) % 256) * 256;
      MandelbrotMap[(m + 140) * MapRows + (k + 116)] = colour;
      MandelbrotMap[(m + 140) * MapRows + (116 - k)] = colour;
    }
  }
}

// The rows in bands, shared among the pool's threads (each band writes its own cells).
constexpr int BandRows = 9;  // 117 rows: 13 bands

template <bool Decided>
void ComputeMap() {
  if (PoolThreads() == 1) return ComputeRows<Decided>(-116, 0);
  auto band = [](int b) { ComputeRows<Decided>(-116 + b * BandRows, -116 + b * BandRows + BandRows - 1); };
  ForEachOnPool(117 / BandRows, band);
}

}  // namespace

void ComputeMandelbrotMap() { ComputeMap<DecidedFirst>(); }
void ComputeMandelbrotMapPlain() { ComputeMap<false>(); }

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

ORBIVANE_ARITHMETIC_END
