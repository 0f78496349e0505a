// The decided pairs (complex/decided.h, DecidedPrincipalSqrt) against their extended
// counterparts, bit for bit: every call that decides must give exactly the counterpart's
// doubles, signs of zeros included, and a complex one that declines must write nothing.
// Random operands of every kind, and the hard cases: results whose 64-bit value lies within
// 8 units of its last place of a midpoint between doubles, or on one. On the soft build the
// counterparts are SoftExtended, on the x87 builds the hardware. ORBIVANE_DIFFTEST_SCALE=N
// runs N times as many cases.
#include "complex/decided.h"
#include "complex/decided_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "render/inverse.h"
#include "random_operands.h"
#include "render/rays.h"

namespace {

long long Scale() { return DifftestScale(); }

struct Rng : TRandomWords {
  // A significand in [1, 2) with 53 random bits.
  double Significand() { return 1.0 + static_cast<double>(Next() >> 12) * 0x1p-52; }
};

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }
bool Same(double a, double b) { return Bits(a) == Bits(b); }
bool Same(const TComplex& a, const TComplex& b) { return Same(a.Re, b.Re) && Same(a.Im, b.Im); }

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The kinds of operands. Plane: |x| below 4, uniformly, as in the pictures; scaled: 2^-30
// to 2^20 by exponent. Few bits: k/60, k/16 and small integers, whose sums and products
// fit in 64 bits and fall on ties at 53. Outside: at the ends of the pairs' range 2^-400 ..
// 2^400 and beyond it (tiny, huge, subnormal, inf, NaN).
enum Kind { kPlane, kScaled, kFewBits, kZero, kOutside };

double FewBitsReal(Rng& g) {
  switch (g.Below(3)) {
    case 0:
      return g.Below(241) / 60.0;
    case 1:
      return g.Below(65) / 16.0;
    default:
      return g.Below(17);
  }
}
double OutsideReal(Rng& g) {
  switch (g.Below(8)) {
    case 0:
      return std::ldexp(g.Significand(), -500);
    case 6:
      return std::ldexp(g.Significand(), g.Coin() ? g.Below(4) - 402 : g.Below(4) + 397);  // about 2^-+400
    case 1:
      return std::ldexp(g.Significand(), 600);
    case 2:
      return static_cast<double>(g.Next() >> 12) * 0x1p-1074;  // subnormal or 0
    case 3:
      return Inf;
    case 4:
      return NaN;
    case 5:
      return std::ldexp(g.Significand(), g.Below(120) - 1022);  // just above underflow
    default:
      return std::ldexp(g.Significand(), 900 + g.Below(124));  // near overflow
  }
}
double Real(Rng& g, Kind k) {
  double m;
  switch (k) {
    case kPlane:
      m = std::ldexp(g.Significand(), 1 - std::countl_zero(g.Next() | 1));
      break;  // [0, 4), density uniform
    case kScaled:
      m = std::ldexp(g.Significand(), g.Below(51) - 30);
      break;
    case kFewBits:
      m = FewBitsReal(g);
      break;
    case kZero:
      m = 0.0;
      break;
    default:
      m = OutsideReal(g);
      break;
  }
  return g.Coin() ? -m : m;
}
double PictureReal(Rng& g) { return Real(g, g.Coin() ? kPlane : kScaled); }
// Mostly picture operands, a share of each other kind.
Kind DrawKind(Rng& g, bool outside = true) {
  const int r = g.Below(100);
  if (r < 55) return kPlane;
  if (r < 80) return kScaled;
  if (r < 90) return kFewBits;
  if (r < 95 || !outside) return kZero;
  return kOutside;
}
// A complex operand: parts of independent kinds, or of equal or nearly equal magnitudes
// (x = +-y, which makes Re z^2 cancel exactly); picture when both parts are plane ones.
TComplex Complex(Rng& g, bool& picture, bool outside = true) {
  const Kind kr = DrawKind(g, outside), ki = DrawKind(g, outside);
  const double re = Real(g, kr);
  double im = Real(g, ki);
  picture = kr == kPlane && ki == kPlane;
  if (g.Below(10) == 0) {
    im = g.Coin() ? re : -re;
    picture = false;
  } else if (g.Below(20) == 0) {
    im = (g.Coin() ? re : -re) * (1 + (g.Below(9) - 4) * 0x1p-52);  // nearly equal
    picture = false;
  }
  return {re, im};
}

