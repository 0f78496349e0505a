// Sine and cosine of extended values, correctly rounded, on every build. The one algorithm
// below is a template over the value type: long double where it is the x87 format, where
// the linker also routes every call of sinl, cosl and sincosl here (--wrap, CMakeLists.txt),
// and SoftExtended, whose operations give the x87's results one by one, so that both give
// the same bits. The C libraries' would make the builds differ: mingw-w64's hand the argument
// to the x87 FSIN/FCOS, whose reduction by pi/2 uses a 66-bit pi, so near a multiple of pi/2
// the small result keeps only a few correct bits (and even after an exact reduction
// FSIN/FCOS miss the last bit now and then); glibc's are close (1.4 units in the last place
// at worst, as we measured them), but for about 1 argument in 40 not the nearest extended
// value.
//
// The method, all in integer and extended arithmetic (64-bit significands):
//  1. Reduction: |x| = (k + f) pi/2 with an integer k and |f| <= 1/2, computed exactly
//     enough for every finite x: the 64-bit significand times a 384-bit window of the
//     binary digits of 2/pi (the digits above it only add multiples of 4 to k, those
//     below it change f by less than 2^-255), in integers. Then r = f pi/2, |r| <= pi/4,
//     as an unevaluated sum of two extended values (a "pair", about 128 bits).
//  2. sin r = r S(r^2) and cos r = C(r^2), S and C the Taylor series of sin(r)/r and
//     cos r in z = r^2 up to z^15 (the rest is below 2^-128 for |r| <= pi/4), by Horner's
//     rule: the small terms (from z^9 or z^10 on) in plain extended arithmetic, the others
//     in pair arithmetic, whose products are exact by Dekker's method.
//  3. The quadrant k mod 4 picks +-sin r or +-cos r; the pair is rounded once at the end.
// The error before that rounding is below 2^-125 relative (measured against 400-bit
// values), so the result is the correctly rounded one unless the exact value lies that close
// to a midpoint between two extended values.
#include "extended/extended.h"
#include "extended/int128.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if LDBL_MANT_DIG == 64
#define ORBIVANE_X87_LONG_DOUBLE 1
#else
#define ORBIVANE_X87_LONG_DOUBLE 0
#endif

namespace {

// --- What depends on the value type -------------------------------------------------------
//
// Value(v): an exact constant of the type, from a long double literal with at most 64
// significant bits. Decompose, Abs, SignBit, IsFinite and TwoToMinus read or build the
// representation: sign and 15-bit exponent, 64-bit significand with its leading bit.

template <class T>
constexpr T Value(long double v) {
  return static_cast<T>(v);
}

// The constants of more than 53 significant bits as written, in EXACT(...): long double holds
// their 64 bits where it is at least as wide as the x87 format; where it is narrower (32-bit
// ARM, where it is double) the soft type reads them from their text (ExtendedConstant).
#if LDBL_MANT_DIG >= 64
using Exact = long double;
#define EXACT(v) v
#else
using Exact = SoftExtended;
#define EXACT(v) ExtendedConstant(v)
template <class T>
constexpr T Value(SoftExtended v) {
  return v;
}
#endif

#if ORBIVANE_X87_LONG_DOUBLE

// The 64-bit significand m and exponent e of a finite, normal x > 0: x = m 2^e,
// 2^63 <= m < 2^64 (the x87 format keeps the leading bit).
void Decompose(long double x, std::uint64_t& m, int& e) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &x, sizeof x);
  std::uint16_t signAndExponent;
  std::memcpy(&m, bytes, sizeof m);
  std::memcpy(&signAndExponent, bytes + 8, sizeof signAndExponent);
  e = (signAndExponent & 0x7fff) - 16383 - 63;
}

// 2^-n for 0 <= n < 256, exactly: 2^-64(n / 64) 2^-(n % 64) from two tables.
struct PowersOfTwo {
  long double words[4], bits[64];
};
constexpr PowersOfTwo MakePowersOfTwo() {
  PowersOfTwo p{};
  p.words[0] = p.bits[0] = 1.0L;
  for (int i = 1; i < 64; ++i) p.bits[i] = p.bits[i - 1] / 2;
  for (int i = 1; i < 4; ++i) p.words[i] = p.words[i - 1] * 0x1p-64L;
  return p;
}
constexpr PowersOfTwo Down = MakePowersOfTwo();
template <class T>
T TwoToMinus(int n);
template <>
long double TwoToMinus<long double>(int n) {
  return Down.words[n / 64] * Down.bits[n % 64];
}

