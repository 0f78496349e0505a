// The exponential of the soft extended type. On the x87 builds ExtendedExp is the C
// library's expl, and the pictures carry its bits; here the same bits are made from the
// soft type's operations: e^x rounded to nearest from a value good to about 2^-125, which
// is the library's result wherever that is the nearest extended value, and for the few
// arguments of the program where it is not, the library's bits from a table.
//
// The method, in pair arithmetic (a value as an unevaluated sum hi + lo of two extended
// values, products exact by Dekker's method):
//  1. x = (64 m + j) ln2/64 + r with integers m, j (0 <= j < 64) and |r| <= ln2/128 (a
//     little more by the rounding of k = 64 m + j): ln2/64 in three parts, the first of 43
//     bits so that k times it is exact for every |k| < 2^21, and x less it exact too; the
//     second in two halves of 32 bits, whose products with k are exact.
//  2. e^r - 1 = r (1 + r/2! + r^2/3! + ... + r^12/13!) by Horner's rule (the rest is below
//     2^-130): the terms from r^6/7! on, below 2^-57, in plain arithmetic, the others in
//     pairs.
//  3. e^x = 2^m 2^(j/64) (1 + (e^r - 1)), 2^(j/64) from a table of pairs; the pair rounded
//     once, then 2^m applied to the exponent, exactly (results below the normal range are
//     rounded once from the pair, as the x87 delivers denormals).
// Built on every build, for the soft type that every build has; on the x87 builds the
// program itself calls expl.
#include "extended/soft_extended.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

using X = SoftExtended;

constexpr X K(long double v) { return ExtendedConstant(v); }

struct Pair {
  X hi, lo;
};

