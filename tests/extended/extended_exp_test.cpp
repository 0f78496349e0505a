// The exponential as the rays use it: PowerOfTwo(p) = (double) ExtendedExp((Extended) p ln 2)
// for the potentials of the ray walks. On the x87 builds ExtendedExp is the C library's
// expl; the soft type's own (extended/extended_exp.cpp) must give its bits for every
// argument the program passes. Where the x87 is there (x86-64) it is the oracle; elsewhere
// a digest of all those results, made here, stands in for it.
#include "extended/extended.h"
#include "render/ray_layer.h"
#include "render/rays.h"
#include "render/work_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr Extended Ln2 = ExtendedConstant(0xb.17217f7d1cf79acp-4L);  // as in PowerOfTwo

// The sign-and-exponent word and the significand of an extended value.
struct Bits {
  std::uint16_t se;
  std::uint64_t m;
  bool operator==(const Bits&) const = default;
};
#if ORBIVANE_EXTENDED_IS_SOFT
Bits SoftBits(SoftExtended v) { return {v.SignExponent(), v.Significand()}; }
Bits BitsOf(Extended v) { return SoftBits(v); }
#else
Bits BitsOf(Extended v) {
  Bits b;
  std::memcpy(&b.m, &v, sizeof b.m);
  std::memcpy(&b.se, reinterpret_cast<const unsigned char*>(&v) + 8, sizeof b.se);
  return b;
}
#endif
std::string Hex(Bits b) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04x:%016" PRIx64, b.se, b.m);
  return buf;
}
std::string Hex(Extended v) { return Hex(BitsOf(v)); }

// Every argument of PowerOfTwo in the program, from the code of the walks (rays.cpp,
// ray_layer.cpp): the start potential 2 doubled while 2^p < 200 (2, 4, 8); the potentials
// p_1, p_2, ... of the walk, p_i = (double) (ShrinkFactor p_(i-1)) from p_0 = 8 until one
// is at most LastPotential (that one included); and for each p_i the far potentials
// p_i 2^n of every depth n a forward pass can reach: it stops at the first one beyond 500
// (or at depth 199, never reached from p_i > 0.0001). Doubling is exact, and from
// p_10 = 4 on the walk repeats itself halved, so the set is small.
std::vector<double> ProgramPotentials() {
  std::set<double> set;
  double p = 2;
  for (;; p = 2 * p) {
    set.insert(p);
    if (!(PowerOfTwo(p) < 200)) break;
  }
  do {
    p = static_cast<double>(ShrinkFactor * p);
    double far = p;
    for (int n = 0; n <= 199; ++n, far = 2 * far) {
      set.insert(far);
      if (std::fabs(far) > 500) break;
    }
  } while (!(p <= LastPotential));
  return {set.begin(), set.end()};
}

TEST(ExtendedExp, TheProgramsArgumentsAreTheWalksPotentialsAndTheirDoublings) {
  const std::vector<double> all = ProgramPotentials();
  EXPECT_EQ(all.size(), 233u);
  EXPECT_EQ(all.front(), 0x1.9fdf8bcce533dp-14);  // the last potential of the walk
  EXPECT_EQ(all.back(), 0x1.ddb680117ab12p+9);    // p_1 = 7.46... doubled past 500
}

// What the walks pass, seen through the observer: every far potential potential 2^steps
// of the plain walk and of the lockstep layer, for parameters of the pane and for c = 0
// (whose ray 0 has a guide at the fixed point 0 that never leaves the disc), is in the set.
class ExpArgumentTest : public WorkBitmapTest, public TRayObserver {
 protected:
  void SetUp() override {
    WorkBitmapTest::SetUp();
    RayObserver = this;
  }
  void TearDown() override {
    RayObserver = nullptr;
    WorkBitmapTest::TearDown();
  }
  void RayPoint(double potential, std::int32_t steps, const TComplex&) override {
    seen.insert(std::ldexp(potential, steps));
  }
  void RaySegment(const TComplex&, const TComplex&) override {}
  std::set<double> seen;
};

TEST_F(ExpArgumentTest, EveryFarPotentialOfTheWalksIsInTheSet) {
  const std::vector<double> all = ProgramPotentials();
  const std::set<double> set(all.begin(), all.end());
  const TComplex parameters[] = {{0, 0}, {-0.12, 0.75}, {-2, 0}, {0.25, 0}, {0.69, 1.15}, {-2.09, -1.15}};
  for (const TComplex& c : parameters) {
    Parameter = c;
    DrawExternalRays();
    DrawExternalRaysPlain();
  }
  Parameter = {0, 0};
  TComplex z;
  ExternalRayPoint({0, 17}, {0, 0}, 0x1.9fdf8bcce533dp-14, z);  // the deepest pass
  // The walk's shape is the same for all these guides, which leave the disc: ten far
  // potentials from p_1 = 7.46 to 2 p_2 = 13.9; and the deepest pass's, beyond 500.
  EXPECT_EQ(seen.size(), 11u);
  for (const double far : seen) EXPECT_TRUE(set.count(far)) << std::hexfloat << far;
}

