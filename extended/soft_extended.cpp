// The rare paths of SoftExtended: zeros, denormals, infinities, NaNs, unsupported
// encodings, overflow and gradual underflow, each as the x87 delivers it with its
// exceptions masked. Every finite operand is first unpacked to m * 2^exp with m normalised.
#include "extended/soft_extended.h"

#include <climits>

namespace {

using soft_extended_detail::U128;
constexpr int Bias = SoftExtended::Bias;
constexpr std::uint64_t Top = std::uint64_t{1} << 63;
constexpr std::uint64_t QuietBit = std::uint64_t{1} << 62;

void Raise(int fault) { soft_extended_detail::Faults |= fault; }

enum class Kind { Zero, Finite, Infinite, QuietNaN, SignalingNaN, Unsupported };

// A finite value is m * 2^exp with bit 63 of m set.
struct Parts {
  Kind kind;
  std::uint16_t sign;  // 0 or 0x8000
  int exp;
  std::uint64_t m;
};

Parts Unpack(std::uint16_t se, std::uint64_t m) {
  const auto sign = static_cast<std::uint16_t>(se & 0x8000u);
  const int e = se & 0x7fff;
  if (e == 0x7fff) {
    if (!(m >> 63)) return {Kind::Unsupported, sign, 0, m};  // pseudo-infinity, pseudo-NaN
    if ((m << 1) == 0) return {Kind::Infinite, sign, 0, m};
    return {(m & QuietBit) ? Kind::QuietNaN : Kind::SignalingNaN, sign, 0, m};
  }
  if (e == 0) {  // a denormal m * 2^-16445 (a pseudo-denormal, bit 63 set, has the same value)
    if (m == 0) return {Kind::Zero, sign, 0, 0};
    const int lz = std::countl_zero(m);
    return {Kind::Finite, sign, 1 - (Bias + 63) - lz, m << lz};
  }
  if (!(m >> 63)) return {Kind::Unsupported, sign, 0, m};  // unnormal
  return {Kind::Finite, sign, e - (Bias + 63), m};
}
Parts Unpack(SoftExtended x) { return Unpack(x.SignExponent(), x.Significand()); }

SoftExtended Pack(std::uint16_t sign, unsigned e, std::uint64_t m) {
  return SoftExtended::FromBits(static_cast<std::uint16_t>(sign | e), m);
}
SoftExtended Infinity(std::uint16_t sign) { return Pack(sign, 0x7fff, Top); }
SoftExtended Zero(std::uint16_t sign) { return Pack(sign, 0, 0); }
// The invalid operation's result: the default NaN ("real indefinite").
SoftExtended Invalid() {
  Raise(FE_INVALID);
  return Pack(0x8000, 0x7fff, Top | QuietBit);
}
bool IsNaNPart(const Parts& p) { return p.kind == Kind::QuietNaN || p.kind == Kind::SignalingNaN; }
SoftExtended Quiet(const Parts& p) { return Pack(p.sign, 0x7fff, p.m | QuietBit); }

// The NaN of an operation with a NaN operand: a signalling one raises invalid; of two
// NaNs a quiet one wins over a signalling one, else the larger significand.
SoftExtended PropagateNaN(const Parts& a, const Parts& b) {
  if (a.kind == Kind::SignalingNaN || b.kind == Kind::SignalingNaN) Raise(FE_INVALID);
  if (!IsNaNPart(b)) return Quiet(a);
  if (!IsNaNPart(a)) return Quiet(b);
  if (a.kind != b.kind) return Quiet(a.kind == Kind::QuietNaN ? a : b);
  if (a.m != b.m) return Quiet(a.m > b.m ? a : b);
  return Quiet(a.sign < b.sign ? a : b);
}

// m * 2^exp as the e0 of RoundPack: the value x * 2^(e0 - 16510).
int PackExponent(int exp) { return exp + Bias + 127; }

}  // namespace

void soft_extended_detail::ConstantNotExact() {}

SoftExtended SoftExtended::RoundPackSlow(std::uint16_t sign, U128 x, int e0) {
  const int lz = soft_extended_detail::Clz128(x);
  U128 n = x << lz;
  int e = e0 - lz;
  if (e < 1) {
    // Gradual underflow: the exact value shifted to the denormal's scale, the bits shifted
    // out kept as a sticky bit, then one rounding.
    const int shift = 1 - e;
    n = shift >= 128 ? U128{1} : (n >> shift) | ((n << (128 - shift)) != 0 ? 1u : 0u);
    e = 0;
  }
  const auto hi = static_cast<std::uint64_t>(n >> 64);
  const U128 rounded = n + (0x7fffffffffffffffu + (hi & 1u));
  std::uint64_t m = static_cast<std::uint64_t>(rounded >> 64);
  if (rounded < n) {  // carried out of 128 bits: 2^64 -> 2^63 one binade up
    m = Top;
    ++e;
  } else if (e == 0 && (m >> 63)) {
    e = 1;  // a denormal rounded up to the smallest normal
  }
  if (e >= 0x7fff) {
    Raise(FE_OVERFLOW);
    return Infinity(sign);
  }
  return Pack(sign, static_cast<unsigned>(e), m);
}