// How many units of the 64-bit last place separate the extended v from the nearest
// midpoint between doubles (0: on one, 1024: on a double), or 1024 where v's double is
// zero, subnormal or not finite. r = v - R53(v) is exact; g is the gap between R53(v) and
// its neighbour on r's side, and the 64-bit unit there is g / 2^11.
int MidpointUnits(Extended v) {
  const double h = static_cast<double>(v);
  if (!std::isfinite(h) || std::fabs(h) < 0x1p-1000) return 1024;
  const double r = static_cast<double>(v - h);
  if (r == 0) return 1024;
  const double g = std::fabs(std::nextafter(h, r > 0 ? Inf : -Inf) - h);
  return 1024 - static_cast<int>(std::fabs(r) / g * 2048);
}
constexpr int HardUnits = 8;

// One function's record: calls, decided ones, wrong ones, and the same for the hard cases
// and for the picture operands. Reports the first few wrong results in hex.
struct Tally {
  const char* name;
  long long calls = 0, decided = 0, wrong = 0, hard = 0, ties = 0, hardDecided = 0, picture = 0,
            pictureDecided = 0;
  void Count(bool ok, int units, bool isPicture) {
    ++calls;
    decided += ok;
    hard += units <= HardUnits;
    ties += units == 0;
    hardDecided += ok && units <= HardUnits;
    picture += isPicture;
    pictureDecided += ok && isPicture;
  }
  bool Report() { return ++wrong <= 5; }
  void Print() const {
    const double declined =
        picture ? 100.0 * static_cast<double>(picture - pictureDecided) / static_cast<double>(picture) : 0;
    std::printf(
        "%s: %lld calls, %lld decided; %lld hard (%lld ties), %lld decided; %lld wrong; plane declined %.2f "
        "%%\n",
        name, calls, decided, hard, ties, hardDecided, wrong, declined);
  }
  // Every decided result right, enough hard cases off the midpoints seen, and at most 1 %
  // of the plane operands left to the extended form.
  void Check(long long minNear) const {
    Print();
    EXPECT_EQ(wrong, 0) << name;
    EXPECT_GE(hard - ties, minNear) << name;
    EXPECT_GE(picture, 1000) << name;
    EXPECT_LE(100 * (picture - pictureDecided), picture) << name << ": declines too often";
  }
};

// ---- Sums and exact products ------------------------------------------------------------
// The scalar deciders (DecidedSum, ExactPairStored, DecidedQuotient) are branch-free and
// leave r as scratch when they decline, so only a decided r is compared; the complex ones
// write nothing when they decline, which is checked.

double ExtendedSum(double a, double b) { return static_cast<double>(static_cast<Extended>(a) + b); }
double ExtendedProduct(double a, double b) { return static_cast<double>(static_cast<Extended>(a) * b); }

void CheckSum(Tally& t, double a, double b, bool picture) {
  double r;
  const bool ok = DecidedSum(a, b, r);
  const double want = ExtendedSum(a, b);
  t.Count(ok, MidpointUnits(static_cast<Extended>(a) + b), picture);
  if (ok && !Same(r, want))
    if (t.Report())
      ADD_FAILURE() << std::hexfloat << "DecidedSum(" << a << ", " << b << ") " << ok << " " << r
                    << ", extended " << want;
}

// The pairs b around the midpoint next to a on b's side, at h from a (half a's ulp, or a
// quarter where |a| is a power of two and b points toward zero): b = +-(h + j h 2^-11 +
// t h), so that a + b lies j halves of a 64-bit unit from the midpoint (odd j: a tie at
// 64 bits, even j: on the 64-bit grid, j = 0: on the midpoint itself), moved by t.
template <typename F>
void ForEachSumNearTie(F&& f) {
  const double ks[] = {0, 1, 2, 3, 0x1p52 - 1};  // a = (1 + k 2^-52) 2^e
  const int es[] = {0, 1, -30, 20, -3};
  const double ts[] = {0, 0x1p-12, -0x1p-12, 0x1p-20, -0x1p-20, 0x1p-41, -0x1p-41, 0x1p-52, -0x1p-52};
  for (const double k : ks)
    for (const int e : es)
      for (const bool negA : {false, true})
        for (const bool toward : {false, true}) {
          const double a = std::ldexp(1 + k * 0x1p-52, e) * (negA ? -1 : 1);
          const bool power = k == 0;
          const double h = std::ldexp(power && toward ? 0x1p-54 : 0x1p-53, e);
          const double sign = (toward != negA) ? -1 : 1;
          for (int j = -4; j <= 4; ++j)
            for (const double t : ts) {
              const double b = sign * (h + j * h * 0x1p-11 + t * h);
              f(a, b);
              f(b, a);
            }
        }
}

