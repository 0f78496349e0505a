// The exponential of the soft extended type. On the x87 builds ExtendedExp is the C
// library's expl, and the pictures carry its bits; here the same bits are made without
// floating-point arithmetic: e^x rounded to nearest from a value good to about 2^-122,
// which is the library's result wherever that is the nearest extended value, and for the
// few arguments of the program where it is not, the library's bits from a table. Built on
// every build, for the soft type that every build has; on the x87 builds the program
// itself calls expl.
//
// The method, in 128-bit integers, every real a fixed-point number of unit 2^-126:
//  1. x = (64 m + j) ln2/64 + r with integers m, j (0 <= j < 64) and |r| <= ln2/128 (a
//     hair more where k = 64 m + j, rounded from x times a 64-bit 64/ln 2, is the farther
//     of two integers): r from x's significand and k times ln2/64 to 2^-190, modulo 2^128
//     (r itself is below 2^-7, so the terms' higher bits cancel).
//  2. e^r - 1 = r (1 + r/2! + r^2/3! + ... + r^12/13!) by Horner's rule; the rest is below
//     2^-141, and each product is truncated to the unit.
//  3. e^x = 2^m 2^(j/64) (1 + (e^r - 1)) with 2^(j/64) from a table; the fixed-point value
//     in [2^-1/128, 2^127/128) rounded once to 64 bits, to nearest (to the denormal's
//     bits below the normal range), and 2^m put into the exponent.
#include "extended/soft_extended.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>