SoftExtended SoftExtended::AddSlow(SoftExtended x, std::uint16_t bse, std::uint64_t bm, bool subtract) {
  Parts a = Unpack(x), b = Unpack(bse, bm);
  if (a.kind == Kind::Unsupported || b.kind == Kind::Unsupported) return Invalid();
  if (IsNaNPart(a) || IsNaNPart(b)) {
    if (subtract) b.sign ^= 0x8000u;  // a NaN keeps its own sign
    return PropagateNaN(a, b);
  }
  if (a.kind == Kind::Infinite || b.kind == Kind::Infinite) {
    if (a.kind == Kind::Infinite && b.kind == Kind::Infinite && a.sign != b.sign) return Invalid();
    return Infinity(a.kind == Kind::Infinite ? a.sign : b.sign);
  }
  if (a.kind == Kind::Zero && b.kind == Kind::Zero) return Zero(a.sign & b.sign);
  if (b.kind == Kind::Zero) return RoundPackSlow(a.sign, a.m, PackExponent(a.exp));
  if (a.kind == Kind::Zero) return RoundPackSlow(b.sign, b.m, PackExponent(b.exp));
  if (a.exp < b.exp || (a.exp == b.exp && a.m < b.m)) std::swap(a, b);
  const int d = a.exp - b.exp;
  const U128 big = static_cast<U128>(a.m) << 63;
  U128 small = static_cast<U128>(b.m) << 63;
  if (d >= 128)
    small = 1;
  else if (d > 0)
    small = (small >> d) | ((small << (128 - d)) != 0 ? 1u : 0u);
  const U128 s = a.sign == b.sign ? big + small : big - small;
  if (s == 0) return Zero(0);
  return RoundPackSlow(a.sign, s, PackExponent(a.exp - 63));
}

SoftExtended SoftExtended::MulSlow(SoftExtended x, SoftExtended y) {
  const Parts a = Unpack(x), b = Unpack(y);
  if (a.kind == Kind::Unsupported || b.kind == Kind::Unsupported) return Invalid();
  if (IsNaNPart(a) || IsNaNPart(b)) return PropagateNaN(a, b);
  const auto sign = static_cast<std::uint16_t>(a.sign ^ b.sign);
  if (a.kind == Kind::Infinite || b.kind == Kind::Infinite) {
    if (a.kind == Kind::Zero || b.kind == Kind::Zero) return Invalid();
    return Infinity(sign);
  }
  if (a.kind == Kind::Zero || b.kind == Kind::Zero) return Zero(sign);
  return RoundPackSlow(sign, static_cast<U128>(a.m) * b.m, PackExponent(a.exp + b.exp));
}

SoftExtended SoftExtended::DivSlow(SoftExtended x, SoftExtended y) {
  const Parts a = Unpack(x), b = Unpack(y);
  if (a.kind == Kind::Unsupported || b.kind == Kind::Unsupported) return Invalid();
  if (IsNaNPart(a) || IsNaNPart(b)) return PropagateNaN(a, b);
  const auto sign = static_cast<std::uint16_t>(a.sign ^ b.sign);
  if (a.kind == Kind::Infinite) return b.kind == Kind::Infinite ? Invalid() : Infinity(sign);
  if (b.kind == Kind::Infinite) return Zero(sign);
  if (b.kind == Kind::Zero) {
    if (a.kind == Kind::Zero) return Invalid();
    Raise(FE_DIVBYZERO);
    return Infinity(sign);
  }
  if (a.kind == Kind::Zero) return Zero(sign);
  // The quotient of ma * 2^64 by mb (below 2^65), then 62 more bits of it and a sticky bit.
  const U128 n = static_cast<U128>(a.m) << 64;
  const U128 q = n / b.m;
  const U128 r = n % b.m;
  const U128 more = (r << 62) / b.m;
  const bool sticky = (r << 62) % b.m != 0;
  const U128 bits = (((q << 62) | more) << 1) | (sticky ? 1u : 0u);
  return RoundPackSlow(sign, bits, PackExponent(a.exp - b.exp - 127));
}

SoftExtended SoftExtended::SqrtSlow(SoftExtended x) {
  const Parts a = Unpack(x);
  if (a.kind == Kind::Unsupported) return Invalid();
  if (IsNaNPart(a)) return PropagateNaN(a, a);
  if (a.kind == Kind::Zero) return x;
  if (a.sign) return Invalid();
  if (a.kind == Kind::Infinite) return x;
  return SqrtOfFinite(a.m, a.exp);
}