TEST(DecidedPairs, SumsAndExactProductsAreTheExtendedStores) {
  Tally sum{"DecidedSum"}, product{"ExactPairStored(TwoProduct)"};
  Rng g{1};
  const long long n = 1200000 * Scale();
  for (long long i = 0; i < n; ++i) {
    const Kind ka = DrawKind(g), kb = DrawKind(g);
    const double a = Real(g, ka);
    double b = Real(g, kb);
    const bool cancel = g.Below(16) == 0;
    if (cancel) b = -a * (1 + static_cast<double>(g.Below(5)) * 0x1p-52);
    CheckSum(sum, a, b, ka == kPlane && kb == kPlane && !cancel);
  }
  ForEachSumNearTie([&](double a, double b) { CheckSum(sum, a, b, false); });

  // Products: TwoProduct holds for |a|, |b| < 2^995 and products of at least 2^-968, so
  // the operands stay in 2^-480 .. 2^480 (zeros too). Those whose 64-bit product lies
  // near a midpoint are searched for among further random ones.
  auto productOperand = [&](Kind& k) {
    k = DrawKind(g);
    if (k == kOutside)
      return std::ldexp(g.Significand(), g.Coin() ? -480 + g.Below(60) : 420 + g.Below(60)) *
             (g.Coin() ? -1 : 1);
    return Real(g, k);
  };
  auto checkProduct = [&](double a, double b, bool picture, bool onlyHard) {
    const int units = MidpointUnits(static_cast<Extended>(a) * b);
    if (onlyHard && units > HardUnits) return;
    double r;
    const bool ok = ExactPairStored(TwoProduct(a, b), r);
    const double want = ExtendedProduct(a, b);
    product.Count(ok, units, picture);
    if (ok && !Same(r, want))
      if (product.Report())
        ADD_FAILURE() << std::hexfloat << "ExactPairStored(TwoProduct(" << a << ", " << b << ")) " << ok
                      << " " << r << ", extended " << want;
  };
  for (long long i = 0; i < n; ++i) {
    Kind ka, kb;
    const double a = productOperand(ka), b = productOperand(kb);
    checkProduct(a, b, ka == kPlane && kb == kPlane, false);
  }
  for (long long i = 0; i < n; ++i) checkProduct(PictureReal(g), PictureReal(g), false, true);
  // Products a b = 1 + (i - j / 2) 2^-52 - i j 2^-105 and (2 - i 2^-52)(1 + j 2^-52): for
  // odd j (odd i) just beside a midpoint, so that the 64-bit product is the midpoint
  // itself; across 1 and 2 where the sign of the small terms changes the binade.
  for (int i = 0; i <= 8; ++i)
    for (int j = 1; j <= 9; ++j)
      for (const int e : {0, -7, 12})
        for (const bool neg : {false, true}) {
          const double as[] = {1 + i * 0x1p-52, 2 - (i + 1) * 0x1p-52};
          const double bs[] = {1 - j * 0x1p-53, 1 + j * 0x1p-52};
          for (const double a : as)
            for (const double b : bs) {
              const double sa = std::ldexp(a, e) * (neg ? -1 : 1), sb = std::ldexp(b, -e / 2);
              checkProduct(sa, sb, false, false);
              checkProduct(sb, -sa, false, false);
            }
        }

  sum.Check(4000);
  product.Check(4000);
}

// ---- ComplexAdd, ComplexSub, and the step z^2 + c ---------------------------------------

template <typename Decided, typename Counterpart>
void CheckComplex(Tally& t, const char* what, Decided decided, Counterpart counterpart, const TComplex& a,
                  const TComplex& b, int units, bool picture) {
  const TComplex unset = {0x1.dead5p-77, -0x1.beefp-66};
  TComplex r = unset, want;
  const bool ok = decided(a, b, r);
  counterpart(a, b, want);
  t.Count(ok, units, picture);
  if ((ok && !Same(r, want)) || (!ok && !Same(r, unset)))
    if (t.Report())
      ADD_FAILURE() << std::hexfloat << what << "({" << a.Re << ", " << a.Im << "}, {" << b.Re << ", " << b.Im
                    << "}) " << ok << " {" << r.Re << ", " << r.Im << "}, extended {" << want.Re << ", "
                    << want.Im << "}";
}

void SquareAddByExtended(const TComplex& z, const TComplex& c, TComplex& r) {
  TComplex t;
  ComplexMul(z, z, t);
  ComplexAdd(t, c, r);
}

// The least distance to a midpoint among the values z^2 + c stores: Re and Im of z^2 and
// the two sums with c.
int SquareAddUnits(const TComplex& z, const TComplex& c) {
  const Extended re = static_cast<Extended>(z.Re) * z.Re - static_cast<Extended>(z.Im) * z.Im;
  const Extended im = static_cast<Extended>(z.Re) * z.Im + static_cast<Extended>(z.Im) * z.Re;
  const int u = std::min(MidpointUnits(re), MidpointUnits(im));
  return std::min({u, MidpointUnits(static_cast<Extended>(static_cast<double>(re)) + c.Re),
                   MidpointUnits(static_cast<Extended>(static_cast<double>(im)) + c.Im)});
}

