// The portable 128-bit integers (the 32-bit ARM build's UInt128 and Int128): known values on
// every target, and where the compiler has __int128 every operation against it, bit for bit,
// over operands built around the halves' boundaries and the sign.
#include "extended/int128.h"
#include "random_operands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using U = PortableUInt128;
using S = PortableInt128;
constexpr std::uint64_t Ones = ~std::uint64_t{0};

::testing::AssertionResult Bits(U v, std::uint64_t hi, std::uint64_t lo) {
  if (v.High() == hi && v.Low() == lo) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hex << "0x" << v.High() << ":" << v.Low() << ", expected 0x" << hi << ":" << lo;
}

TEST(PortableInt128, KnownValues) {
  // (2^64 - 1)^2 = 2^128 - 2^65 + 1: every partial product carries.
  EXPECT_TRUE(Bits(U::Product(Ones, Ones), Ones - 1, 1));
  EXPECT_TRUE(Bits(U::Product(0xffffffff, 0x100000001), 0, 0xffffffffffffffff));
  EXPECT_TRUE(Bits(U(Ones) + 1, 1, 0));
  EXPECT_TRUE(Bits(U(0) - 1, Ones, Ones));
  EXPECT_TRUE(Bits(U(-1), Ones, Ones));  // negative integers wrap as in the built-in conversion
  EXPECT_TRUE(Bits(U(1) << 127, std::uint64_t{1} << 63, 0));
  EXPECT_TRUE(Bits(U::FromHalves(1, 0) >> 1, 0, std::uint64_t{1} << 63));
  EXPECT_TRUE(Bits(U::FromHalves(0x8000000000000000, 5) >> 64, 0, 0x8000000000000000));
  // (2^127 + 3) / 7 and its remainder, by the long division; 2^128 - 1 divided by itself.
  EXPECT_TRUE(Bits(U::FromHalves(std::uint64_t{1} << 63, 3) / 7, 0x1249249249249249, 0x2492492492492492));
  EXPECT_TRUE(Bits(U::FromHalves(std::uint64_t{1} << 63, 3) % 7, 0, 5));
  EXPECT_TRUE(Bits(U::FromHalves(Ones, Ones) / U::FromHalves(Ones, Ones), 0, 1));
  EXPECT_TRUE(U::FromHalves(1, 0) > U(Ones));
  // Signed: arithmetic shifts, quotients toward zero, remainders with the dividend's sign.
  EXPECT_TRUE(Bits(static_cast<U>(S(-8) >> 2), Ones, Ones - 1));
  EXPECT_TRUE(Bits(static_cast<U>(S(-1) >> 127), Ones, Ones));
  EXPECT_TRUE(Bits(static_cast<U>(S(-7) / 2), Ones, Ones - 2));
  EXPECT_TRUE(Bits(static_cast<U>(S(-7) % 2), Ones, Ones));
  EXPECT_TRUE(Bits(static_cast<U>(S(7) % -2), 0, 1));
  EXPECT_TRUE(S(-1) < S(0));
  EXPECT_TRUE(S(static_cast<U>(1) << 127) < S(-1));  // the most negative value
  EXPECT_EQ(static_cast<long long>(S(-5) * 3), -15);
  static_assert(static_cast<std::uint64_t>((U(3) << 64 | 7) >> 64) == 3);  // usable in constants
}

#if defined(__SIZEOF_INT128__)

using B = unsigned __int128;
using BS = __int128;

U Portable(B v) { return U::FromHalves(static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)); }
::testing::AssertionResult Same(const char* what, U v, B expected) {
  return Bits(v, static_cast<std::uint64_t>(expected >> 64), static_cast<std::uint64_t>(expected)) << " (" << what << ")";
}

// Operands near where the halves and the sign change, and random words of each size.
std::vector<B> Operands() {
  std::vector<B> v;
  const B one = 1;
  for (int k : {0, 1, 31, 32, 33, 63, 64, 65, 126, 127})
    for (int d : {-1, 0, 1}) v.push_back((one << k) + static_cast<B>(d));
  v.push_back(~B{0});
  TRandomWords r{0x1a2b3c4d5e6f7081};
  for (int i = 0; i < 100; ++i) {
    const B w = static_cast<B>(r.Next()) << 64 | r.Next();
    const int shift = r.Below(128);
    v.push_back(w >> shift);
    v.push_back(-(w >> shift));
  }
  return v;
}

TEST(PortableInt128, AgreesWithTheCompilersInt128) {
  const std::vector<B> ops = Operands();
  for (B a : ops) {
    const U pa = Portable(a);
    const S sa(pa);
    const BS ia = static_cast<BS>(a);
    for (int s = 0; s < 128; ++s) {
      ASSERT_TRUE(Same("<<", pa << s, a << s)) << s;
      ASSERT_TRUE(Same(">>", pa >> s, a >> s)) << s;
      ASSERT_TRUE(Same("signed >>", static_cast<U>(sa >> s), static_cast<B>(ia >> s))) << s;
    }
    ASSERT_TRUE(Same("-", -pa, -a));
    ASSERT_TRUE(Same("~", ~pa, ~a));
    ASSERT_EQ(static_cast<std::uint64_t>(pa), static_cast<std::uint64_t>(a));
    ASSERT_EQ(static_cast<long long>(sa), static_cast<long long>(ia));
    ASSERT_EQ(static_cast<bool>(pa), static_cast<bool>(a));
    for (B b : ops) {
      const U pb = Portable(b);
      const S sb(pb);
      const BS ib = static_cast<BS>(b);
      ASSERT_TRUE(Same("+", pa + pb, a + b));
      ASSERT_TRUE(Same("-", pa - pb, a - b));
      ASSERT_TRUE(Same("*", pa * pb, a * b));
      ASSERT_TRUE(Same("&", pa & pb, a & b));
      ASSERT_TRUE(Same("|", pa | pb, a | b));
      ASSERT_TRUE(Same("^", pa ^ pb, a ^ b));
      ASSERT_EQ(pa < pb, a < b);
      ASSERT_EQ(pa == pb, a == b);
      ASSERT_EQ(sa < sb, ia < ib);
      ASSERT_EQ(sa >= sb, ia >= ib);
      if (static_cast<std::uint64_t>(a >> 64) == 0 && static_cast<std::uint64_t>(b >> 64) == 0) {
        ASSERT_TRUE(Same("64 x 64", U::Product(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b)), a * b));
      }
      if (b == 0) continue;
      ASSERT_TRUE(Same("/", pa / pb, a / b));
      ASSERT_TRUE(Same("%", pa % pb, a % b));
      if (ib == -1 && a == B{1} << 127) continue;  // the one overflowing quotient
      ASSERT_TRUE(Same("signed /", static_cast<U>(sa / sb), static_cast<B>(ia / ib)));
      ASSERT_TRUE(Same("signed %", static_cast<U>(sa % sb), static_cast<B>(ia % ib)));
    }
  }
}

#endif

}  // namespace