SoftExtended SoftExtended::LdexpSlow(SoftExtended x, int n) {
  const Parts a = Unpack(x);
  if (a.kind == Kind::Unsupported) return Invalid();
  if (IsNaNPart(a)) return PropagateNaN(a, a);
  if (a.kind != Kind::Finite) return x;
  n = n < -0x10000 ? -0x10000 : n > 0x10000 ? 0x10000 : n;
  return RoundPackSlow(a.sign, a.m, PackExponent(a.exp + n));
}

SoftExtended SoftExtended::FromDoubleSlow(std::uint64_t bits) {
  const auto sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000u);
  const std::uint64_t f = bits & 0xfffffffffffffu;
  if (f == 0) return Infinity(sign);
  if (!(f >> 51)) Raise(FE_INVALID);  // a signalling NaN, loaded quiet
  return Pack(sign, 0x7fff, Top | QuietBit | f << 11);
}

double SoftExtended::ToDoubleSlow(std::uint16_t se, std::uint64_t mantissa) {
  const Parts a = Unpack(se, mantissa);
  const std::uint64_t sign = static_cast<std::uint64_t>(a.sign) << 48;
  switch (a.kind) {
    case Kind::Unsupported:
      Raise(FE_INVALID);
      return std::bit_cast<double>(0xfff8000000000000u);
    case Kind::SignalingNaN:
      Raise(FE_INVALID);
      [[fallthrough]];
    case Kind::QuietNaN:
      return std::bit_cast<double>(sign | 0x7ff8000000000000u | (a.m & 0x3fffffffffffffffu) >> 11);
    case Kind::Infinite:
      return std::bit_cast<double>(sign | 0x7ff0000000000000u);
    case Kind::Zero:
      return std::bit_cast<double>(sign);
    case Kind::Finite:
      break;
  }
  // The value is 1.f * 2^(exp + 63).
  const int de = a.exp + 63;
  if (de > 1023) {
    Raise(FE_OVERFLOW);
    return std::bit_cast<double>(sign | 0x7ff0000000000000u);
  }
  std::uint64_t bits;
  if (de >= -1022) {
    bits = (static_cast<std::uint64_t>(de + 1022) << 52) + (a.m >> 11);
    bits += ((a.m & 0x7ffu) + ((a.m >> 11) & 1u) + 0x3ffu) >> 11;
    if (bits >= 0x7ff0000000000000u) Raise(FE_OVERFLOW);
  } else {
    // A subnormal: the integer m * 2^(exp + 1074), rounded once; a carry into bit 52
    // makes the smallest normal by itself.
    const int shift = -(a.exp + 1074);  // > 11
    if (shift > 64) {
      bits = 0;
    } else {
      bits = shift == 64 ? 0 : a.m >> shift;
      const std::uint64_t f = shift == 64 ? a.m : a.m << (64 - shift);
      bits += (f > Top || (f == Top && (bits & 1u))) ? 1u : 0u;
    }
  }
  return std::bit_cast<double>(sign | bits);
}

long long SoftExtended::RoundToIntegerSlow(std::uint16_t se, std::uint64_t m, bool even) {
  const Parts a = Unpack(se, m);
  if (a.kind == Kind::Finite && a.sign) {
    // Only -2^63 itself, or a value just above it that rounds to it, fits.
    if (a.exp == 0 && a.m == Top) return LLONG_MIN;
    if (a.exp == -1 && a.m == ~std::uint64_t{0}) return LLONG_MIN;  // -(2^63 - 1/2)
  }
  (void)even;
  Raise(FE_INVALID);
  return LLONG_MIN;
}

SoftExtended SoftExtended::FromLongDoubleSlow(long double v) {
  if (v != v) return Pack(__builtin_signbitl(v) ? 0x8000 : 0, 0x7fff, Top | QuietBit);
  const auto sign = static_cast<std::uint16_t>(__builtin_signbitl(v) ? 0x8000u : 0u);
  if (v == 0) return Zero(sign);
  if (__builtin_isinf(v)) return Infinity(sign);
  int e = 0;
  const long double f = __builtin_frexpl(v < 0 ? -v : v, &e);  // in [1/2, 1)
  const long double scaled = __builtin_ldexpl(f, 64);
  const auto m = static_cast<std::uint64_t>(scaled);
  const long double rest = scaled - static_cast<long double>(m);
  // m * 2^(e - 64) and a rest in [0, 1) of its last unit: rounded to nearest, even.
  const U128 x = static_cast<U128>(m) << 2 | (rest > 0.5L ? 3u : rest == 0.5L ? 2u : rest > 0 ? 1u : 0u);
  return RoundPackSlow(sign, x, PackExponent(e - 66));
}

long double SoftExtended::ToLongDoubleSlow(std::uint16_t se, std::uint64_t m) {
  const Parts a = Unpack(se, m);
  const long double s = a.sign ? -1.0L : 1.0L;
  switch (a.kind) {
    case Kind::Zero:
      return s * 0.0L;
    case Kind::Finite:
      return s * __builtin_ldexpl(static_cast<long double>(a.m), a.exp);
    case Kind::Infinite:
      return s * __builtin_infl();
    default:
      return s * __builtin_nanl("");
  }
}
