// SoftExtended against the x87 itself, bit for bit: all 80 bits of every result, the signs
// of zeros, and the faults (invalid, division by zero, overflow) of every operation, over
// random operands of every kind and the hard cases of each rounding built on purpose.
// Only where long double is the x87 format. ORBIVANE_DIFFTEST_SCALE=N runs N times as
// many cases with a progress line (make difftest).
#include "extended/soft_extended.h"
#include "random_operands.h"

#include <gtest/gtest.h>

#if defined(__x86_64__) && ORBIVANE_LONG_DOUBLE_IS_X87

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int Mask = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
constexpr std::uint64_t Top = std::uint64_t{1} << 63;

long long Scale() { return DifftestScale(); }
#ifdef _WIN32
constexpr long long Share = 20;  // the C runtime's flag functions are slow under wine
#else
constexpr long long Share = 1;
#endif

struct Rng : TRandomWords {
  unsigned Below(unsigned n) { return TRandomWords::Below(n); }
};

SoftExtended Bits(unsigned se, std::uint64_t m) { return SoftExtended::FromBits(static_cast<std::uint16_t>(se), m); }
long double Hw(SoftExtended x) { return x.ToLongDouble(); }
SoftExtended Sw(long double x) { return SoftExtended::FromLongDouble(x); }
// Read through a volatile, so that the hardware's operation stays between the clearing and
// the reading of its flags.
template <typename T>
T Opaque(T v) {
  volatile T x = v;
  return x;
}

// The x87's own square root and scaling by a power of two (the C library's sqrtl and
// ldexpl are not those instructions everywhere: mingw-w64's differ on NaNs and signs).
long double X87Sqrt(long double x) {
  __asm__("fsqrt" : "+t"(x));
  return x;
}
long double X87Scale(long double x, int n) {
  long double r;
  const long double e = n;
  __asm__("fscale" : "=t"(r) : "0"(x), "u"(e));
  return r;
}

std::string Hex(SoftExtended x) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04x:%016llx", x.SignExponent(), static_cast<unsigned long long>(x.Significand()));
  return buf;
}
bool Same(SoftExtended a, SoftExtended b) { return a.SignExponent() == b.SignExponent() && a.Significand() == b.Significand(); }

// The special values: zeros, denormals, the ends of the range, infinities, NaNs.
const SoftExtended Specials[] = {
    Bits(0, 0), Bits(0x8000, 0), Bits(0, 1), Bits(0x8000, 1), Bits(0, Top - 1), Bits(0, Top >> 1),
    Bits(1, Top), Bits(0x8001, Top), Bits(0x7ffe, ~std::uint64_t{0}), Bits(0xfffe, ~std::uint64_t{0}),
    Bits(0x3fff, Top), Bits(0xbfff, Top), Bits(0x7fff, Top), Bits(0xffff, Top),
    Bits(0x7fff, Top | 1u << 30 | std::uint64_t{1} << 62), Bits(0xffff, Top | std::uint64_t{1} << 62),
    Bits(0x7fff, Top | 12345), Bits(0x3ffe, Top | 1), Bits(0x43fe, ~std::uint64_t{0}),
    Bits(0x3c01, Top), Bits(0x3bcd, Top | 0x400), Bits(0x7bfe, ~std::uint64_t{0}),
};