// The escape-time step, z^2 + c rounded to double once, at the end.
void EscapeStepByExtended(const TComplex& z, const TComplex& c, TComplex& r) {
  r.Re = static_cast<double>(static_cast<Extended>(z.Re) * z.Re - static_cast<Extended>(z.Im) * z.Im + c.Re);
  r.Im = static_cast<double>(2 * static_cast<Extended>(z.Re) * z.Im + c.Im);
}

int EscapeStepUnits(const TComplex& z, const TComplex& c) {
  const Extended re = static_cast<Extended>(z.Re) * z.Re - static_cast<Extended>(z.Im) * z.Im + c.Re;
  const Extended im = 2 * static_cast<Extended>(z.Re) * z.Im + c.Im;
  return std::min(MidpointUnits(re), MidpointUnits(im));
}

TEST(DecidedComplex, AddSubAndSquareAddAreTheExtendedOperations) {
  Tally add{"DecidedComplexAdd/Sub"}, square{"DecidedComplexSquareAdd"}, escape{"DecidedEscapeStep"};
  Rng g{2};
  const long long n = 500000 * Scale();
  for (long long i = 0; i < n; ++i) {
    bool pa, pb;
    const TComplex a = Complex(g, pa), b = Complex(g, pb);
    const int u = std::min(MidpointUnits(static_cast<Extended>(a.Re) + b.Re),
                           MidpointUnits(static_cast<Extended>(a.Im) + b.Im));
    CheckComplex(add, "DecidedComplexAdd", DecidedComplexAdd, ComplexAdd, a, b, u, pa && pb);
    const int v = std::min(MidpointUnits(static_cast<Extended>(a.Re) - b.Re),
                           MidpointUnits(static_cast<Extended>(a.Im) - b.Im));
    CheckComplex(add, "DecidedComplexSub", DecidedComplexSub, ComplexSub, a, b, v, pa && pb);
  }
  // The near ties of the sums, in either part, the other part a random picture sum.
  ForEachSumNearTie([&](double a, double b) {
    const double x = PictureReal(g), y = PictureReal(g);
    const int units = MidpointUnits(static_cast<Extended>(a) + b);
    CheckComplex(add, "DecidedComplexAdd", DecidedComplexAdd, ComplexAdd, {a, x}, {b, y}, units, false);
    CheckComplex(add, "DecidedComplexSub", DecidedComplexSub, ComplexSub, {x, a}, {y, -b}, units, false);
  });

  // z^2 + c over every kind of z and c, then picture operands searched for near ties of
  // any of the four stored values.
  for (long long i = 0; i < 2 * n; ++i) {
    bool pz, pc;
    const TComplex z = Complex(g, pz), c = Complex(g, pc);
    CheckComplex(square, "DecidedComplexSquareAdd", DecidedComplexSquareAdd, SquareAddByExtended, z, c,
                 SquareAddUnits(z, c), pz && pc);
  }
  for (long long i = 0; i < 2 * n; ++i) {
    bool pz, pc;
    const TComplex z = Complex(g, pz, false), c = Complex(g, pc, false);
    const int units = SquareAddUnits(z, c);
    if (units <= HardUnits)
      CheckComplex(square, "DecidedComplexSquareAdd", DecidedComplexSquareAdd, SquareAddByExtended, z, c,
                   units, false);
  }
  // The escape-time step likewise, with z = +-c.Im, z real or imaginary, and c with zero
  // parts among them (the cancellations and the exact zeros of the critical orbit).
  for (long long i = 0; i < 2 * n; ++i) {
    bool pz, pc;
    TComplex z = Complex(g, pz, i % 2 == 0), c = Complex(g, pc, false);
    switch (i % 8) {
      case 1: z.Im = g.Coin() ? z.Re : -z.Re; break;
      case 2: z.Im = 0; break;
      case 3: c.Im = 0; break;
      case 4: z = {c.Re, 0.0}; break;
      default: break;
    }
    const int units = EscapeStepUnits(z, c);
    const bool special = i % 8 >= 1 && i % 8 <= 4;
    CheckComplex(escape, "DecidedEscapeStep", DecidedEscapeStep, EscapeStepByExtended, z, c, units,
                 pz && pc && !special);
  }
  for (long long i = 0; i < 2 * n; ++i) {
    bool pz, pc;
    const TComplex z = Complex(g, pz, false), c = Complex(g, pc, false);
    const int units = EscapeStepUnits(z, c);
    if (units <= HardUnits)
      CheckComplex(escape, "DecidedEscapeStep", DecidedEscapeStep, EscapeStepByExtended, z, c, units, false);
  }
  add.Check(4000);
  square.Check(4000);
  escape.Check(4000);
}