#if !defined(_WIN32)
// FNV-1a over the bits of (Extended) p ln 2, of its exponential and of PowerOfTwo(p), for
// every argument of the program in increasing order.
std::uint64_t DigestOfTheProgramsExponentials() {
  std::uint64_t h = 0xcbf29ce484222325u;
  auto add = [&h](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) h = (h ^ ((v >> (8 * i)) & 0xff)) * 0x100000001b3u;
  };
  for (const double p : ProgramPotentials()) {
    const Extended x = static_cast<Extended>(p) * Ln2;
    for (const Extended v : {x, ExtendedExp(x)}) {
      add(BitsOf(v).se, 2);
      add(BitsOf(v).m, 8);
    }
    std::uint64_t d;
    const double r = PowerOfTwo(p);
    std::memcpy(&d, &r, sizeof d);
    add(d, 8);
  }
  return h;
}
#endif

// FNV-1a over the bits of PowerOfTwo(p), what the pictures see, for every argument of the
// program in increasing order.
std::uint64_t DigestOfThePowersOfTwo() {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const double p : ProgramPotentials()) {
    std::uint64_t d;
    const double r = PowerOfTwo(p);
    std::memcpy(&d, &r, sizeof d);
    for (int i = 0; i < 8; ++i) h = (h ^ ((d >> (8 * i)) & 0xff)) * 0x100000001b3u;
  }
  return h;
}

// The same bits on every build: on x86-64 the x87 builds' own expl, elsewhere the soft type.
// mingw-w64's expl differs from glibc's in the last bit of the extended value for some of
// the arguments, but every one of these exponentials lies far enough from a rounding
// boundary of the doubles that PowerOfTwo, all the pictures see, is the same there too.
TEST(ExtendedExp, TheProgramsExponentialsHaveTheBitsOfTheX87Builds) {
  EXPECT_EQ(DigestOfThePowersOfTwo(), 0xda55b931c3523f06u);
#if !defined(_WIN32)
  EXPECT_EQ(DigestOfTheProgramsExponentials(), 0xa0b21e47b0ce2503u);
#endif
  struct Case {
    double p;
    Extended exp;  // of (Extended) p ln 2
    double power;
  };
  const Case cases[] = {
      {0x1p+1, ExtendedConstant(0x8p-1L), 0x1p+2},                                        // the start
      {0x1p+3, ExtendedConstant(0x8.000000000000001p+5L), 0x1p+8},
      {0x1.ddb680117ab12p+2, ExtendedConstant(0xb.0972b1627b612c3p+4L), 0x1.612e562c4f6c2p+7},    // p_1
      {0x1.9fdf8bcce533dp-14, ExtendedConstant(0x8.002408ae2ab3a2ap-3L), 0x1.00048115c5567p+0},  // the last
      {0x1.ddb680117ab12p+9, ExtendedConstant(0xa.bf14f257eb46767p+952L), 0x1.57e29e4afd68dp+955},  // the largest
      // Where expl is one step from the nearest value (below it, above it, below it).
      {0x1p+7, ExtendedConstant(0x8.00000000000000dp+125L), 0x1p+128},
      {0x1.9fdf8bcce533dp+1, ExtendedConstant(0x9.81d3241b754118p+0L), 0x1.303a64836ea82p+3},
      {0x1.3b2c47bff8329p+9, ExtendedConstant(0xa.2af6c769dbf889p+627L), 0x1.455ed8ed3b7f1p+630},
  };
  for (const Case& c : cases) {
    const Extended e = ExtendedExp(static_cast<Extended>(c.p) * Ln2);
    EXPECT_EQ(e, c.exp) << std::hexfloat << c.p << ": " << Hex(e);
    EXPECT_EQ(PowerOfTwo(c.p), c.power) << std::hexfloat << c.p;
  }
}

#if ORBIVANE_EXTENDED_IS_SOFT

// The soft build: ExtendedExp is the soft type's own; where long double is the x87 format
// the tests below compare it with the x87's expl.
using Soft = SoftExtended;