// A random finite extended value: significand random with its top bit set, exponent
// uniform over the range, its ends, or near 1; or a denormal.
SoftExtended RandomExtended(Rng& r) {
  const std::uint64_t m = r.Next() | Top;
  const unsigned sign = r.Coin() ? 0x8000u : 0u;
  switch (r.Below(8)) {
    case 0: return Bits(sign, m >> (1 + r.Below(63)));  // denormal
    case 1: return Bits(sign | (1 + r.Below(80)), m);
    case 2: return Bits(sign | (0x7ffe - r.Below(80)), m);
    case 3: case 4: return Bits(sign | (0x3fff - 40 + r.Below(80)), m);
    default: return Bits(sign | (1 + r.Below(0x7ffe)), m);
  }
}
// A random double: any finite bit pattern, or of a moderate exponent.
double RandomDouble(Rng& r) {
  for (;;) {
    std::uint64_t b = r.Next();
    if (r.Coin()) b = (b & 0x800fffffffffffffu) | static_cast<std::uint64_t>(1023 - 40 + r.Below(80)) << 52;
    if (r.Below(16) == 0) b &= 0x800fffffffffffffu | static_cast<std::uint64_t>(r.Below(2)) << 52;  // subnormal
    if (r.Below(8) == 0) b &= ~std::uint64_t{0} << (52 - r.Below(52));  // few significant bits
    const double d = std::bit_cast<double>(b);
    if (std::isfinite(d)) return d;
  }
}
// A value close to x: the same with a few low bits changed, or one binade off.
SoftExtended Near(Rng& r, SoftExtended x) {
  std::uint64_t m = x.Significand();
  unsigned se = x.SignExponent();
  m ^= r.Next() >> (r.Below(64) | 1u);
  m = (se & 0x7fff) != 0 ? m | Top : m & ~Top;
  if (r.Below(4) == 0 && (se & 0x7fff) > 1 && (se & 0x7fff) < 0x7ffe) se += r.Coin() ? 1u : ~0u;
  if (r.Coin()) se ^= 0x8000u;
  return Bits(se & 0xffff, m);
}

SoftExtended RandomOperand(Rng& r) {
  switch (r.Below(10)) {
    case 0: return Specials[r.Below(sizeof Specials / sizeof Specials[0])];
    case 1: case 2: case 3: return SoftExtended(RandomDouble(r));
    default: return RandomExtended(r);
  }
}

struct Pair {
  SoftExtended a, b;
};

// Random pairs, cancelling pairs, and the hard cases of the operation's rounding.
Pair RandomPair(Rng& r, char op) {
  const unsigned k = r.Below(16);
  if (k < 5) return {RandomOperand(r), RandomOperand(r)};
  if (k < 7) return {SoftExtended(RandomDouble(r)), SoftExtended(RandomDouble(r))};
  if (k < 9) {
    const SoftExtended a = RandomOperand(r);
    return {a, Near(r, a)};
  }
  const unsigned sa = r.Coin() ? 0x8000u : 0u, sb = r.Coin() ? 0x8000u : 0u;
  const unsigned e = 0x3fff - 30 + r.Below(60);
  const unsigned low = r.Below(4) == 0 ? r.Below(70) : 0;  // near the bottom of the range
  if (op == '+' || op == '-') {
    // b's bits below a's last place are exactly one half, or just off it.
    const unsigned d = 1 + r.Below(70);
    std::uint64_t mb = r.Next() | Top;
    if (d < 64) mb = (mb >> d << d) | std::uint64_t{1} << (d - 1);
    mb += r.Below(3) - 1u;
    const unsigned ea = low ? 1 + low : e;
    return {Bits(sa | ea, r.Next() | Top), ea > d ? Bits(sb | (ea - d), mb | Top) : Bits(sb, mb >> 1)};
  }
  if (op == '*') {
    // ma * mb = odd * 2^63 with the product at or above 2^127: an exact tie; or near one.
    const unsigned t = r.Below(64);
    std::uint64_t ma = ((r.Next() | Top) >> t << t) | std::uint64_t{1} << t;
    std::uint64_t mb = (((r.Next() | Top) >> (63 - t)) | 1u) << (63 - t);
    if (r.Coin()) mb += r.Below(3) - 1u;
    mb |= Top;
    if (low)  // a product near the underflow threshold
      return {Bits(sa | (1 + r.Below(40)), ma), Bits(sb | (0x3fff - r.Below(70)), mb)};
    return {Bits(sa | e, ma), Bits(sb | (0x3fff - 30 + r.Below(60)), mb)};
  }
  // Division and the rest: quotients near the underflow and overflow thresholds.
  const SoftExtended a = RandomExtended(r);
  const unsigned eb = r.Coin() ? 0x3fff + 16000 + r.Below(383) : r.Below(300);
  return {a, Bits(sb | eb, eb ? r.Next() | Top : r.Next() >> 1)};
}