long double Abs(long double x) { return __builtin_fabsl(x); }
bool SignBit(long double x) { return __builtin_signbit(x); }
bool IsFinite(long double x) { return __builtin_isfinite(x); }

#endif

#if ORBIVANE_EXTENDED_IS_SOFT

template <>
constexpr SoftExtended Value<SoftExtended>(long double v) {
  return ExtendedConstant(v);
}

void Decompose(SoftExtended x, std::uint64_t& m, int& e) {
  m = x.Significand();
  e = static_cast<int>(x.Exponent()) - 16383 - 63;
}

template <class T>
T TwoToMinus(int n);
template <>
SoftExtended TwoToMinus<SoftExtended>(int n) {
  return SoftExtended::FromBits(static_cast<std::uint16_t>(16383 - n), std::uint64_t{1} << 63);
}

SoftExtended Abs(SoftExtended x) { return ExtendedAbs(x); }
bool SignBit(SoftExtended x) { return ExtendedSignBit(x); }
bool IsFinite(SoftExtended x) { return ExtendedIsFinite(x); }

#endif

// --- Pair arithmetic: a value hi + lo held unevaluated, |lo| about ulp(hi) at most -------

template <class T>
struct Pair {
  T hi, lo;
};

// The helpers are inlined into the loops (always_inline), where the pairs stay in the x87
// registers.

// a + b exactly when |a| >= |b| (Dekker).
template <class T>
[[gnu::always_inline]] inline Pair<T> FastTwoSum(T a, T b) {
  const T s = a + b;
  return {s, b - (s - a)};
}

// a = hi + lo with 32 significant bits in each (Veltkamp: splitting constant 2^32 + 1).
template <class T>
[[gnu::always_inline]] inline Pair<T> Split(T a) {
  constexpr T factor = Value<T>(0x1.00000001p32L);
  const T t = a * factor;
  const T hi = t - (t - a);
  return {hi, a - hi};
}

#if ORBIVANE_EXTENDED_IS_SOFT
// The soft type's a * b and its exact error a b - fl(a b) from the integer product of the
// significands: the same pair as Dekker's product below, without its dozen operations.
// False where an operand, the product or the error is not a normal value.
bool ExactProduct(SoftExtended a, SoftExtended b, Pair<SoftExtended>& r) {
  using U128 = UInt128;
  const SoftExtended p = a * b;
  const int ea = static_cast<int>(a.Exponent()), eb = static_cast<int>(b.Exponent());
  const int ep = static_cast<int>(p.Exponent());
  if (ea == 0 || eb == 0 || ep == 0 || ea == 0x7fff || eb == 0x7fff || ep == 0x7fff) return false;
  // a b = P 2^(ea + eb - 2 16446) and p = mp 2^(ep - 16446) = mp 2^d 2^(ea + eb - 2 16446).
  const U128 product = static_cast<U128>(a.Significand()) * b.Significand();
  const int d = ep - ea - eb + 16446;  // 63 or 64
  const U128 rounded = static_cast<U128>(p.Significand()) << d;
  const bool below = product < rounded;  // the error's sign relative to |a b|
  const std::uint64_t u = static_cast<std::uint64_t>(below ? rounded - product : product - rounded);
  if (u == 0) {
    r = {p, SoftExtended(0)};
    return true;
  }
  const int lz = __builtin_clzll(u);
  const int e = ea + eb - 16446 - lz;
  if (e < 1) return false;
  const bool negative = ((p.SignExponent() >> 15) != 0) != below;
  r = {p, SoftExtended::FromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | e), u << lz)};
  return true;
}
#endif

// a * b exactly (Dekker), b split beforehand: the products of the halves have at most
// 64 bits.
template <class T>
[[gnu::always_inline]] inline Pair<T> TwoProduct(T a, T b, const Pair<T>& bSplit) {
#if ORBIVANE_EXTENDED_IS_SOFT
  if constexpr (std::is_same_v<T, SoftExtended>) {
    Pair<T> r;
    if (ExactProduct(a, b, r)) return r;
  }
#endif
  const T p = a * b;
  const Pair<T> x = Split(a);
  return {p, ((x.hi * bSplit.hi - p) + x.hi * bSplit.lo + x.lo * bSplit.hi) + x.lo * bSplit.lo};
}