// ---- The roots and the quotient ---------------------------------------------------------

// The least distance to a midpoint among the values ComplexSqrt stores: the root's first
// part and the quotient.
int ComplexSqrtUnits(const TComplex& w) {
  if (w.Re == 0 && w.Im == 0) return 1024;
  const Extended m = ExtendedSqrt(static_cast<Extended>(w.Re) * w.Re + static_cast<Extended>(w.Im) * w.Im);
  const double s = std::fabs(w.Im) >= w.Re ? -w.Re : w.Re;
  const Extended h = ExtendedSqrt((m + s) / 2);
  const double hd = static_cast<double>(h);
  return std::min(MidpointUnits(h),
                  MidpointUnits(static_cast<Extended>(w.Im) / (2 * static_cast<Extended>(hd))));
}
// The same for PrincipalSqrt: the modulus, t = s + Re w, and both parts of the root.
int PrincipalSqrtUnits(const TComplex& w) {
  const Extended m = ExtendedSqrt(static_cast<Extended>(w.Re) * w.Re + static_cast<Extended>(w.Im) * w.Im);
  const double s = static_cast<double>(m);
  const Extended t64 = static_cast<Extended>(s) + w.Re;
  const double t = static_cast<double>(t64);
  if (!(t > 0)) return 1024;
  const int u = std::min(MidpointUnits(m), MidpointUnits(t64));
  return std::min({u, MidpointUnits(ExtendedSqrt(static_cast<Extended>(t) / 2)),
                   MidpointUnits(static_cast<Extended>(w.Im) / ExtendedSqrt(2 * static_cast<Extended>(t)))});
}

template <typename Decided, typename Counterpart>
void CheckRoot(Tally& t, const char* what, Decided decided, Counterpart counterpart, const TComplex& w,
               int units, bool picture) {
  const TComplex unset = {0x1.dead5p-77, -0x1.beefp-66};
  TComplex r = unset, want;
  const bool ok = decided(w, r);
  counterpart(w, want);
  t.Count(ok, units, picture);
  if ((ok && !Same(r, want)) || (!ok && !Same(r, unset)))
    if (t.Report())
      ADD_FAILURE() << std::hexfloat << what << "({" << w.Re << ", " << w.Im << "}) " << ok << " {" << r.Re
                    << ", " << r.Im << "}, extended {" << want.Re << ", " << want.Im << "}";
}

TEST(DecidedRoots, RootsAreTheExtendedRoots) {
  Tally root{"DecidedComplexSqrt"}, principal{"DecidedPrincipalSqrt"};
  Rng g{3};
  const long long n = 600000 * Scale();
  for (long long i = 0; i < n; ++i) {
    bool p;
    const TComplex w = Complex(g, p);
    CheckRoot(root, "DecidedComplexSqrt", DecidedComplexSqrt, ComplexSqrt, w, ComplexSqrtUnits(w), p);
    CheckRoot(principal, "DecidedPrincipalSqrt", DecidedPrincipalSqrt, PrincipalSqrt, w,
              PrincipalSqrtUnits(w), p);
  }
  // Near ties searched for among picture operands.
  for (long long i = 0; i < n; ++i) {
    bool p;
    const TComplex w = Complex(g, p, false);
    const int u = ComplexSqrtUnits(w), v = PrincipalSqrtUnits(w);
    if (u <= HardUnits) CheckRoot(root, "DecidedComplexSqrt", DecidedComplexSqrt, ComplexSqrt, w, u, false);
    if (v <= HardUnits)
      CheckRoot(principal, "DecidedPrincipalSqrt", DecidedPrincipalSqrt, PrincipalSqrt, w, v, false);
  }
  // Where the modulus' error weighs most: 0 < Re w nearly |Im w|, so that M - Re w is about
  // 0.41 M and the first part of ComplexSqrt carries 3.4 times the modulus' relative error.
  for (long long i = 0; i < 8 * n; ++i) {
    const double x = std::fabs(PictureReal(g));
    const double y = x * (1 + static_cast<double>(g.Next() >> 44) * 0x1p-28) * (g.Coin() ? -1 : 1);
    const int u = ComplexSqrtUnits({x, y});
    if (u <= HardUnits)
      CheckRoot(root, "DecidedComplexSqrt", DecidedComplexSqrt, ComplexSqrt, {x, y}, u, false);
  }
  // Roots beside powers of two and midpoints: sqrt(4^k (1 + j 2^-52)) = 2^k (1 + j 2^-53
  // - ...) and sqrt(4^k (1 - j 2^-53)) are, for odd j, just beside a midpoint; an imaginary
  // part delta Re moves the root by about delta^2 / 8, up to 8 64-bit units in steps of
  // 2^-72 or finer. The same on the imaginary axis, w = 2 i 4^k (1 + j 2^-52).
  for (const int k : {0, -1, 1, -15, 10})
    for (int j = 1; j <= 5; ++j)
      for (const double m : {1 + j * 0x1p-52, 1 - j * 0x1p-53})
        for (int i = -1; i < 128; ++i) {
          const double delta = i < 0 ? -0.0 : i * 0x1p-36;
          const double a = std::ldexp(m, 2 * k);
          for (const double sign : {1.0, -1.0}) {
            for (const TComplex w : {TComplex{sign * a, delta * a}, TComplex{sign * a, -delta * a},
                                     TComplex{delta * a, 2 * sign * a}, TComplex{-delta * a, 2 * sign * a}}) {
              CheckRoot(root, "DecidedComplexSqrt", DecidedComplexSqrt, ComplexSqrt, w, ComplexSqrtUnits(w),
                        false);
              CheckRoot(principal, "DecidedPrincipalSqrt", DecidedPrincipalSqrt, PrincipalSqrt, w,
                        PrincipalSqrtUnits(w), false);
            }
          }
        }
  root.Check(3000);
  principal.Check(3000);
}

