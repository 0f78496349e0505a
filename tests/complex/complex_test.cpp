#include "complex/complex.h"

#include "support.h"

#include <cmath>
#include <numbers>

namespace {

struct SqrtCase {
  TComplex w, r;
};

TEST(ComplexSqrt, WorkedExamplesAreExact) {
  const SqrtCase cases[] = {
      {{8, -6}, {3, -1}},  {{3, 4}, {2, 1}},    {{3, -4}, {-2, 1}},   {{-8, 6}, {1, 3}},
      {{-8, -6}, {-1, 3}}, {{0, -2}, {-1, 1}},  {{-4, 0.0}, {0.0, 2}}, {{4, 0.0}, {2, 0.0}},
      {{-4, -0.0}, {-0.0, 2}}, {{-9, 0.0}, {0.0, 3}},
  };
  for (const SqrtCase& c : cases) {
    TComplex r;
    ComplexSqrt(c.w, r);
    EXPECT_EQ(r, c.r) << "w = " << c.w;
  }
}

TEST(ComplexSqrt, ZerosPassThroughWithTheirSigns) {
  for (const TComplex w : {TComplex{0.0, 0.0}, TComplex{-0.0, 0.0}, TComplex{0.0, -0.0}, TComplex{-0.0, -0.0}}) {
    TComplex r = {1, 1};
    ComplexSqrt(w, r);
    EXPECT_EQ(r, w);
  }
}

TEST(ComplexSqrt, BranchCutIsTheRayThroughOneMinusI) {
  TComplex r;
  ComplexSqrt({1, -0.999}, r);
  EXPECT_GT(r.Re, 0);
  EXPECT_GT(std::atan2(r.Im, r.Re), -std::numbers::pi / 8);
  ComplexSqrt({1, -1}, r);
  EXPECT_NEAR(std::atan2(r.Im, r.Re), 7 * std::numbers::pi / 8, 1e-15);
  EXPECT_NEAR(std::hypot(r.Re, r.Im), std::pow(2.0, 0.25), 1e-15);
}

TEST(ComplexSqrt, SquaresBackAndKeepsItsArgumentRange) {
  for (int a = -50; a <= 50; ++a)
    for (int b = -50; b <= 50; ++b) {
      if (a == 0 && b == 0) continue;
      const TComplex w = {a / 7.0, b / 3.0};
      TComplex r, sq;
      ComplexSqrt(w, r);
      ComplexMul(r, r, sq);
      const double scale = std::hypot(w.Re, w.Im);
      EXPECT_NEAR(sq.Re, w.Re, 1e-14 * scale) << w;
      EXPECT_NEAR(sq.Im, w.Im, 1e-14 * scale) << w;
      const double arg = std::atan2(r.Im, r.Re);
      EXPECT_GT(arg, -std::numbers::pi / 8) << w;
      EXPECT_LE(arg, 7 * std::numbers::pi / 8 + 1e-15) << w;
    }
}

TEST(ComplexOps, ResultMayBeAnOperand) {
  TComplex z = {1, 2};
  ComplexMul(z, z, z);
  EXPECT_EQ(z, (TComplex{-3, 4}));
  ComplexSub(z, z, z);
  EXPECT_EQ(z, (TComplex{0, 0}));
  TComplex w = {-8, -6};
  ComplexSqrt(w, w);
  EXPECT_EQ(w, (TComplex{-1, 3}));
}

TEST(ComplexOps, IntermediatesAreExtended) {
  // (1 + 2^-30)^2 - 0 * 0 = 1 + 2^-29 + 2^-60 fits an extended significand; rounded to
  // double only after the subtraction of 1 * 1, the 2^-60 survives.
  const TComplex u = {1 + 0x1p-30, 1}, v = {1 + 0x1p-30, -1}, one = {1, 0};
  TComplex r;
  ComplexMul(u, v, r);  // Re = (1 + d)^2 + 1, Im = 0
  ComplexSub(r, one, r);
  EXPECT_EQ(r.Re, 1 + 0x1p-29);  // the double sum already lost 2^-60 here
  const TComplex w = {1 + 0x1p-30, 1};
  ComplexMul(w, w, r);  // Re = (1 + d)^2 - 1 = 2^-29 + 2^-60, exact in extended
  EXPECT_EQ(r.Re, 0x1p-29 + 0x1p-60);
  // A sum rounds once to extended and once to double: 1 + (2^-53 + 2^-64) is first the
  // tie 1 + 2^-53 (to even in extended), which then goes to even again, down to 1; a
  // plain double sum rounds up to 1 + 2^-52.
  const TComplex a = {1, -1}, b = {0x1p-53 + 0x1p-64, -(0x1p-53 + 0x1p-64)};
  ComplexAdd(a, b, r);
  EXPECT_EQ(r, (TComplex{1, -1}));
  const TComplex negB = {-b.Re, -b.Im};
  ComplexSub(a, negB, r);
  EXPECT_EQ(r, (TComplex{1, -1}));
  volatile double plain = 1.0;
  EXPECT_EQ(plain + b.Re, 1 + 0x1p-52) << "the double sum differs, so the case tells them apart";
  EXPECT_EQ(ComplexAbs({3, 4}), 5.0);
  EXPECT_EQ(ComplexAbs({0, 0}), 0.0);
}

}  // namespace
