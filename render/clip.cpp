#include "render/clip.h"

#include "complex/decided.h"

#include <cmath>

ORBIVANE_ARITHMETIC_BEGIN

namespace {

// The clipping works on 32-bit signed integers. Sums and products are formed in 64 bits
// and narrowed back to 32 (modulo 2^32, as 32-bit arithmetic wraps): for the offsets that
// occur, a few hundred at most, this is plain integer arithmetic, and for any other input
// it stays defined behaviour.
std::int32_t I32(std::int64_t v) { return static_cast<std::int32_t>(v); }
std::int32_t Add(std::int32_t a, std::int32_t b) { return I32(std::int64_t{a} + b); }
std::int32_t Sub(std::int32_t a, std::int32_t b) { return I32(std::int64_t{a} - b); }
std::int32_t Mul(std::int32_t a, std::int32_t b) { return I32(std::int64_t{a} * b); }

// n / d formed in extended precision and rounded to the nearest integer, exact halves to
// the even one (RoundHalfEven): q(1, 2) = 0, q(3, 2) = 2. The
// callers guarantee d != 0.
std::int32_t Quotient(std::int32_t n, std::int32_t d) {
  return I32(RoundHalfEven(static_cast<Extended>(n) / static_cast<Extended>(d)));
}

}  // namespace

// JuliaOffset; where the extended type is the software one, the same integer from doubles
// alone for the coordinates below 2^20 in modulus (every point of a ray).
std::int32_t SegmentOffset(double v) {
  if (DecidedFirst && std::fabs(v) < 0x1p20) return DoubleJuliaOffset(v);
  return JuliaOffset(v);
}

bool InsidePictureX(std::int32_t x) { return x >= -139 && x <= 139; }
bool InsidePictureY(std::int32_t y) { return y >= -115 && y <= 115; }

void DrawRaySegment(const TComplex& P, const TComplex& Q) {
  DrawRaySegmentBetween(SegmentOffset(P.Re), SegmentOffset(P.Im), SegmentOffset(Q.Re), SegmentOffset(Q.Im));
}

void DrawRaySegmentBetween(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  std::int32_t xs, ys;
  if (InsidePictureX(x0) && InsidePictureY(y0)) {
    // Drawn whole, even where it leaves the box: only the bitmap's edge stops it.
    xs = x0;
    ys = y0;
  } else if (!InsidePictureX(x1) || !InsidePictureY(y1)) {
    return;  // both ends outside the box: nothing, even where the segment crosses it
  } else {
    // P outside, Q inside: start where the segment, followed from Q, meets the border.
    // The divisors are non-zero: each is the difference of an offset outside the box
    // and one inside it.
    const std::int32_t dx = Sub(x0, x1), dy = Sub(y0, y1);
    if (InsidePictureX(x0)) {  // above or below the box
      const std::int32_t B = Sub(y0 > 0 ? 115 : -115, y1);
      xs = Add(x1, Quotient(Mul(B, dx), dy));
      ys = Add(y1, B);
    } else if (InsidePictureY(y0)) {  // left or right of the box
      const std::int32_t A = Sub(x0 > 0 ? 139 : -139, x1);
      xs = Add(x1, A);
      ys = Add(y1, Quotient(Mul(A, dy), dx));
    } else {
      // Beyond a corner: the left or right edge first. If that crossing lies above or
      // below the box, the segment enters through the top or bottom edge, and that
      // crossing is taken on the line from Q through the first one, (x1 + A, y1 + r),
      // where r != 0.
      const std::int32_t A = Sub(x0 > 0 ? 139 : -139, x1);
      const std::int32_t r = Quotient(Mul(A, dy), dx);
      xs = Add(x1, A);
      ys = Add(y1, r);
      if (!InsidePictureY(ys)) {
        const std::int32_t B = Sub(ys > 0 ? 115 : -115, y1);
        xs = Add(x1, Quotient(Mul(B, A), r));
        ys = Add(y1, B);
      }
    }
  }
  TCanvas& canvas = WorkBitmap->Canvas;
  canvas.Pen.Color = clYellow;
  canvas.MoveTo(Add(140, xs), Sub(116, ys));
  canvas.LineTo(Add(140, x1), Sub(116, y1));  // Q's pixel stays unlit
}

ORBIVANE_ARITHMETIC_END