// The root on the side of a reference: random references, and references nearly
// perpendicular to the root (f = i root (1 + e) + tiny), where the side is decided by a
// product sum that cancels and must be declined or right. Each is also given as a nearby
// reference h with its distance bound delta >= |f - h| (as the rays' guides in doubles
// give it): where that decides, the side is that of f.
TEST(DecidedRoots, RootTowardAReferenceIsTheExtendedOne) {
  Rng g{11};
  long long calls = 0, decided = 0, wrong = 0, nearby = 0, nearbyDecided = 0;
  const long long n = 200000 * Scale();
  for (long long i = 0; i < n; ++i) {
    bool p;
    TComplex w = Complex(g, p, false);
    TComplex root;
    ComplexSqrt(w, root);
    const double e = static_cast<double>(g.Below(2001) - 1000) * 0x1p-50;
    TComplex f = i % 2 == 0 ? Complex(g, p, false)
                            : TComplex{-root.Im * (1 + e) + PictureReal(g) * 0x1p-60, root.Re * (1 - e)};
    if (i % 16 == 1) {  // real or imaginary roots against real or imaginary references
      w.Im = i % 32 == 1 ? 0.0 : -0.0;
      f = g.Coin() ? TComplex{0.0, PictureReal(g)} : TComplex{PictureReal(g), g.Coin() ? 0.0 : -0.0};
    }
    const TComplex unset = {0x1.dead5p-77, -0x1.beefp-66};
    TComplex r = unset, want;
    const bool ok = DecidedComplexSqrtToward(w, f, r);
    ComplexSqrtToward(w, f, want);
    ++calls;
    decided += ok;
    if ((ok && !Same(r, want)) || (!ok && !Same(r, unset))) {
      if (++wrong <= 5)
        ADD_FAILURE() << std::hexfloat << "DecidedComplexSqrtToward({" << w.Re << ", " << w.Im << "}, {" << f.Re
                      << ", " << f.Im << "}) " << ok << " {" << r.Re << ", " << r.Im << "}, extended {" << want.Re
                      << ", " << want.Im << "}";
    }
    // h = f moved by at most delta: a random step, or one straight across the root's
    // perpendicular by the whole bound (the step that can change the side).
    const double size = std::fabs(f.Re) + std::fabs(f.Im);
    const double delta = size * std::ldexp(1.0, -10 - g.Below(30));
    const double m = std::hypot(want.Re, want.Im);
    const double t = g.Coin() ? 0.7 * delta : (g.Coin() ? -0.99 : 0.99) * delta;
    const TComplex h = i % 3 == 0 || m == 0 ? TComplex{f.Re + 0.5 * t, f.Im - 0.5 * t}
                                            : TComplex{f.Re + t * want.Re / m, f.Im + t * want.Im / m};
    TComplex rh = unset;
    const bool okh = DecidedComplexSqrtToward(w, h, rh, delta);
    if (i % 2 == 0) {  // random references: the side is plain
      ++nearby;
      nearbyDecided += okh;
    }
    if ((okh && !Same(rh, want)) || (!okh && !Same(rh, unset)))
      if (++wrong <= 5)
        ADD_FAILURE() << std::hexfloat << "DecidedComplexSqrtToward({" << w.Re << ", " << w.Im << "}, {" << h.Re
                      << ", " << h.Im << "}, " << delta << ") " << okh << " {" << rh.Re << ", " << rh.Im
                      << "}, extended toward {" << f.Re << ", " << f.Im << "}: {" << want.Re << ", " << want.Im
                      << "}";
  }
  std::printf("DecidedComplexSqrtToward: %lld calls, %lld decided; %lld random ones nearby, %lld decided; "
              "%lld wrong\n",
              calls, decided, nearby, nearbyDecided, wrong);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(decided, calls * 9 / 10);
  EXPECT_GT(nearbyDecided, nearby * 9 / 10);
}

