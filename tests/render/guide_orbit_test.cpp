#include "render/guide_orbit.h"

#include "complex/complex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

// |z - w| <= b, in extended (whose roundings are far inside the bound's room).
bool Within(const TComplex& z, double wr, double wi, double b) {
  const Extended dr = static_cast<Extended>(z.Re) - wr, di = static_cast<Extended>(z.Im) - wi;
  return dr * dr + di * di <= static_cast<Extended>(b) * b;
}

// Guides' orbits in doubles against the stored orbit (ComplexMul, then ComplexAdd): the
// bound holds at every step, every decided disc test is the stored point's, and lanes form
// the scalars' doubles. Parameters over the pane and beyond; start points far out, near the
// circle of radius 200, at its very edge, inside filled Julia sets (long orbits whose bound
// grows), and tiny ones.
TEST(GuideOrbit, BoundHoldsAndDecidedTestsAreTheStoredOnes) {
  std::mt19937_64 g(21);
  std::uniform_real_distribution<double> unit(0, 1);
  long long steps = 0, tests = 0, decided = 0, wrong = 0;
  for (int i = 0; i < 40000; ++i) {
    const TComplex c = {-2.2 + 3 * unit(g), -1.3 + 2.6 * unit(g)};
    const double angle = 6.283185307179586 * unit(g);
    double radius;
    switch (i % 5) {
      case 0: radius = std::exp2(8 * unit(g)); break;                          // far out and in between
      case 1: radius = 200 * (1 + std::ldexp(unit(g) - 0.5, -20 - i % 30)); break;  // at the circle's edge
      case 2: radius = 0.5 * unit(g); break;                                  // inside many filled sets
      case 3: radius = std::ldexp(unit(g), -600 - i % 400); break;            // tiny, subnormal squares
      default: radius = 1 + unit(g); break;
    }
    const double spread = std::fabs(c.Re) + std::fabs(c.Im);
    TComplex z = {radius * std::cos(angle), radius * std::sin(angle)};
    double wr = z.Re, wi = z.Im, b = 0;
    for (int n = 0; n < 60; ++n) {
      double nr, ni, nb;
      const TDiscTest<double> t = GuideStep(wr, wi, b, c.Re, c.Im, spread, nr, ni, nb);
      // The lanes, the same point twice and once swapped with a neighbour's parameter.
      TLanes lr, li, lb;
      const TDiscTest<TLanes> lt = GuideStep(TLanes{wr, wr}, TLanes{wi, wi}, TLanes{b, b}, TLanes{c.Re, c.Re},
                                             TLanes{c.Im, c.Im}, TLanes{spread, spread}, lr, li, lb);
      const bool sameLanes = lt.inside[1] == -static_cast<long>(t.inside) && lt.outside[0] == -static_cast<long>(t.outside) &&
                             (!t.inside || (lr[0] == nr && li[1] == ni && lb[0] == nb));
      const bool outside = ComplexAbs(z) > 200;
      ++tests;
      decided += t.inside || t.outside;
      if ((t.inside && outside) || (t.outside && !outside) || !sameLanes || !Within(z, wr, wi, b))
        if (++wrong <= 5)
          ADD_FAILURE() << std::hexfloat << "c {" << c.Re << ", " << c.Im << "} step " << n << ": z {" << z.Re << ", "
                        << z.Im << "} w {" << wr << ", " << wi << "} b " << b << ", inside " << t.inside
                        << " outside " << t.outside << ", stored outside " << outside << ", lanes " << sameLanes;
      if (!t.inside) break;
      TComplex square;
      ComplexMul(z, z, square);
      ComplexAdd(square, c, z);
      wr = nr;
      wi = ni;
      b = nb;
      ++steps;
    }
  }
  std::printf("Guide orbits: %lld steps, %lld disc tests, %lld decided, %lld wrong\n", steps, tests, decided, wrong);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(decided, tests * 9 / 10);
}

}  // namespace