namespace {

using X = SoftExtended;
using U128 = UInt128;
using S128 = Int128;

constexpr U128 U(std::uint64_t hi, std::uint64_t lo) { return static_cast<U128>(hi) << 64 | lo; }

// a b 2^-126 truncated toward zero, for |a|, |b| < 2^127 and a result below 2^127.
S128 Mul(S128 a, S128 b) {
  const bool negative = (a < 0) != (b < 0);
  const U128 ua = a < 0 ? -static_cast<U128>(a) : static_cast<U128>(a);
  const U128 ub = b < 0 ? -static_cast<U128>(b) : static_cast<U128>(b);
  const U128 ah = ua >> 64, al = static_cast<std::uint64_t>(ua), bh = ub >> 64, bl = static_cast<std::uint64_t>(ub);
  const U128 hl = ah * bl, lh = al * bh, ll = al * bl;
  // a b = (ah bh + (hl + lh) / 2^64) 2^128 + ll: the 64 low bits of ll never carry into
  // the bits from 2^126 on.
  const U128 high = ah * bh + (hl >> 64) + (lh >> 64);
  const U128 middle = static_cast<std::uint64_t>(hl) + static_cast<U128>(static_cast<std::uint64_t>(lh)) + (ll >> 64);
  const U128 product = (high << 2) + (middle >> 62);
  return negative ? -static_cast<S128>(product) : static_cast<S128>(product);
}

// 64/ln 2 2^57, rounded; ln2/64 2^190, truncated, as three words (w2 the highest).
constexpr std::uint64_t InvLn2Over64 = 0xb8aa3b295c17f0bc;
constexpr std::uint64_t Ln2Over64[3] = {0xaf40f343267298b6, 0xabc9e3b39803f2f6, 0x00b17217f7d1cf79};

// 1/(i + 1)! for i = 0 .. 12, rounded to the unit.
constexpr U128 Coefficients[13] = {
    U(0x4000000000000000, 0x0000000000000000),  // 1/1!
    U(0x2000000000000000, 0x0000000000000000),  // 1/2!
    U(0x0aaaaaaaaaaaaaaa, 0xaaaaaaaaaaaaaaab),  // 1/3!
    U(0x02aaaaaaaaaaaaaa, 0xaaaaaaaaaaaaaaab),  // 1/4!
    U(0x0088888888888888, 0x8888888888888889),  // 1/5!
    U(0x0016c16c16c16c16, 0xc16c16c16c16c16c),  // 1/6!
    U(0x0003403403403403, 0x4034034034034034),  // 1/7!
    U(0x0000680680680680, 0x6806806806806807),  // 1/8!
    U(0x00000b8ef1d2ab63, 0x99c7d560e4472801),  // 1/9!
    U(0x00000127e4fb7789, 0xf5c72ef016d3ea66),  // 1/10!
    U(0x0000001ae64567f5, 0x44e38fe747e4b838),  // 1/11!
    U(0x000000023ddb1dff, 0x1b12f6a89b530f5a),  // 1/12!
    U(0x000000002c248c27, 0x50da12f9470663a4),  // 1/13!
};

// 2^(j/64) for j = 0 .. 63, rounded to the unit.
constexpr U128 Roots[64] = {
    U(0x4000000000000000, 0x0000000000000000),  // 2^(0/64)
    U(0x40b268f9de0183b9, 0xbdf2b293de8a6f7a),  // 2^(1/64)
    U(0x4166c34c5615d0eb, 0x9f1523ada3290600),  // 2^(2/64)
    U(0x421d1461d66f2023, 0x0d7c976509fe8ac1),  // 2^(3/64)
    U(0x42d561b3e6243d8a, 0x62e4adc610aa60d9),  // 2^(4/64)
    U(0x438fb0cb4f468808, 0x1d0b93e2bda954ab),  // 2^(5/64)
    U(0x444c0740496d4293, 0xaefc6bb64c633ab1),  // 2^(6/64)
    U(0x450a6abaa4b77ecd, 0x040650ec961b4061),  // 2^(7/64)
    U(0x45cae0f1f545eb73, 0x7df23143ac529e48),  // 2^(8/64)
    U(0x468d6fadbf2dd4f2, 0xda63da4b4720d69b),  // 2^(9/64)
    U(0x47521cc5a2e6a9e0, 0x16e00a2643c1ea63),  // 2^(10/64)
    U(0x4818ee218a3358ee, 0x3bac0a5424a743f1),  // 2^(11/64)
    U(0x48e1e9b9d588e19b, 0x07eb6c70572d64ec),  // 2^(12/64)
    U(0x49ad159789f37495, 0xe99cca074ec92774),  // 2^(13/64)
    U(0x4a7a77d47f7b84b0, 0x97457d6892a8ef2a),  // 2^(14/64)
    U(0x4b4a169b900c2d00, 0x24754db41d4e1162),  // 2^(15/64)
    U(0x4c1bf828c6dc54b7, 0xa356918c17217b7b),  // 2^(16/64)
    U(0x4cf022c9905bfd32, 0x721843659a5afe57),  // 2^(17/64)
    U(0x4dc69cdceaa72a9c, 0x51540bd151e61f90),  // 2^(18/64)
    U(0x4e9f6cd3967fdba8, 0x6f24a6782874cd86),  // 2^(19/64)
    U(0x4f7a993048d088d6, 0xd0488f84f5dcfee9),  // 2^(20/64)
    U(0x50582887dcb8a7e1, 0x0c96e3cf6d87ecd5),  // 2^(21/64)
    U(0x513821818624b40c, 0x4dbd0277c067ef54),  // 2^(22/64)
    U(0x521a8ad704f3404f, 0x068eda418bc0f0f7),  // 2^(23/64)
    U(0x52ff6b54d8a89c75, 0x0e5ebfb10b88380e),  // 2^(24/64)
    U(0x53e6c9da74b29ab4, 0xcf62da6a81cfb958),  // 2^(25/64)
    U(0x54d0ad5a753e077c, 0x2a0f12761a98fd3a),  // 2^(26/64)
    U(0x55bd1cdad49f699b, 0xb2c011d93acf003d),  // 2^(27/64)
    U(0x56ac1f752150a563, 0x24c054647acd1762),  // 2^(28/64)
    U(0x579dbc56b48521ba, 0x6f93080e65d9a819),  // 2^(29/64)
    U(0x5891fac0e95612c7, 0xc3e81bf4b690aec7),  // 2^(30/64)
    U(0x5988e20954889244, 0x9f678a6e3cc528ce),  // 2^(31/64)
    U(0x5a827999fcef3242, 0x2cbec4d9baa55f50),  // 2^(32/64)
    U(0x5b7ec8f19468bbc8, 0x838b2f86eeaa0d2d),  // 2^(33/64)
    U(0x5c7dd7a3b17dcf74, 0x8dc3cbbc2b35b2d1),  // 2^(34/64)
    U(0x5d7fad59099f22fd, 0xba6a8ce922c9c1c6),  // 2^(35/64)
    U(0x5e8451cfac061b5f, 0x54408fdb3687d7bd),  // 2^(36/64)
    U(0x5f8bccdb3d398841, 0x740ae855e5f85c28),  // 2^(37/64)
    U(0x6096266533384a2b, 0x3e22beacd28043db),  // 2^(38/64)
    U(0x61a3666d124bb203, 0x907642b0945c1d21),  // 2^(39/64)
    U(0x62b39508aa836d6e, 0x9f156864b26ecf9c),  // 2^(40/64)
    U(0x63c6ba6455dcd8ae, 0x609d171cbb6013bf),  // 2^(41/64)
    U(0x64dcdec3371793d1, 0x4070fc950288b4bf),  // 2^(42/64)
    U(0x65f60a7f79393e2e, 0x7a483e47a2f5fb6e),  // 2^(43/64)
    U(0x6712460a8fc24071, 0xf11ac1c7caf96377),  // 2^(44/64)
    U(0x683199ed779592ca, 0x6b6a2e32acd26a81),  // 2^(45/64)
    U(0x69540ec8f895722d, 0x0912472be1ef2014),  // 2^(46/64)
    U(0x6a79ad55e7f6fd0f, 0xac90ef7fd313162d),  // 2^(47/64)
    U(0x6ba27e656b4eb57a, 0x1cd345dcc8169fef),  // 2^(48/64)
    U(0x6cce8ae13c57ebda, 0xff439ef651f095d6),  // 2^(49/64)
    U(0x6dfddbcbed791baa, 0x9ec206ad4f14d532),  // 2^(50/64)
    U(0x6f307a412f074891, 0xee83d16cf423342d),  // 2^(51/64)
    U(0x70666f76154a7088, 0x832c4a8246e999e5),  // 2^(52/64)
    U(0x719fc4b95f452d28, 0x84dff483cacc0776),  // 2^(53/64)
    U(0x72dc8373be41a454, 0x0f2f47a5276dd876),  // 2^(54/64)
    U(0x741cb5281e25ee34, 0x3c8bc868563863ef),  // 2^(55/64)
    U(0x75606373ee921c97, 0x6816bad9b8372a7d),  // 2^(56/64)
    U(0x76a7980f6cca15c2, 0x300696db5325fd89),  // 2^(57/64)
    U(0x77f25ccdee6d7ae5, 0xa32b0e7b4a46dc89),  // 2^(58/64)
    U(0x7940bb9e2cffd89c, 0xf44c054e647a3d26),  // 2^(59/64)
    U(0x7a92be8a92436616, 0x3dce863d76cc07e2),  // 2^(60/64)
    U(0x7be86fb985689ddc, 0x7f486a4b6b07db75),  // 2^(61/64)
    U(0x7d41d96db915019d, 0x3e12dd8a18aebfe6),  // 2^(62/64)
    U(0x7e9f06067a4360ba, 0x429f9d2c98f07702),  // 2^(63/64)
};

X Overflow() { return X::FromBits(0x7ffe, ~std::uint64_t{0}) * X(2); }  // infinity, and the flag

// y 2^(e - 126) rounded once to an extended value (nearest, ties to even), for
// 2^125 <= y < 2^127: biased exponent e + 16382 or e + 16383 as y's top bit is 125 or 126.
X Round(U128 y, long long e) {
  const int top = 127 - (std::countl_zero(static_cast<std::uint64_t>(y >> 64)));
  long long biased = 16383 + (top - 126) + e;
  int shift = top - 63;  // 62 or 63
  if (biased <= 0) {  // a denormal: fewer bits, the same rounding
    shift += static_cast<int>(std::min(1 - biased, 70LL));
    biased = 0;
    if (shift > 128) return X(0);
  } else if (biased > 0x7ffe) {
    return Overflow();
  }
  const U128 rest = shift == 128 ? y : y & ((U128{1} << shift) - 1), half = U128{1} << (shift - 1);
  std::uint64_t m = shift == 128 ? 0 : static_cast<std::uint64_t>(y >> shift);
  if (rest > half || (rest == half && (m & 1) != 0)) {
    if (++m == 0) {  // up to the next power of two
      m = std::uint64_t{1} << 63;
      if (++biased > 0x7ffe) return Overflow();
    }
  }
  if (biased == 0 && m >> 63) biased = 1;  // rounded up to the smallest normal value
  return X::FromBits(static_cast<std::uint16_t>(biased), m);
}

// The arguments of the program's PowerOfTwo, (Extended) p ln 2 for the potentials p of the
// ray walks, where the x87 builds' expl is not the nearest extended value but a neighbour
// (glibc's expl builds its result on the x87's F2XM1 and is up to 0.53 units off; these are
// its bits on the AMD EPYC where the table was made): the argument's bits and the step
// from the nearest value to expl's. 18 of the 233 arguments; the test over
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

// expl's bits for the argument x whose nearest exponential is the value given.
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
  const bool negative = (se & 0x8000u) != 0;
  const std::uint64_t significand = x.Significand();
  if (exponent == 0x7fff) {  // infinities and NaNs
    if ((significand << 1) != 0) return x + x;
    return negative ? X(0) : x;
  }
  if (exponent < 16383 - 70) return X(1);  // |x| < 2^-70: e^x rounds to 1
  if (exponent >= 16383 + 14) {  // |x| >= 2^14: beyond the range of finite, nonzero results
    return negative ? X(0) : Overflow();
  }
  // 1. |x| = significand 2^e, -133 <= e <= -51; k rounded from |x| 64/ln 2 = p 2^(e - 57).
  const int e = static_cast<int>(exponent) - 16383 - 63;
  const U128 p = static_cast<U128>(significand) * InvLn2Over64;
  const int shift = 57 - e;  // 108 .. 190
  const std::uint64_t k = shift > 128 ? 0 : static_cast<std::uint64_t>(((p >> (shift - 1)) + 1) >> 1);
  // |x| 2^126 less k ln2/64 2^126, modulo 2^128.
  const U128 ax = e + 126 >= 0 ? static_cast<U128>(significand) << (e + 126) : static_cast<U128>(significand >> -(e + 126));
  const U128 kln2 = (static_cast<U128>(k * Ln2Over64[2]) << 64) + static_cast<U128>(k) * Ln2Over64[1] +
                    ((static_cast<U128>(k) * Ln2Over64[0]) >> 64);
  const S128 reduced = static_cast<S128>(ax - kln2);
  const S128 r = negative ? -reduced : reduced;
  const long long signedK = negative ? -static_cast<long long>(k) : static_cast<long long>(k);
  // 2. e^r - 1.
  S128 s = static_cast<S128>(Coefficients[12]);
  for (int i = 11; i >= 0; --i) s = static_cast<S128>(Coefficients[i]) + Mul(r, s);
  const S128 q = Mul(r, s);
  // 3. 2^(j/64) (1 + q) 2^m.
  const S128 root = static_cast<S128>(Roots[signedK & 63]);
  const U128 y = static_cast<U128>(root + Mul(root, q));
  return LibraryBits(x, Round(y, signedK >> 6));
}

}  // namespace

SoftExtended ExtendedExp(SoftExtended x) { return Exp(x); }