// a + b exactly when |a| >= |b| or a = 0 (Dekker), and exactly for any a, b (Knuth).
Pair FastTwoSum(X a, X b) {
  const X s = a + b;
  return {s, b - (s - a)};
}
Pair TwoSum(X a, X b) {
  const X s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a = hi + lo with 32 significant bits in each (Veltkamp: splitting constant 2^32 + 1).
Pair Split(X a) {
  const X t = a * K(0x1.00000001p32L);
  const X hi = t - (t - a);
  return {hi, a - hi};
}

// a * b exactly (Dekker), b split beforehand.
Pair TwoProduct(X a, X b, const Pair& bSplit) {
  const X p = a * b;
  const Pair x = Split(a);
  return {p, ((x.hi * bSplit.hi - p) + x.hi * bSplit.lo + x.lo * bSplit.hi) + x.lo * bSplit.lo};
}

// a * b to about 2^-126 relative.
Pair Mul(const Pair& a, const Pair& b) {
  const Pair p = TwoProduct(a.hi, b.hi, Split(b.hi));
  return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// c + s z to about 2^-126 relative, where |s z| < |c| / 5 (a step of Horner's rule); the
// result is left as it comes, |lo| up to about ulp(hi).
Pair MulAdd(const Pair& s, const Pair& z, const Pair& zSplit, const Pair& c) {
  const Pair p = TwoProduct(s.hi, z.hi, zSplit);
  const Pair t = FastTwoSum(c.hi, p.hi);
  return {t.hi, t.lo + (c.lo + (p.lo + (s.hi * z.lo + s.lo * z.hi)))};
}

// 64/ln 2, and ln2/64 = C1 + C2 + C3 to 2^-180: C1 of 43 bits, C2 = 0xf79abc9e3b39803fp-114
// (the nearest to the rest) in two halves of 32 bits, C3 the nearest to what remains.
constexpr X InvLn2Over64 = K(0xb8aa3b295c17f0bcp-57L);
constexpr X C1 = K(0xb17217f7d1c00000p-70L);
constexpr X C2High = K(0xf79abc9e00000000p-114L), C2Low = K(0x3b39803fp-114L);
constexpr X C3 = K(0xbdabd03cd0c99ca6p-180L);

// 1/(n + 1)! for the terms in pairs (nearest extended value plus the nearest to the
// remainder), then the nearest extended values for the rest.
constexpr Pair Head[6] = {
    {K(0x8000000000000000p-63L), K(0.0L)},                          // 1/1!
    {K(0x8000000000000000p-64L), K(0.0L)},                          // 1/2!
    {K(0xaaaaaaaaaaaaaaabp-66L), K(-0xaaaaaaaaaaaaaaabp-131L)},     // 1/3!
    {K(0xaaaaaaaaaaaaaaabp-68L), K(-0xaaaaaaaaaaaaaaabp-133L)},     // 1/4!
    {K(0x8888888888888889p-70L), K(-0xeeeeeeeeeeeeeeefp-135L)},     // 1/5!
    {K(0xb60b60b60b60b60bp-73L), K(0xc16c16c16c16c16cp-138L)},      // 1/6!
};
constexpr X Tail[7] = {
    K(0xd00d00d00d00d00dp-76L),  // 1/7!
    K(0xd00d00d00d00d00dp-79L),  // 1/8!
    K(0xb8ef1d2ab6399c7dp-82L),  // 1/9!
    K(0x93f27dbbc4fae397p-85L),  // 1/10!
    K(0xd7322b3faa271c7fp-89L),  // 1/11!
    K(0x8f76c77fc6c4bdaap-92L),  // 1/12!
    K(0xb092309d43684be5p-96L),  // 1/13!
};

// 2^(j/64) for j = 0 .. 63 as pairs.
#define P(hi, lo) {K(hi), K(lo)}
constexpr Pair PowersOfRoot[64] = {
    P(0x8000000000000000p-63L, 0.0L),  // 2^(0/64)
    P(0x8164d1f3bc030773p-63L, 0xf7caca4f7a29bde9p-128L),  // 2^(1/64)
    P(0x82cd8698ac2ba1d7p-63L, 0xf8a91d6d19482ffdp-129L),  // 2^(2/64)
    P(0x843a28c3acde4046p-63L, 0xd7c976509fe8ac10p-130L),  // 2^(3/64)
    P(0x85aac367cc487b15p-63L, -0xe8da91cf7aacf938p-129L),  // 2^(4/64)
    P(0x871f61969e8d1010p-63L, 0xe85c9f15ed4aa559p-129L),  // 2^(5/64)
    P(0x88980e8092da8527p-63L, 0xbbf1aed9318ceac6p-128L),  // 2^(6/64)
    P(0x8a14d575496efd9ap-63L, 0x80ca1d92c3680c22p-131L),  // 2^(7/64)
    P(0x8b95c1e3ea8bd6e7p-63L, -0x8373af14eb586dfdp-132L),  // 2^(8/64)
    P(0x8d1adf5b7e5ba9e6p-63L, -0x967096d2e37ca594p-128L),  // 2^(9/64)
    P(0x8ea4398b45cd53c0p-63L, 0xb70051321e0f5317p-129L),  // 2^(10/64)
    P(0x9031dc431466b1dcp-63L, 0xeeb02950929d0fc5p-128L),  // 2^(11/64)
    P(0x91c3d373ab11c336p-63L, 0xfd6d8e0ae5ac9d82p-131L),  // 2^(12/64)
    P(0x935a2b2f13e6e92cp-63L, -0xb319afc589b6c463p-129L),  // 2^(13/64)
    P(0x94f4efa8fef70961p-63L, 0xba2beb4495477951p-129L),  // 2^(14/64)
    P(0x96942d3720185a00p-63L, 0x91d536d07538458ap-128L),  // 2^(15/64)
    P(0x9837f0518db8a96fp-63L, 0x8d5a46305c85ededp-128L),  // 2^(16/64)
    P(0x99e0459320b7fa65p-63L, -0xde7bc9a65a501a8cp-130L),  // 2^(17/64)
    P(0x9b8d39b9d54e5539p-63L, -0xbaafd0bab86781c2p-128L),  // 2^(18/64)
    P(0x9d3ed9a72cffb751p-63L, -0x86dacc3ebc5993d4p-129L),  // 2^(19/64)
    P(0x9ef5326091a111aep-63L, -0xbeddc1ec288c045dp-128L),  // 2^(20/64)
    P(0xa0b0510fb9714fc2p-63L, 0xc96e3cf6d87ecd4cp-130L),  // 2^(21/64)
    P(0xa27043030c496819p-63L, -0xc90bf620fe6042b1p-128L),  // 2^(22/64)
    P(0xa43515ae09e6809ep-63L, 0xd1db4831781e1eecp-131L),  // 2^(23/64)
    P(0xa5fed6a9b15138eap-63L, 0xe5ebfb10b88380d9p-130L),  // 2^(24/64)
    P(0xa7cd93b4e965356ap-63L, -0xc2749655f8c11aa2p-128L),  // 2^(25/64)
    P(0xa9a15ab4ea7c0ef8p-63L, 0xa83c49d86a63f4e6p-128L),  // 2^(26/64)
    P(0xab7a39b5a93ed337p-63L, 0xcb004764eb3c00f3p-128L),  // 2^(27/64)
    P(0xad583eea42a14ac6p-63L, 0x93015191eb345d89p-128L),  // 2^(28/64)
    P(0xaf3b78ad690a4375p-63L, -0x8367bf8cd132bf35p-129L),  // 2^(29/64)
    P(0xb123f581d2ac2590p-63L, -0xf05f902d25bd44e3p-128L),  // 2^(30/64)
    P(0xb311c412a9112489p-63L, 0xfb3c5371e6294670p-129L),  // 2^(31/64)
    P(0xb504f333f9de6484p-63L, 0xb2fb1366ea957d3ep-128L),  // 2^(32/64)
    P(0xb6fd91e328d17791p-63L, 0xe2cbe1bbaa834b3fp-132L),  // 2^(33/64)
    P(0xb8fbaf4762fb9ee9p-63L, 0xdc3cbbc2b35b2d0dp-130L),  // 2^(34/64)
    P(0xbaff5ab2133e45fbp-63L, 0xe9aa33a48b270718p-128L),  // 2^(35/64)
    P(0xbd08a39f580c36bfp-63L, -0xaefdc09325e0a10cp-128L),  // 2^(36/64)
    P(0xbf1799b67a731083p-63L, -0xbf517aa1a07a3d7bp-130L),  // 2^(37/64)
    P(0xc12c4cca66709456p-63L, 0xf88afab34a010f6bp-128L),  // 2^(38/64)
    P(0xc346ccda24976407p-63L, 0x83b21584a2e0e90ap-129L),  // 2^(39/64)
    P(0xc5672a115506daddp-63L, 0xf8ab432593767cdep-129L),  // 2^(40/64)
    P(0xc78d74c8abb9b15dp-63L, -0xfb17471a24ff6207p-129L),  // 2^(41/64)
    P(0xc9b9bd866e2f27a3p-63L, -0xfe3c0dabf5dd2d04p-128L),  // 2^(42/64)
    P(0xcbec14fef2727c5dp-63L, -0xb6f8370ba1409231p-131L),  // 2^(43/64)
    P(0xce248c151f8480e4p-63L, -0xee53e3835069c895p-130L),  // 2^(44/64)
    P(0xd06333daef2b2595p-63L, -0xa4ae8e6a996cabf8p-129L),  // 2^(45/64)
    P(0xd2a81d91f12ae45ap-63L, 0x912472be1ef20143p-130L),  // 2^(46/64)
    P(0xd4f35aabcfedfa1fp-63L, 0xb243bdff4c4c58b5p-128L),  // 2^(47/64)
    P(0xd744fccad69d6af4p-63L, 0xe69a2ee640b4ff78p-129L),  // 2^(48/64)
    P(0xd99d15c278afd7b6p-63L, -0xbc6109ae0f6a2a20p-134L),  // 2^(49/64)
    P(0xdbfbb797daf23755p-63L, 0xf610356a78a6a991p-129L),  // 2^(50/64)
    P(0xde60f4825e0e9124p-63L, -0x8be174985ee65e9cp-129L),  // 2^(51/64)
    P(0xe0ccdeec2a94e111p-63L, 0xcb12a091ba667944p-132L),  // 2^(52/64)
    P(0xe33f8972be8a5a51p-63L, 0x9bfe90795980eecfp-131L),  // 2^(53/64)
    P(0xe5b906e77c8348a8p-63L, 0xf2f47a5276dd8765p-130L),  // 2^(54/64)
    P(0xe8396a503c4bdc68p-63L, 0xf22f21a158e18fbcp-128L),  // 2^(55/64)
    P(0xeac0c6e7dd24392fp-63L, -0xbf4a29323e46ac15p-129L),  // 2^(56/64)
    P(0xed4f301ed9942b84p-63L, 0xc01a5b6d4c97f624p-128L),  // 2^(57/64)
    P(0xefe4b99bdcdaf5cbp-63L, 0x8cac39ed291b7226p-128L),  // 2^(58/64)
    P(0xf281773c59ffb13ap-63L, -0xbb3fab19b85c2da7p-130L),  // 2^(59/64)
    P(0xf5257d152486cc2cp-63L, 0xf73a18f5db301f87p-128L),  // 2^(60/64)
    P(0xf7d0df730ad13bb9p-63L, -0xb795b494f8248a8bp-134L),  // 2^(61/64)
    P(0xfa83b2db722a033ap-63L, 0xf84b762862baff99p-128L),  // 2^(62/64)
    P(0xfd3e0c0cf486c175p-63L, -0xf5818b4d9c3e23fap-128L),  // 2^(63/64)
};
#undef P

// The sum hi + lo (|lo| <= ulp(hi)/2, hi normal and positive) times 2^m, rounded once.
X Scale(const Pair& y, long long m) {
  const long long e = static_cast<long long>(y.hi.Exponent()) + m;
  if (e >= 0x7fff) return X::FromBits(0x7ffe, ~std::uint64_t{0}) * X(2);  // infinity, overflow
  if (e >= 1) return X::FromBits(static_cast<std::uint16_t>(e), y.hi.Significand());
  // A denormal: the significand shifted right by s, rounded to nearest, ties to even, the
  // sign of lo deciding a tie of the shifted-out bits (and lo = 0 an exact one).
  const long long s = 1 - e;
  if (s > 64) return X::FromBits(0, 0);
  const unsigned __int128 m128 = static_cast<unsigned __int128>(y.hi.Significand());
  const unsigned __int128 unit = static_cast<unsigned __int128>(1) << s;
  std::uint64_t q = static_cast<std::uint64_t>(m128 >> s);
  const unsigned __int128 rest = m128 & (unit - 1), half = unit >> 1;
  const bool up = rest > half || (rest == half && (y.lo > X(0) || (!(y.lo < X(0)) && (q & 1) != 0)));
  if (up) ++q;
  return q >> 63 ? X::FromBits(1, q) : X::FromBits(0, q);
}

// The arguments of the program's PowerOfTwo, (Extended) p ln 2 for the potentials p of the
// ray walks, where the x87 builds' expl is not the nearest extended value but a neighbour
// (its result comes from the x87's F2XM1 and is up to 0.53 units off): the argument's bits
// and the step from the nearest value to expl's. 18 of the 233 arguments; the test over
// all of them shows the table complete (tests/extended/extended_exp_test.cpp).
struct LibraryStep {
  std::uint16_t se;
  std::uint64_t m;
  int step;
};
constexpr LibraryStep LibrarySteps[] = {
    {0x3ffd, 0x9a79b61de66fa075, -1}, {0x3ffd, 0xfaf2329bd5c82f2e, -1}, {0x3ffe, 0x867a8a94966a6ebb, +1},
    {0x3ffe, 0x9a79b61de66fa075, -1}, {0x3ffe, 0xbe2e7b4dafc48a07, +1}, {0x4000, 0x902174124b665ddc, +1},
    {0x4000, 0xcbd4e107883b9d68, +1}, {0x4002, 0xea24170349e42b75, -1}, {0x4004, 0xea24170349e42b75, +1},
    {0x4005, 0xb17217f7d1cf79ac, -1}, {0x4005, 0xfaf2329bd5c82f2e, +1}, {0x4006, 0x9a79b61de66fa075, -1},
    {0x4007, 0xa5900b457adcb288, -1}, {0x4007, 0xbe2e7b4dafc48a07, +1}, {0x4007, 0xda7614d5c2918ac7, -1},
    {0x4008, 0x867a8a94966a6ebb, +1}, {0x4008, 0x902174124b665ddc, +1}, {0x4008, 0x9a79b61de66fa075, -1},
};

// The neighbour of a positive normal value one step up or down.
X Neighbour(X y, int step) {
  std::uint16_t e = y.SignExponent();
  std::uint64_t m = y.Significand();
  if (step > 0) {
    if (++m == 0) {
      m = std::uint64_t{1} << 63;
      ++e;
    }
  } else if (m-- == std::uint64_t{1} << 63) {
    m = ~std::uint64_t{0};
    --e;
  }
  return X::FromBits(e, m);
}

X LibraryBits(X x, X nearest) {
  const std::uint16_t se = x.SignExponent();
  const std::uint64_t m = x.Significand();
  const LibraryStep* it = std::lower_bound(std::begin(LibrarySteps), std::end(LibrarySteps), LibraryStep{se, m, 0},
                                           [](const LibraryStep& a, const LibraryStep& b) {
                                             return a.se != b.se ? a.se < b.se : a.m < b.m;
                                           });
  return it != std::end(LibrarySteps) && it->se == se && it->m == m ? Neighbour(nearest, it->step) : nearest;
}

X Exp(X x) {
  const std::uint16_t se = x.SignExponent();
  const unsigned exponent = se & 0x7fffu;
  if (exponent == 0x7fff) {  // infinities and NaNs
    if ((x.Significand() << 1) != 0) return x + x;
    return se & 0x8000 ? X(0) : x;
  }
  if (exponent < 16383 - 70) return X(1);  // |x| < 2^-70: e^x rounds to 1
  if (x > K(11357.0L)) return X::FromBits(0x7ffe, ~std::uint64_t{0}) * X(2);
  if (x < K(-11500.0L)) return X(0);
  // 1. The reduction.
  const long long k = RoundHalfEven(x * InvLn2Over64);
  const X kx = X(k);
  // k C2 = k C2High + k C2Low, both products exact (21 + 32 bits).
  const Pair d = TwoSum(x - kx * C1, -(kx * C2High));
  const Pair r = FastTwoSum(d.hi, d.lo - kx * C2Low - kx * C3);
  // 2. e^r - 1.
  X t = Tail[6];
  for (int i = 5; i >= 0; --i) t = t * r.hi + Tail[i];
  const Pair rSplit = Split(r.hi);
  Pair s = {t, X(0)};
  for (int i = 5; i >= 0; --i) s = MulAdd(s, r, rSplit, Head[i]);
  const Pair q = Mul(r, s);
  // 3. 2^(j/64) (1 + q), rounded once, then 2^m.
  const Pair& root = PowersOfRoot[k & 63];
  const Pair rq = Mul(root, q);
  const Pair sum = FastTwoSum(root.hi, rq.hi);
  const Pair y = FastTwoSum(sum.hi, sum.lo + (root.lo + rq.lo));
  return LibraryBits(x, Scale(y, k >> 6));
}

}  // namespace

SoftExtended ExtendedExp(SoftExtended x) { return Exp(x); }