long long failures = 0;
template <typename S, typename H>
void Expect(const char* what, S soft, H hw, const std::string& operands) {
  if (soft == hw) return;
  if (++failures <= 20) ADD_FAILURE() << what << " " << operands << ": soft " << soft << " x87 " << hw;
}

// Runs count cases of one operation; at larger scales with a progress line.
template <typename Body>
void RunCases(const char* name, long long count, Body body) {
  failures = 0;
  Rng r{0x5eed0000u + static_cast<std::uint64_t>(name[0]) * 977u + static_cast<std::uint64_t>(name[1])};
  const long long total = count * Scale() / Share;
  for (long long i = 0; i < total; ++i) {
    body(r);
    if (Scale() > 1 && (i + 1) % (1 << 22) == 0)
      std::fprintf(stderr, "%s: %lld of %lld cases, %lld differences\n", name, i + 1, total, failures);
    if (failures > 1000) break;
  }
  EXPECT_EQ(failures, 0) << name;
}

struct Result {
  SoftExtended value;
  int faults;
};
std::ostream& operator<<(std::ostream& os, const Result& x) { return os << Hex(x.value) << " faults " << x.faults; }
bool operator==(const Result& a, const Result& b) { return Same(a.value, b.value) && a.faults == b.faults; }

template <typename F>
Result Soft(F f) {
  ClearExtendedFaults();
  const SoftExtended v = f();
  return {v, ExtendedFaults()};
}
template <typename F>
Result Hardware(F f) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const long double v = f();
  return {Sw(v), std::fetestexcept(Mask)};
}

void Binary(const char* name, char op, long long count) {
  RunCases(name, count, [name, op](Rng& r) {
    const Pair p = RandomPair(r, op);
    const long double x = Hw(p.a), y = Hw(p.b);
    Result s{}, h{};
    switch (op) {
      case '+': s = Soft([&] { return p.a + p.b; }), h = Hardware([&] { return Opaque(x) + y; }); break;
      case '-': s = Soft([&] { return p.a - p.b; }), h = Hardware([&] { return Opaque(x) - y; }); break;
      case '*': s = Soft([&] { return p.a * p.b; }), h = Hardware([&] { return Opaque(x) * y; }); break;
      default: s = Soft([&] { return p.a / p.b; }), h = Hardware([&] { return Opaque(x) / y; }); break;
    }
    Expect(name, s, h, Hex(p.a) + " " + op + " " + Hex(p.b));
  });
}

TEST(SoftExtendedVsX87, Addition) { Binary("addition", '+', 400000); }
TEST(SoftExtendedVsX87, Subtraction) { Binary("subtraction", '-', 400000); }
TEST(SoftExtendedVsX87, Multiplication) { Binary("multiplication", '*', 400000); }
TEST(SoftExtendedVsX87, Division) { Binary("division", '/', 400000); }

// Products of two doubles, the pictures' commonest operation, and their sums.
TEST(SoftExtendedVsX87, ProductsAndSumsOfDoubles) {
  RunCases("double products", 400000, [](Rng& r) {
    const double a = RandomDouble(r), b = RandomDouble(r), c = RandomDouble(r), d = RandomDouble(r);
    const Result s = Soft([&] { return SoftExtended(a) * b + SoftExtended(c) * d; });
    const Result h = Hardware([&] { return static_cast<long double>(Opaque(a)) * b + static_cast<long double>(c) * d; });
    char buf[128];
    std::snprintf(buf, sizeof buf, "%a*%a + %a*%a", a, b, c, d);
    Expect("double products", s, h, buf);
  });
}

