#include "render/ray_layer.h"

#include "render/ray_walk.h"

ORBIVANE_ARITHMETIC_BEGIN

void DrawExternalRaysPlain() {
  for (std::int32_t k = 0; k <= 16; ++k) DrawExternalRay({k, 17}, 2.0);
}

// The fast layer computes exactly the doubles of DrawExternalRay and ExternalRayPoint, in
// another order and with less repeated work:
//
// - The rays are independent, the points of one ray are not (each is the guide of the
//   next). So the 17 rays go in lockstep: round i computes point i of every ray, its
//   forward passes side by side and then its backward passes side by side, and the long
//   latencies of the x87 square roots and divisions of one ray overlap those of the others.
//   The points are kept in a table; segments and observer reports follow at the end, ray
//   by ray, in the order of the plain walk.
// - Every far point has the angle num/17 of a turn with num = 2^n k mod 17, and its
//   argument TurnToRadians(num, 17) is a function of num alone. So the 17 cosines and sines
//   are formed once per program, by the same cosl and sinl of the same arguments.
// - The walk's potentials are the same in every picture (the start 2 doubled and then
//   shrunk), and every far potential is one of them doubled n times: the start, the
//   potentials and PowerOfTwo of each far potential are formed once per program.
// - The escape test ComplexAbs(z) > 200 skips its square root where the result cannot
//   matter (OutsideGuideDisc), and the branches of the square root and of the choice of
//   root are selections of bits, so that no mispredicted branch empties the pipeline.
// - Where the extended type is the software one, the guides' orbits enter the result only
//   through their disc tests and as the references that pick each root's side. So they are
//   formed in plain doubles with a bound on their distance from the stored orbit
//   (render/guide_orbit.h), which decides nearly every test and side. The backward steps
//   are formed in doubles (complex/decided.h), two rays at a time in the lanes of one vector
//   (complex/decided_lanes.h), and so are the far points' products; what a bound leaves
//   open is formed by the extended code below, from the stored orbit where it is needed.
// The operations that form each stored double are those of the plain code, one for one.
namespace ray_walk {

// cos and sin of TurnToRadians(num, 17), in extended, as ComplexFromPolar forms them.
const TTurns& Turns() {
  static const TTurns turns = [] {
    TTurns t;
    for (std::int32_t num = 0; num < Rays; ++num) {
      const Extended a = TurnToRadians(num, Rays);
      ExtendedSinCos(a, t.sin[num], t.cos[num]);
      // hi the nearest double, lo the rest: at most 11 bits, exact in double.
      t.cosHi[num] = static_cast<double>(t.cos[num]);
      t.cosLo[num] = static_cast<double>(t.cos[num] - t.cosHi[num]);
      t.sinHi[num] = static_cast<double>(t.sin[num]);
      t.sinLo[num] = static_cast<double>(t.sin[num] - t.sinHi[num]);
    }
    return t;
  }();
  return turns;
}

const TWalkPlan& Plan() {
  static const TWalkPlan plan = [] {
    TWalkPlan t{};
    double p = 2.0;
    while (PowerOfTwo(p) < 200) p = 2 * p;
    t.startRadius = PowerOfTwo(p);
    t.potential[0] = p;
    int points = 0;
    do {
      p = static_cast<double>(ShrinkFactor * p);
      ++points;
      t.potential[points] = p;
      double far = p;
      for (int n = 0; n < FarDepths; ++n) {
        t.radius[points][n] = PowerOfTwo(far);
        if (std::fabs(far) > 500) break;  // the pass ends here
        far = 2 * far;
      }
    } while (!(p <= LastPotential) && points < MaxPoints);
    t.points = points;
    const Extended threshold = DrawnFraction * 2.0;
    for (int i = 1; i <= points; ++i) t.drawn[i] = threshold > t.potential[i];
    return t;
  }();
  return plan;
}

bool OutsideGuideDiscOutOfLine(const TComplex& z) { return OutsideGuideDisc(z); }
TComplex StepForwardOutOfLine(const TComplex& z, const TComplex& c) { return StepForward(z, c); }
TComplex StepBackwardOutOfLine(const TComplex& z, const TComplex& c, const TComplex& reference) {
  return StepBackward(z, c, reference);
}
TComplex FarPointOutOfLine(const TTurns& turns, int num, double radius) { return FarPoint(turns, num, radius); }

}  // namespace ray_walk

namespace {

void Walk(const ray_walk::TBesideWork* beside) {
#if defined(ORBIVANE_FMA_WALKS)
  if constexpr (DecidedFirst)
    if (WalksWithFma()) return WalkRaysFma(beside);
#endif
  WalkRays(beside);
}

}  // namespace

void DrawExternalRays() {
  const TPoolPicture picture;  // the workers wake during the walk's set-up
  Walk(nullptr);
}

void DrawJuliaEscapeWithRays() {
  const TPoolPicture picture;  // the workers wake during the escape picture's set-up
  const ray_walk::TBesideWork beside = {BeginJuliaEscape(), FinishJuliaEscape};
  Walk(&beside);
}

ORBIVANE_ARITHMETIC_END