TEST(SoftExtendedExp, EdgesOfTheDomain) {
  const Soft infinity = static_cast<double>(INFINITY), nan = static_cast<double>(NAN);
  EXPECT_EQ(ExtendedExp(Soft(0)), Soft(1));
  EXPECT_EQ(ExtendedExp(-Soft(0.0)), Soft(1));
  EXPECT_EQ(ExtendedExp(ExtendedConstant(0x1p-80L)), Soft(1));
  EXPECT_EQ(ExtendedExp(ExtendedConstant(-0x1p-80L)), Soft(1));
  EXPECT_EQ(ExtendedExp(-infinity), Soft(0));
  EXPECT_EQ(ExtendedExp(Soft(-20000)), Soft(0));
  ClearExtendedFaults();
  EXPECT_EQ(ExtendedExp(infinity), infinity);
  EXPECT_EQ(ExtendedFaults(), 0);
  EXPECT_FALSE(ExtendedExp(nan) == ExtendedExp(nan));
  EXPECT_EQ(ExtendedExp(Soft(11357)), infinity);
  EXPECT_EQ(ExtendedExp(Soft(20000)), infinity);
  EXPECT_NE(ExtendedFaults() & FE_OVERFLOW, 0);
  ClearExtendedFaults();
  // The largest and smallest finite results: e^11356.5 and a denormal.
  EXPECT_EQ(SoftBits(ExtendedExp(ExtendedConstant(0xb16fcp-6L))).se, 0x7ffe);
  EXPECT_EQ(SoftBits(ExtendedExp(Soft(-11390))).se, 0);
  EXPECT_EQ(ExtendedFaults(), 0);
}

#if LDBL_MANT_DIG == 64

// The distance of two finite values of one sign in steps of the extended format.
long long Steps(Bits a, Bits b) {
  auto index = [](Bits v) { return (static_cast<__int128>(v.se & 0x7fff) << 63) + (v.m & 0x7fffffffffffffffu); };
  return static_cast<long long>(index(a) - index(b));
}

Bits LongBits(long double v) { return SoftBits(Soft::FromLongDouble(v)); }

// Every argument of the program: the soft type's bits are the x87's expl's, and on the
// soft build PowerOfTwo's double is the x87 builds'.
TEST(SoftExtendedExp, GivesTheLibrarysBitsForEveryArgumentOfTheProgram) {
  const Soft ln2 = ExtendedConstant(0xb.17217f7d1cf79acp-4L);
  for (const double p : ProgramPotentials()) {
    const Soft x = Soft(p) * ln2;
    const long double xl = static_cast<long double>(p) * 0xb.17217f7d1cf79acp-4L;
    ASSERT_EQ(SoftBits(x), LongBits(xl)) << std::hexfloat << p;
    const long double e = expl(xl);
    const Bits soft = SoftBits(ExtendedExp(x));
    EXPECT_EQ(soft, LongBits(e)) << std::hexfloat << p << ": " << Hex(soft) << " for " << Hex(LongBits(e));
    EXPECT_EQ(PowerOfTwo(p), static_cast<double>(e)) << std::hexfloat << p;
  }
}

// Arguments over the whole range of results, the denormal ones included, with random
// 64-bit significands: the soft result is at most one step from expl's (the library's is
// not always the nearest value: expl misses it by up to 0.53 units). 10^5 of them, or
// ORBIVANE_DIFFTEST_SCALE times as many (10: 10^6, of which 114591 differ).
TEST(SoftExtendedExp, RandomArgumentsAreAtMostOneStepFromTheLibrarys) {
  std::mt19937_64 random(2);
  std::uniform_real_distribution<double> uniform(-11400, 11350);
  const char* scale = std::getenv("ORBIVANE_DIFFTEST_SCALE");
  const int count = 100000 * std::max(1, scale ? std::atoi(scale) : 1);
  int differ = 0;
  for (int i = 0; i < count; ++i) {
    const Soft d = uniform(random);
    const Soft x = Soft::FromBits(d.SignExponent(), d.Significand() | (random() & 0x7ff));
    const Bits soft = SoftBits(ExtendedExp(x)), library = LongBits(expl(x.ToLongDouble()));
    if (soft == library) continue;
    ++differ;
    const long long steps = Steps(soft, library);
    ASSERT_TRUE(steps == 1 || steps == -1) << Hex(SoftBits(x)) << ": " << steps;
  }
  std::printf("ExtendedExp: %d of %d random arguments one step from expl\n", differ, count);
  RecordProperty("differ", differ);
  EXPECT_LT(differ, count / 5);
}

#endif

#endif

}  // namespace