TEST(DecidedPairs, QuotientsAreTheExtendedQuotients) {
  // v = 0 or 2^-400 < |v| < 2^400, 2^-400 < d < 2^400, inv = 1 / d.
  Tally quotient{"DecidedQuotient"};
  Rng g{4};
  auto check = [&](double v, double d, bool picture, bool onlyHard) {
    const int units = MidpointUnits(static_cast<Extended>(v) / d);
    if (onlyHard && units > HardUnits) return;
    double r;
    const bool ok = DecidedQuotient(v, d, 1.0 / d, r);
    const double want = static_cast<double>(static_cast<Extended>(v) / d);
    quotient.Count(ok, units, picture);
    if (ok && !Same(r, want))
      if (quotient.Report())
        ADD_FAILURE() << std::hexfloat << "DecidedQuotient(" << v << ", " << d << ") " << ok << " " << r
                      << ", extended " << want;
  };
  const long long n = 800000 * Scale();
  for (long long i = 0; i < n; ++i) {
    const Kind kv = DrawKind(g, false), kd = DrawKind(g, false);
    const double v = g.Below(50) == 0 ? std::ldexp(g.Significand(), g.Below(798) - 399) * (g.Coin() ? -1 : 1)
                                      : Real(g, kv);
    double d = std::fabs(g.Below(50) == 0 ? std::ldexp(g.Significand(), g.Below(798) - 399) : Real(g, kd));
    if (d == 0) d = 1 + g.Below(16);
    check(v, d, kv == kPlane && kd == kPlane, false);
  }
  for (long long i = 0; i < n; ++i) {
    const double d = std::fabs(PictureReal(g));
    check(PictureReal(g), d == 0 ? 1 : d, false, true);
  }
  quotient.Check(3000);
}

// The steps of the rays two lanes at a time against the scalar steps: each lane decides
// exactly where DecidedComplexSquareAdd, or DecidedComplexSub and then
// DecidedComplexSqrtToward, decide, with their doubles, whatever the other lane holds.
// Operands as in the tests above, and points z = c + w with w = 0, real, or far out
// (2^-420 .. 2^420).
// An extended factor as the exact pair of its nearest double and the rest, times a double:
// random factors (products of two doubles, with all 64 bits), small ones (a few bits, whose
// products fall on ties at 53), signed zeros, and scales at the ends of the range.
TEST(DecidedPairs, ExtendedTimesDoubleIsTheExtendedProduct) {
  Tally scale{"DecidedScale"};
  Rng g{13};
  const long long n = 800000 * Scale();
  for (long long i = 0; i < n; ++i) {
    const bool few = g.Below(8) == 0;
    Extended e = few ? static_cast<Extended>(FewBitsReal(g)) * FewBitsReal(g)
                     : static_cast<Extended>(PictureReal(g)) * PictureReal(g);
    if (g.Below(64) == 0) e = g.Coin() ? Extended(0.0) : -Extended(0.0);
    const double hi = static_cast<double>(e), lo = static_cast<double>(e - hi);
    double r = few ? FewBitsReal(g) : std::fabs(PictureReal(g));
    if (g.Below(32) == 0) r = std::ldexp(g.Significand(), g.Coin() ? g.Below(8) - 400 : g.Below(8) + 392);
    if (!(PairRange(hi) && PairRange(r))) continue;
    const Extended exact = e * r;
    double got;
    const bool ok = DecidedScale(hi, lo, r, got);
    const double want = static_cast<double>(exact);
    scale.Count(ok, MidpointUnits(exact), !few);
    if (ok && !Same(got, want))
      if (scale.Report())
        ADD_FAILURE() << std::hexfloat << "DecidedScale(" << hi << ", " << lo << ", " << r << ") " << got
                      << ", extended " << want;
  }
  scale.Check(3000);
}

volatile double Sink;