// The division without a 128-bit divide, as other processors use it, against divq.
TEST(SoftExtendedVsX87, DivisionInDoubles) {
  RunCases("division in doubles", 500000, [](Rng& r) {
    const std::uint64_t d = r.Below(8) == 0 ? Top + r.Below(3) : r.Below(8) == 0 ? ~std::uint64_t{0} - r.Below(3) : r.Next() | Top;
    std::uint64_t hi = r.Next() % d, lo = r.Next();
    switch (r.Below(4)) {
      case 0: {  // an exact multiple of d, or next to one
        const std::uint64_t q = r.Next() | (r.Coin() ? Top : 0);
        const auto n = static_cast<UInt128>(q) * d + (r.Below(3) == 0 ? 0 : r.Coin() ? 1 : d - 1);
        if ((n >> 64) >= d) return;
        hi = static_cast<std::uint64_t>(n >> 64);
        lo = static_cast<std::uint64_t>(n);
        break;
      }
      case 1: hi = d - 1 - r.Below(2); break;
      default: break;
    }
    std::uint64_t rs = 0, rh = 0;
    const std::uint64_t qs = SoftExtended::DivideInDoubles(hi, lo, d, rs), qh = SoftExtended::Divide(hi, lo, d, rh);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%016llx%016llx / %016llx", static_cast<unsigned long long>(hi), static_cast<unsigned long long>(lo),
                  static_cast<unsigned long long>(d));
    Expect("quotient", qs, qh, buf);
    Expect("remainder", rs, rh, buf);
  });
}

TEST(SoftExtendedVsX87, SquareRoot) {
  RunCases("square root", 400000, [](Rng& r) {
    SoftExtended a = RandomOperand(r);
    if (r.Below(3) == 0) {
      // Exact squares of up to 32 significant bits, and their neighbours.
      const std::uint64_t q = (r.Next() | std::uint64_t{1} << 63) >> (32 + r.Below(32));
      const SoftExtended sq = ExtendedLdexp(SoftExtended(q * q), static_cast<int>(r.Below(200)) - 100);
      a = Bits(sq.SignExponent(), sq.Significand() + (r.Below(3) - 1u));
    }
    const long double x = Hw(a);
    const Result s = Soft([&] { return ExtendedSqrt(a); });
    const Result h = Hardware([&] { return X87Sqrt(Opaque(x)); });
    Expect("sqrt", s, h, Hex(a));
  });
}

// The store to double: ties and near-ties of the 11 dropped bits, subnormal doubles,
// overflow.
TEST(SoftExtendedVsX87, StoreToDouble) {
  RunCases("store to double", 600000, [](Rng& r) {
    SoftExtended a = RandomOperand(r);
    const unsigned k = r.Below(4);
    if (k != 0) {
      const unsigned sign = r.Coin() ? 0x8000u : 0u;
      const unsigned e = k == 1 ? 0x3fff - 1022 - r.Below(70) : k == 2 ? 0x3fff + 1023 + r.Below(3) - 1 : 0x3fff - 60 + r.Below(120);
      const unsigned dropped = k == 1 ? 11 + r.Below(64) : 11;
      std::uint64_t m = r.Next() | Top;
      if (dropped < 64) m = (m >> dropped << dropped) | std::uint64_t{1} << (dropped - 1);
      m += r.Below(3) - 1u;
      a = Bits(sign | e, m | Top);
    }
    const long double x = Hw(a);
    ClearExtendedFaults();
    const double s = static_cast<double>(a);
    const int sf = ExtendedFaults();
    std::feclearexcept(FE_ALL_EXCEPT);
    const double h = static_cast<double>(Opaque(x));
    const int hf = std::fetestexcept(Mask);
    const auto text = [](double v, int f) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%016llx faults %d", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)), f);
      return std::string(buf);
    };
    Expect("double", text(s, sf), text(h, hf), Hex(a));
  });
}