// a * b exactly, b not split yet.
template <class T>
[[gnu::always_inline]] inline Pair<T> TwoProduct(T a, T b) {
#if ORBIVANE_EXTENDED_IS_SOFT
  if constexpr (std::is_same_v<T, SoftExtended>) {
    Pair<T> r;
    if (ExactProduct(a, b, r)) return r;
  }
#endif
  return TwoProduct(a, b, Split(b));
}

// a * b to about 2^-126 relative.
template <class T>
[[gnu::always_inline]] inline Pair<T> Mul(const Pair<T>& a, const Pair<T>& b) {
  const Pair<T> p = TwoProduct(a.hi, b.hi);
  return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// c + s z to about 2^-126 relative, where |s z| < |c| / 5 (a step of Horner's rule). The
// result is left as it comes, |lo| up to about ulp(hi): then the next step's leading part
// waits for this step's leading part only, and the x87 overlaps the rest.
template <class T>
[[gnu::always_inline]] inline Pair<T> MulAdd(const Pair<T>& s, const Pair<T>& z, const Pair<T>& zSplit,
                                             const Pair<T>& c) {
  const Pair<T> p = TwoProduct(s.hi, z.hi, zSplit);
  const Pair<T> t = FastTwoSum(c.hi, p.hi);
  return {t.hi, t.lo + (c.lo + (p.lo + (s.hi * z.lo + s.lo * z.hi)))};
}

// --- The series --------------------------------------------------------------------------

// (-1)^n / (2n + 1)! and (-1)^n / (2n)!: for the terms in pair arithmetic, the nearest
// extended value plus the nearest to the remainder; for the rest, the nearest extended value.
constexpr Pair<Exact> SinHeadValues[9] = {
    {EXACT(0x8000000000000000p-63L), EXACT(0.0L)},                        // +1/1!
    {EXACT(-0xaaaaaaaaaaaaaaabp-66L), EXACT(0xaaaaaaaaaaaaaaabp-131L)},   // -1/3!
    {EXACT(0x8888888888888889p-70L), EXACT(-0xeeeeeeeeeeeeeeefp-135L)},   // +1/5!
    {EXACT(-0xd00d00d00d00d00dp-76L), EXACT(-0xd00d00d00d00d00dp-148L)},  // -1/7!
    {EXACT(0xb8ef1d2ab6399c7dp-82L), EXACT(0xac1c88e500171de4p-147L)},    // +1/9!
    {EXACT(-0xd7322b3faa271c7fp-89L), EXACT(-0xe8fc9706fb8e3c40p-155L)},  // -1/11!
    {EXACT(0xb092309d43684be5p-96L), EXACT(0xe0cc748ebda134edp-163L)},    // +1/13!
    {EXACT(-0xd73f9f399dc0f88fp-104L), EXACT(0xf3529e22e6a02dc3p-170L)},  // -1/15!
    {EXACT(0xca963b81856a5359p-112L), EXACT(0xc0a32eee35ffd4efp-178L)},   // +1/17!
};
constexpr Exact SinTailValues[7] = {
    EXACT(-0x97a4da340a0ab926p-120L),  // -1/19!
    EXACT(0xb8dc77b6e7ab8c5fp-129L),   // +1/21!
    EXACT(-0xbb0da098b1c0ceccp-138L),  // -1/23!
    EXACT(0x9f9e66e8b2fd46a7p-147L),   // +1/25!
    EXACT(-0xe8d58e16e6751905p-157L),  // -1/27!
    EXACT(0x92cfcc5a1ac56bd6p-166L),   // +1/29!
    EXACT(-0xa1a6973c1fade217p-176L),  // -1/31!
};
constexpr Pair<Exact> CosHeadValues[10] = {
    {EXACT(0x8000000000000000p-63L), EXACT(0.0L)},                        // +1/0!
    {EXACT(-0x8000000000000000p-64L), EXACT(0.0L)},                       // -1/2!
    {EXACT(0xaaaaaaaaaaaaaaabp-68L), EXACT(-0xaaaaaaaaaaaaaaabp-133L)},   // +1/4!
    {EXACT(-0xb60b60b60b60b60bp-73L), EXACT(-0xc16c16c16c16c16cp-138L)},  // -1/6!
    {EXACT(0xd00d00d00d00d00dp-79L), EXACT(0xd00d00d00d00d00dp-151L)},    // +1/8!
    {EXACT(-0x93f27dbbc4fae397p-85L), EXACT(-0xf016d3ea6678e4b6p-150L)},  // -1/10!
    {EXACT(0x8f76c77fc6c4bdaap-92L), EXACT(0x9b530f59fd097d80p-158L)},    // +1/12!
    {EXACT(-0xc9cba54603e4e906p-100L), EXACT(0xa41d7440b8362ae6p-166L)},  // -1/14!
    {EXACT(0xd73f9f399dc0f88fp-108L), EXACT(-0xf3529e22e6a02dc3p-174L)},  // +1/16!
    {EXACT(-0xb413c31dcbecbbdep-116L), EXACT(0xffb7795d3d55687ap-181L)},  // -1/18!
};
constexpr Exact CosTailValues[6] = {
    EXACT(0xf2a15d201011283dp-125L),   // +1/20!
    EXACT(-0x8671cb6dbfc294a3p-133L),  // -1/22!
    EXACT(0xf96780cb97abbe65p-143L),   // +1/24!
    EXACT(-0xc4742fe35272cd1cp-152L),  // -1/26!
    EXACT(0x850c5131a842e9bap-161L),   // +1/28!
    EXACT(-0x9c9962823eb07306p-171L),  // -1/30!
};

template <class T>
struct SeriesTables {
  Pair<T> sinHead[9];
  T sinTail[7];
  Pair<T> cosHead[10];
  T cosTail[6];
};
template <class T>
constexpr SeriesTables<T> MakeSeries() {
  SeriesTables<T> t{};
  for (int i = 0; i < 9; ++i) t.sinHead[i] = {Value<T>(SinHeadValues[i].hi), Value<T>(SinHeadValues[i].lo)};
  for (int i = 0; i < 7; ++i) t.sinTail[i] = Value<T>(SinTailValues[i]);
  for (int i = 0; i < 10; ++i) t.cosHead[i] = {Value<T>(CosHeadValues[i].hi), Value<T>(CosHeadValues[i].lo)};
  for (int i = 0; i < 6; ++i) t.cosTail[i] = Value<T>(CosTailValues[i]);
  return t;
}
template <class T>
constexpr SeriesTables<T> Series = MakeSeries<T>();

// The series in z = r^2, |z| <= (pi/4)^2, by Horner's rule: the tail in plain arithmetic,
// then the head in pairs. A term c_n z^n is below 2^-61 from n = 9 on for the sine's and
// from n = 10 on for the cosine's: there an error of 2^-64 relative costs no more than
// 2^-125 of the sum (about 1 and 0.7 at least).
template <class T, int n>
T Tail(T z, const T (&tail)[n]) {
  T t = tail[n - 1];
  for (int i = n - 2; i >= 0; --i) t = t * z + tail[i];
  return t;
}

template <class T>
struct Reduced {
  Pair<T> r, z, zSplit;  // r, r^2 and the halves of the leading part of r^2
};

template <class T>
Reduced<T> Square(const Pair<T>& r) {
  const Pair<T> z = Mul(r, r);
  return {r, z, Split(z.hi)};
}

template <class T>
T SinOfReduced(const Reduced<T>& a) {
  Pair<T> s = {Tail(a.z.hi, Series<T>.sinTail), Value<T>(0.0L)};
  for (int n = 8; n >= 0; --n) s = MulAdd(s, a.z, a.zSplit, Series<T>.sinHead[n]);
  s = Mul(a.r, s);
  return s.hi + s.lo;
}

template <class T>
T CosOfReduced(const Reduced<T>& a) {
  Pair<T> c = {Tail(a.z.hi, Series<T>.cosTail), Value<T>(0.0L)};
  for (int n = 9; n >= 0; --n) c = MulAdd(c, a.z, a.zSplit, Series<T>.cosHead[n]);
  return c.hi + c.lo;
}

// --- The reduction -----------------------------------------------------------------------

// pi/2 as a pair, and pi/4 rounded up: below it the argument needs no reduction.
template <class T>
constexpr Pair<T> PiOverTwo = {Value<T>(EXACT(0xc90fdaa22168c235p-63L)), Value<T>(EXACT(-0xece675d1fc8f8cbbp-129L))};
template <class T>
constexpr T PiOverFour = Value<T>(EXACT(0xc90fdaa22168c235p-64L));

// The binary digits of 2/pi: word j holds those of weights 2^-(64j + 1) .. 2^-(64j + 64),
// the first the most significant. 260 words reach the largest finite extended value.
constexpr std::uint64_t TwoOverPi[260] = {
    0xa2f9836e4e441529, 0xfc2757d1f534ddc0, 0xdb6295993c439041, 0xfe5163abdebbc561, 0xb7246e3a424dd2e0,
    0x06492eea09d1921c, 0xfe1deb1cb129a73e, 0xe88235f52ebb4484, 0xe99c7026b45f7e41, 0x3991d639835339f4,
    0x9c845f8bbdf9283b, 0x1ff897ffde05980f, 0xef2f118b5a0a6d1f, 0x6d367ecf27cb09b7, 0x4f463f669e5fea2d,
    0x7527bac7ebe5f17b, 0x3d0739f78a5292ea, 0x6bfb5fb11f8d5d08, 0x56033046fc7b6bab, 0xf0cfbc209af4361d,
    0xa9e391615ee61b08, 0x6599855f14a06840, 0x8dffd8804d732731, 0x06061556ca73a8c9, 0x60e27bc08c6b47c4,
    0x19c367cddce8092a, 0x8359c4768b961ca6, 0xddaf44d15719053e, 0xa5ff07053f7e33e8, 0x32c2de4f98327dbb,
    0xc33d26ef6b1e5ef8, 0x9f3a1f35caf27f1d, 0x87f121907c7c246a, 0xfa6ed5772d30433b, 0x15c614b59d19c3c2,
    0xc4ad414d2c5d000c, 0x467d862d71e39ac6, 0x9b0062337cd2b497, 0xa7b4d55537f63ed7, 0x1810a3fc764d2a9d,
    0x64abd770f87c6357, 0xb07ae715175649c0, 0xd9d63b3884a7cb23, 0x24778ad623545ab9, 0x1f001b0af1dfce19,
    0xff319f6a1e666157, 0x9947fbacd87f7eb7, 0x652289e83260bfe6, 0xcdc4ef09366cd43f, 0x5dd7de16de3b5892,
    0x9bde2822d2e88628, 0x4d58e232cac616e3, 0x08cb7de050c017a7, 0x1df35be01834132e, 0x6212830148835b8e,
    0xf57fb0adf2e91e43, 0x4a48d36710d8ddaa, 0x425faece616aa428, 0x0ab499d3f2a6067f, 0x775c83c2a3883c61,
    0x78738a5a8cafbdd7, 0x6f63a62dcbbff4ef, 0x818d67c12645ca55, 0x36d9cad2a8288d61, 0xc277c9121426049b,
    0x4612c459c444c5c8, 0x91b24df31700ad43, 0xd4e5492910d5fdfc, 0xbe00cc941eeece70, 0xf53e1380f1ecc3e7,
    0xb328f8c79405933e, 0x71c1b3092ef3450b, 0x9c12887b20ab9fb5, 0x2ec292472f327b6d, 0x550c90a7721fe76b,
    0x96cb314a1679e279, 0x4189dff49794e884, 0xe6e29731996bed88, 0x365f5f0efdbbb49a, 0x486ca46742727132,
    0x5d8db8159f09e5bc, 0x25318d3974f71c05, 0x30010c0d68084b58, 0xee2c90aa4702e774, 0x24d6bda67df77248,
    0x6eef169fa6948ef6, 0x91b45153d1f20acf, 0x3398207e4bf56863, 0xb25f3edd035d407f, 0x8985295255c06437,
    0x10d86d324832754c, 0x5bd4714e6e5445c1, 0x090b69f52ad56614, 0x9d072750045ddb3b, 0xb4c576ea17f9877d,
    0x6b49ba271d296996, 0xacccc65414ad6ae2, 0x9089d98850722cbe, 0xa4049407777030f3, 0x27fc00a871ea49c2,
    0x663de06483dd9797, 0x3fa3fd94438c860d, 0xde41319d39928c70, 0xdde7b7173bdf082b, 0x3715a0805c93805a,
    0x921110d8e80faf80, 0x6c4bffdb0f903876, 0x185915a562bbcb61, 0xb989c7bd401004f2, 0xd2277549f6b6ebbb,
    0x22dbaa140a2f2689, 0x768364333b091a94, 0x0eaa3a51c2a31dae, 0xedaf12265c4dc26d, 0x9c7a2d9756c0833f,
    0x03f6f0098c402b99, 0x316d07b43915200c, 0x5bc3d8c492f54bad, 0xc6a5ca4ecd37a736, 0xa9e69492ab6842dd,
    0xde6319ef8c76528b, 0x6837dbfcaba1ae31, 0x15dfa1ae00dafb0c, 0x664d64b705ed3065, 0x29bf56573aff47b9,
    0xf96af3be75df9328, 0x3080abf68c6615cb, 0x040622fa1de4d9a4, 0xb33d8f1b5709cd36, 0xe9424ea4be13b523,
    0x331aaaf0a8654fa5, 0xc1d20f3f0bcd785b, 0x76f923048b7b7217, 0x8953a6c6e26e6f00, 0xebef584a9bb7dac4,
    0xba66aacfcf761d02, 0xd12df1b1c1998c77, 0xadc3da4886a05df7, 0xf480c62ff0ac9aec, 0xddbc5c3f6dded01f,
    0xc790b6db2a3a25a3, 0x9aaf009353ad0457, 0xb6b42d297e804ba7, 0x07da0eaa76a1597b, 0x2a12162db7dcfde5,
    0xfafedb89fdbe896c, 0x76e4fca90670803e, 0x156e85ff87fd073e, 0x2833676186182aea, 0xbd4dafe7b36e6d8f,
    0x3967955bbf3148d7, 0x8416df30432dc735, 0x6125ce70c9b8cb30, 0xfd6cbfa200a4e46c, 0x05a0dd5a476f21d2,
    0x1262845cb9496170, 0xe0566b0152993755, 0x50b7d51ec4f1335f, 0x6e13e4305da92e85, 0xc3b21d3632a1a4b7,
    0x08d4b1ea21f716e4, 0x698f77ff2780030c, 0x2d408da0cd4f99a5, 0x20d3a2b30a5d2f42, 0xf9b4cbda11d0be7d,
    0xc1db9bbd17ab81a2, 0xca5c6a0817552e55, 0x0027f0147f8607e1, 0x640b148d4196debe, 0x872afddab6256b34,
    0x897bfef3059ebfb9, 0x4f6a68a82a4a5ac4, 0x4fbcf82d985ad795, 0xc7f48d4d0da63a20, 0x5f57a4b13f149538,
    0x800120cc86dd71b6, 0xdec9f560bf11654d, 0x6b0701acb08cd0c0, 0xb24855510efb1ec3, 0x72953b06a33540c0,
    0x7bdc06cc45e0fa29, 0x4ec8cad641f3e8de, 0x647cd8649b31bed9, 0xc397a4d45877c5e3, 0x6913daf03c3aba46,
    0x18465f7555f5bdd2, 0xc6926e5d2eaced44, 0x0e423e1c87c461e9, 0xfd29f3d6e7ca7c22, 0x35916fc5e0088dd7,
    0xffe26a6ec6fdb0c1, 0x0893745d7cb2ad6b, 0x9d6ecd7b723e6a11, 0xc6a9cff7df7329ba, 0xc9b55100b70db2e2,
    0x24ba74607de58ad8, 0x742c150d0c188194, 0x667e162901767a9f, 0xbefdfdef4556367e, 0xd913d9ecb9ba8bfc,
    0x97c427a831c36ef1, 0x36c59456a8d8b5a8, 0xb40ecccf2d891234, 0x576f89562ce3ce99, 0xb920d6aa5e6b9c2a,
    0x3ecc5f114a0bfdfb, 0xf4e16d3b8e2c86e2, 0x84d4e9a9b4fcd1ee, 0xefc9352e61392f44, 0x2138c8d91b0afc81,
    0x6a4afbd81c2f84b4, 0x538c994ecc2254dc, 0x552ad6c6c096190b, 0xb8701a649569605a, 0x26ee523f0f117f11,
    0xb5f4f5cbfc2dbc34, 0xeebc34cc5de8605e, 0xdd9b8e67ef3392b8, 0x17c99b5861bc57e1, 0xc68351103ed84871,
    0xdddd1c2da118af46, 0x2c21d7f359987ad9, 0xc0549efa864ffc06, 0x56ae79e536228922, 0xad38dc9367aae855,
    0x3826829be7caa40d, 0x51b133990ed7a948, 0x0569f0b265a7887f, 0x974c8836d1f9b392, 0x214a827b21cf98dc,
    0x9f405547dc3a74e1, 0x42eb67df9dfe5fd4, 0x5ea4677b7aacbaa2, 0xf65523882b55ba41, 0x086e59862a218347,
    0x39e6e389d49ee540, 0xfb49e956ffca0f1c, 0x8a59c52bfa94c5c1, 0xd3cfc50fae5adb86, 0xc5476243853b8621,
    0x94792c8761107b4c, 0x2a1a2c8012bf4390, 0x2688893c78e4c4a8, 0x7bdbe5c23ac4eaf4, 0x268a67f7bf920d2b,
    0xa365b1933d0b7cbd, 0xdc51a463dd27dde1, 0x6919949a9529a828, 0xce68b4ed09209f44, 0xca984e638270237c,
    0x7e32b90f8ef5a7e7, 0x561408f1212a9db5, 0x4d7e6f5119a5abf9, 0xb5d6df8261dd9602, 0x36169f3ac4a1a283,
    0x6ded727a8d39a9b8, 0x825c326b5b2746ed, 0x34007700d255f4fc, 0x4d59018071e0e13f, 0x89b295f364a8f1ae,
};

// A 64-bit unsigned integer as an extended value, exactly (as a signed one, then moved up).
template <class T>
T FromUnsigned(std::uint64_t u) {
  return static_cast<T>(static_cast<long long>(u ^ 0x8000000000000000u)) + Value<T>(0x1p63L);
}

// The 64 bits of the little-endian number w[0 .. n-1] from bit pos on; bits beyond the
// top and below the bottom (pos < 0) are 0.
template <int n>
std::uint64_t BitsFrom(const std::uint64_t (&w)[n], int pos) {
  if (pos <= -64) return 0;
  if (pos < 0) return w[0] << -pos;
  const int i = pos / 64, b = pos % 64;
  const std::uint64_t low = i < n ? w[i] : 0, high = i + 1 < n ? w[i + 1] : 0;
  return b == 0 ? low : (low >> b) | (high << (64 - b));
}

// For finite x > pi/4: x = (k + f) pi/2 with |f| <= 1/2; returns k mod 4 and r = f pi/2.
template <class T>
unsigned Reduce(T x, Pair<T>& r) {
  std::uint64_t m;
  int e;
  Decompose(x, m, e);
  // x 2/pi = sum over the digits d_i of 2/pi of m d_i 2^(e - i). Digits i <= e - 2 add
  // multiples of 4: the window starts at the word holding digit e - 1 (or the first).
  const int first = e >= 2 ? (e - 2) / 64 : 0;
  // p = m * (words first .. first + 5 as one 384-bit number), 448 bits, little-endian;
  // x 2/pi = p 2^-point + less than 2^-255, point = 64 (first + 6) - e, from 319 to 448.
  std::uint64_t p[7];
  UInt128 carry = 0;
  for (int i = 0; i < 6; ++i) {
    carry += static_cast<UInt128>(m) * TwoOverPi[first + 5 - i];
    p[i] = static_cast<std::uint64_t>(carry);
    carry >>= 64;
  }
  p[6] = static_cast<std::uint64_t>(carry);
  const int point = 64 * (first + 6) - e;
  unsigned k = static_cast<unsigned>(BitsFrom(p, point) & 3);
  // The 256 bits of the fraction below the point, f[3] the most significant word.
  std::uint64_t f[4];
  for (int i = 0; i < 4; ++i) f[i] = BitsFrom(p, point - 256 + 64 * i);
  // Round to the nearest k: a fraction of 1/2 or more becomes its distance to 1, negative.
  const bool negative = (f[3] >> 63) != 0;
  if (negative) {
    ++k;
    bool borrow = true;  // f = 2^256 - f: the complement plus 1
    for (std::uint64_t& w : f) {
      w = ~w + (borrow ? 1u : 0u);
      borrow = borrow && w == 0;
    }
  }
  // |f| = f 2^-256: its leading 128 bits make the pair (hi + lo) 2^(top - 255), top the
  // position of the leading 1. The 256 bits leave 128 correct ones down to |f| = 2^-127;
  // of the about 2^78 extended arguments, their fractions spread evenly over [0, 1), none
  // is to be expected much closer to a multiple of pi/2 than |f| = 2^-80.
  int word = 3;
  while (word > 0 && f[word] == 0) --word;
  if (f[word] == 0) {  // x a multiple of pi/2 to 2^-256: never so for an extended value
    r = {Value<T>(0.0L), Value<T>(0.0L)};
    return k & 3;
  }
  const int top = 64 * word + 63 - __builtin_clzll(f[word]);
  const T scale = TwoToMinus<T>(255 - top) * Value<T>(0x1p-64L);  // 2^(top - 63 - 256)
  const Pair<T> fraction = {FromUnsigned<T>(BitsFrom(f, top - 63)) * scale,
                            FromUnsigned<T>(BitsFrom(f, top - 127)) * (scale * Value<T>(0x1p-64L))};
  r = Mul(fraction, PiOverTwo<T>);
  if (negative) r = {-r.hi, -r.lo};
  return k & 3;
}

// --- The functions -----------------------------------------------------------------------

constexpr int WantSin = 1, WantCos = 2;

// The sine and/or the cosine of x, as asked; the x87 at 64-bit precision, rounding to nearest.
template <class T>
void Evaluate(T x, int want, T& s, T& c) {
  if (!IsFinite(x)) {
    s = c = x - x;  // NaN; an invalid operation for an infinity, as in the C library
    return;
  }
  const T ax = Abs(x);
  if (ax < Value<T>(0x1p-32L)) {  // sin x = x (1 - x^2/6 ...) and cos x = 1 - x^2/2 ... round to x and 1
    s = x;
    c = Value<T>(1.0L);
    return;
  }
  Pair<T> r = {ax, Value<T>(0.0L)};
  const unsigned q = ax > PiOverFour<T> ? Reduce(ax, r) : 0;
  // sin(ax) is sin r, cos r, -sin r, -cos r and cos(ax) is cos r, -sin r, -cos r, sin r
  // in the quadrants q = 0, 1, 2, 3.
  const bool odd = (q & 1) != 0;
  const Reduced<T> a = Square(r);
  T sr = Value<T>(0.0L), cr = Value<T>(0.0L);
  if ((want & WantSin && !odd) || (want & WantCos && odd)) sr = SinOfReduced(a);
  if ((want & WantSin && odd) || (want & WantCos && !odd)) cr = CosOfReduced(a);
  T sinAx = odd ? cr : sr;
  T cosAx = odd ? -sr : cr;
  if (q & 2) {
    sinAx = -sinAx;
    cosAx = -cosAx;
  }
  s = SignBit(x) ? -sinAx : sinAx;
  c = cosAx;
}

#if ORBIVANE_X87_LONG_DOUBLE

// Everything above assumes the x87 rounds to 64 bits, to nearest, as both C runtimes leave
// it; a caller that has set it otherwise gets it so for the duration of the call. (The
// "+m" operands keep the arithmetic between the two loads of the control word.) Unused in
// the software copy of a program that holds both arithmetics.
[[maybe_unused]] void EvaluateInExtended(long double x, int want, long double& s, long double& c) {
#if defined(__x86_64__) || defined(__i386__)
  std::uint16_t saved;
  __asm__ volatile("fnstcw %0" : "=m"(saved));
  if ((saved & 0xf00) != 0x300) {
    const std::uint16_t wanted = static_cast<std::uint16_t>((saved & ~0xf00) | 0x300);
    __asm__ volatile("fldcw %1" : "+m"(x) : "m"(wanted));
    Evaluate(x, want, s, c);
    __asm__ volatile("fldcw %2" : "+m"(s), "+m"(c) : "m"(saved));
    return;
  }
#endif
  Evaluate(x, want, s, c);
}

#endif

#if ORBIVANE_EXTENDED_IS_SOFT
// The soft type computes in integers: no control word to guard.
void EvaluateInExtended(SoftExtended x, int want, SoftExtended& s, SoftExtended& c) { Evaluate(x, want, s, c); }
#endif

template <class T>
T SinOf(T x) {
  T s, c;
  EvaluateInExtended(x, WantSin, s, c);
  return s;
}

template <class T>
T CosOf(T x) {
  T s, c;
  EvaluateInExtended(x, WantCos, s, c);
  return c;
}

}  // namespace

ORBIVANE_ARITHMETIC_BEGIN
Extended ExtendedSin(Extended x) { return SinOf(x); }
Extended ExtendedCos(Extended x) { return CosOf(x); }
void ExtendedSinCos(Extended x, Extended& s, Extended& c) { EvaluateInExtended(x, WantSin | WantCos, s, c); }
ORBIVANE_ARITHMETIC_END

// (In a program with both arithmetics the x87 copy of this file holds them.)
#if ORBIVANE_X87_LONG_DOUBLE && !defined(ORBIVANE_SECOND_ARITHMETIC)

// The C library's sinl, cosl and sincosl, replaced at link time; on the soft build the
// same long double functions as on the x87 build.
extern "C" {

long double __wrap_sinl(long double x) { return SinOf(x); }
long double __wrap_cosl(long double x) { return CosOf(x); }
void __wrap_sincosl(long double x, long double* s, long double* c) {
  EvaluateInExtended(x, WantSin | WantCos, *s, *c);
}

}  // extern "C"

#endif