TEST(DecidedLanes, StepsAreTheScalarOnesInEachLane) {
  Rng g{12};
  long long lanes = 0, decided[2] = {0, 0}, wrong = 0;
  const long long n = 200000 * Scale();
  for (long long i = 0; i < n; ++i) {
    TComplex z[2], c[2], f[2];
    for (int l = 0; l < 2; ++l) {
      bool p;
      c[l] = Complex(g, p, false);
      z[l] = Complex(g, p, i % 8 == 0);
      f[l] = Complex(g, p, false);
      switch (g.Below(16)) {
        case 0:
          z[l] = c[l];
          break;
        case 1:
          z[l].Im = c[l].Im;
          break;
        case 2:
          z[l] = {std::ldexp(z[l].Re, g.Below(840) - 420), z[l].Im};
          break;
        default:
          break;
      }
    }
    if (i % 2 == 1) c[1] = c[0];  // the caller's c is one parameter
    const TComplexLanes zl = {TLanes{z[0].Re, z[1].Re}, TLanes{z[0].Im, z[1].Im}};
    const TComplexLanes cl = {TLanes{c[0].Re, c[1].Re}, TLanes{c[0].Im, c[1].Im}};
    const TComplexLanes fl = {TLanes{f[0].Re, f[1].Re}, TLanes{f[0].Im, f[1].Im}};
    // With finite operands (no step of a picture sees another), the lanes raise no
    // floating-point flag that the scalar steps of their operands do not.
    std::feclearexcept(FE_ALL_EXCEPT);
    TComplexLanes r[2];
    // The reference known exactly, or only to within a bound (a guide's orbit in doubles).
    const double delta[2] = {i % 4 < 2 ? 0.0 : std::ldexp(std::fabs(f[0].Re) + std::fabs(f[0].Im), -20 - g.Below(40)),
                             i % 4 < 1 ? 0.0 : std::ldexp(std::fabs(f[1].Re) + std::fabs(f[1].Im), -20 - g.Below(40))};
    const TLaneMask ok[2] = {LaneDecidedSquareAdd(zl, cl, r[0]),
                             LaneDecidedStepBackward(zl, cl, fl, TLanes{delta[0], delta[1]}, r[1])};
    Sink = r[0].Re[0] + r[0].Im[1] + r[1].Re[0] + r[1].Im[1] + static_cast<double>(ok[0][0] + ok[1][1]);
    const int laneFlags = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    std::feclearexcept(FE_ALL_EXCEPT);
    bool scalars[2][2];
    TComplex wants[2][2];
    for (int l = 0; l < 2; ++l) {
      TComplex w;
      scalars[l][0] = DecidedComplexSquareAdd(z[l], c[l], wants[l][0]);
      scalars[l][1] = DecidedComplexSub(z[l], c[l], w) && DecidedComplexSqrtToward(w, f[l], wants[l][1], delta[l]);
    }
    Sink = wants[0][0].Re + wants[1][1].Im;
    const int scalarFlags = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    bool finite = true;
    for (int l = 0; l < 2; ++l)
      for (const double v : {z[l].Re, z[l].Im, c[l].Re, c[l].Im, f[l].Re, f[l].Im}) finite = finite && std::isfinite(v);
    if (finite && (laneFlags & ~scalarFlags))
      if (++wrong <= 5)
        ADD_FAILURE() << std::hexfloat << "flags " << laneFlags << " against " << scalarFlags << " for z {" << z[0].Re
                      << ", " << z[0].Im << "}, {" << z[1].Re << ", " << z[1].Im << "}";
    for (int l = 0; l < 2; ++l) {
      const bool* scalar = scalars[l];
      const TComplex* want = wants[l];
      for (int step = 0; step < 2; ++step) {
        const bool lane = ok[step][l] != 0;
        const TComplex got = {r[step].Re[l], r[step].Im[l]};
        ++lanes;
        decided[step] += lane;
        if (lane != scalar[step] || (lane && !Same(got, want[step])))
          if (++wrong <= 5)
            ADD_FAILURE() << std::hexfloat << (step == 0 ? "forward" : "backward") << " lane " << l << " z {"
                          << z[l].Re << ", " << z[l].Im << "} c {" << c[l].Re << ", " << c[l].Im << "} f {"
                          << f[l].Re << ", " << f[l].Im << "}: lane " << lane << " {" << got.Re << ", " << got.Im
                          << "}, scalar " << scalar[step] << " {" << want[step].Re << ", " << want[step].Im << "}";
      }
    }
  }
  std::printf("Lane steps: %lld lanes, %lld forward and %lld backward decided, %lld wrong\n", lanes, decided[0],
              decided[1], wrong);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(decided[0], lanes / 4);
  EXPECT_GT(decided[1], lanes / 4);
}

}  // namespace