TEST(SoftExtendedVsX87, LoadsOfDoublesAndIntegers) {
  RunCases("loads", 500000, [](Rng& r) {
    std::uint64_t bits = r.Next();
    if (r.Coin()) bits &= ~std::uint64_t{0} >> r.Below(64);
    const double d = std::bit_cast<double>(bits);
    const auto i = static_cast<long long>(bits);
    const auto u = static_cast<unsigned long long>(bits >> r.Below(64));
    Expect("double", Soft([&] { return SoftExtended(d); }), Hardware([&] { return static_cast<long double>(Opaque(d)); }), Hex(Sw(d)));
    Expect("long long", Soft([&] { return SoftExtended(i); }), Hardware([&] { return static_cast<long double>(Opaque(i)); }), std::to_string(i));
    Expect("unsigned", Soft([&] { return SoftExtended(u); }), Hardware([&] { return static_cast<long double>(Opaque(u)); }), std::to_string(u));
    const int n = static_cast<int>(bits >> 32);
    Expect("int", Soft([&] { return SoftExtended(n); }), Hardware([&] { return static_cast<long double>(Opaque(n)); }), std::to_string(n));
  });
}

// Both integer roundings: exact halves and their neighbours, and random values in range.
TEST(SoftExtendedVsX87, IntegerRoundings) {
  RunCases("roundings", 600000, [](Rng& r) {
    SoftExtended a;
    switch (r.Below(4)) {
      case 0: a = RandomOperand(r); break;
      case 1: {
        const long long k = static_cast<long long>(r.Next() >> r.Below(64)) >> 2;
        const SoftExtended half = SoftExtended(k) + SoftExtended(r.Coin() ? 0.5 : -0.5);
        a = Bits(half.SignExponent(), half.Significand() + (r.Below(3) - 1u));
        break;
      }
      default: a = Bits((r.Coin() ? 0x8000u : 0u) | (0x3fff - 3 + r.Below(66)), r.Next() | Top); break;
    }
    const long double x = Hw(a);
    if (!(std::fabs(x) < 0x1p62L)) return;  // the C library's out-of-range results are its own
    ClearExtendedFaults();
    const long long s1 = RoundHalfAway(a), s2 = RoundHalfEven(a);
    const int sf = ExtendedFaults();
    std::feclearexcept(FE_ALL_EXCEPT);
    const long long h1 = std::llroundl(Opaque(x)), h2 = llrintl(Opaque(x));
    const int hf = std::fetestexcept(Mask);
    Expect("half away", s1, h1, Hex(a));
    Expect("half even", s2, h2, Hex(a));
    Expect("rounding faults", sf, hf, Hex(a));
  });
}

TEST(SoftExtendedVsX87, Comparisons) {
  RunCases("comparisons", 600000, [](Rng& r) {
    Pair p = RandomPair(r, 'c');
    if (r.Below(8) == 0) p.b = r.Coin() ? p.a : -p.a;
    const long double x = Hw(p.a), y = Hw(p.b);
    if (std::isnan(x) || std::isnan(y)) return;
    const int s = (p.a == p.b) | (p.a != p.b) << 1 | (p.a < p.b) << 2 | (p.a <= p.b) << 3 | (p.a > p.b) << 4 | (p.a >= p.b) << 5;
    const int h = (x == y) | (x != y) << 1 | (x < y) << 2 | (x <= y) << 3 | (x > y) << 4 | (x >= y) << 5;
    Expect("compare", s, h, Hex(p.a) + " " + Hex(p.b));
  });
}

TEST(SoftExtendedVsX87, PowersOfTwo) {
  RunCases("ldexp", 400000, [](Rng& r) {
    const SoftExtended a = RandomOperand(r);
    const int n = r.Coin() ? static_cast<int>(r.Below(200)) - 100 : static_cast<int>(r.Below(70000)) - 35000;
    const long double x = Hw(a);
    Expect("ldexp", Soft([&] { return ExtendedLdexp(a, n); }), Hardware([&] { return X87Scale(Opaque(x), n); }), Hex(a) + " " + std::to_string(n));
  });
}

}  // namespace

#endif
