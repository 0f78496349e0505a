// 128-bit integers, UInt128 and Int128: the compiler's unsigned __int128 and __int128 where
// it has them (x86-64, aarch64, WebAssembly), elsewhere (32-bit ARM) PortableUInt128 and
// PortableInt128, two halves of 64 bits with the same results operation by operation:
// arithmetic modulo 2^128, shifts by 0..127, signed values in two's complement with
// arithmetic right shifts and quotients truncated toward zero. Header only; includes nothing
// of the project.
#pragma once

#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

// Holds an integer as two 64-bit words and builds each 128-bit operation from operations on them,
// passing carries, borrows and shifted-out bits from one word to the other. Quotient and remainder
// both come from one shared division routine, and the compound assignments and increments go
// through the binary operators. The signed class wraps one unsigned value and reuses its addition,
// multiplication, bit operations and left shift unchanged; only right shift, division, remainder
// and ordering look at the sign. The aliases at the end pick either these classes or the
// compiler's own types, so callers must keep to operations both offer.
class PortableUInt128 {
 public:
  // Leaves both halves unset in a plain declaration; PortableUInt128{} zeroes them.
  PortableUInt128() = default;
  // From any integer as the conversion to unsigned __int128 does: negative values wrap.
  template <std::integral T>
  constexpr PortableUInt128(T v) : lo_(static_cast<std::uint64_t>(v)), hi_(0) {
    // Sign extension: -1 fills both halves with ones, which is 2^128 - 1.
    if constexpr (std::is_signed_v<T>) hi_ = v < 0 ? ~std::uint64_t{0} : 0;
  }
  static constexpr PortableUInt128 FromHalves(std::uint64_t hi, std::uint64_t lo) {
    PortableUInt128 r;
    r.hi_ = hi;
    r.lo_ = lo;
    return r;
  }
  constexpr std::uint64_t High() const { return hi_; }
  constexpr std::uint64_t Low() const { return lo_; }
  // To a narrower integer: the low bits, as the built-in conversion keeps them.
  template <std::integral T>
  constexpr explicit operator T() const {
    // Both halves must be tested: 2^64 has a zero low half, yet converts to true.
    if constexpr (std::is_same_v<T, bool>)
      return (hi_ | lo_) != 0;
    else
      return static_cast<T>(lo_);
  }

  // The exact product of two 64-bit integers, from four products of 32-bit halves.
  static constexpr PortableUInt128 Product(std::uint64_t x, std::uint64_t y) {
    const std::uint64_t x0 = x & 0xffffffffu, x1 = x >> 32, y0 = y & 0xffffffffu, y1 = y >> 32;
    const std::uint64_t p00 = x0 * y0, p01 = x0 * y1, p10 = x1 * y0, p11 = x1 * y1;
    // Sums the column of weight 2^32. The three terms are each below 2^32, so the sum cannot
    // overflow, and its upper half is the carry into the high word. With x = y = 2^64 - 1, mid is
    // 0xfffffffe + 1 + 1 = 2^32, a carry of 1.
    const std::uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);  // below 3 * 2^32
    // The high sum cannot wrap, because the whole product is below 2^128. In the example above it
    // gives high 2^64 - 2 and low 1, which is 2^128 - 2^65 + 1.
    return FromHalves(p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xffffffffu));
  }

  friend constexpr PortableUInt128 operator+(PortableUInt128 a, PortableUInt128 b) {
    const std::uint64_t lo = a.lo_ + b.lo_;
    // An unsigned sum that wrapped is smaller than either operand, so the comparison yields the
    // carry: 2^64 - 1 plus 1 leaves lo = 0 and adds 1 to the high half.
    return FromHalves(a.hi_ + b.hi_ + (lo < a.lo_ ? 1u : 0u), lo);
  }
  friend constexpr PortableUInt128 operator-(PortableUInt128 a, PortableUInt128 b) {
    // A borrow is due exactly when the low half of a is the smaller one; 0 - 1 gives ones in both
    // halves.
    return FromHalves(a.hi_ - b.hi_ - (a.lo_ < b.lo_ ? 1u : 0u), a.lo_ - b.lo_);
  }
  friend constexpr PortableUInt128 operator-(PortableUInt128 a) { return PortableUInt128{0} - a; }
  friend constexpr PortableUInt128 operator~(PortableUInt128 a) { return FromHalves(~a.hi_, ~a.lo_); }
  friend constexpr PortableUInt128 operator*(PortableUInt128 a, PortableUInt128 b) {
    const PortableUInt128 p = Product(a.lo_, b.lo_);
    // The cross products have weight 2^64, so only their low 64 bits count and wrapping
    // multiplication is enough. The product of the two high halves has weight 2^128 and drops out.
    return FromHalves(p.hi_ + a.lo_ * b.hi_ + a.hi_ * b.lo_, p.lo_);
  }
  friend constexpr PortableUInt128 operator&(PortableUInt128 a, PortableUInt128 b) { return FromHalves(a.hi_ & b.hi_, a.lo_ & b.lo_); }
  friend constexpr PortableUInt128 operator|(PortableUInt128 a, PortableUInt128 b) { return FromHalves(a.hi_ | b.hi_, a.lo_ | b.lo_); }
  friend constexpr PortableUInt128 operator^(PortableUInt128 a, PortableUInt128 b) { return FromHalves(a.hi_ ^ b.hi_, a.lo_ ^ b.lo_); }
  // Shifts by s in 0..127.
  friend constexpr PortableUInt128 operator<<(PortableUInt128 a, int s) {
    // Needed because the last line would otherwise shift a 64-bit word by 64, which is undefined.
    if (s == 0) return a;
    if (s >= 64) return FromHalves(a.lo_ << (s - 64), 0);
    return FromHalves(a.hi_ << s | a.lo_ >> (64 - s), a.lo_ << s);
  }
  friend constexpr PortableUInt128 operator>>(PortableUInt128 a, int s) {
    if (s == 0) return a;
    if (s >= 64) return FromHalves(0, a.hi_ >> (s - 64));
    return FromHalves(a.hi_ >> s, a.lo_ >> s | a.hi_ << (64 - s));
  }
  // The quotient and the remainder (d != 0): in 64 bits where both fit, else bit by bit.
  static constexpr void DivMod(PortableUInt128 n, PortableUInt128 d, PortableUInt128& q, PortableUInt128& r) {
    // Also the only path a 64-bit n and d take, so past it at least one high half is nonzero.
    if ((n.hi_ | d.hi_) == 0) {
      q = n.lo_ / d.lo_;
      r = n.lo_ % d.lo_;
      return;
    }
    q = 0;
    // After this return n >= d > 0, so the shift below cannot be negative.
    if (n < d) {
      r = n;
      return;
    }
    // Aligns the leading 1 of d with that of n, so that d shifted loses no bits. For n = 2^65 + 1
    // and d = 2^63 the shift is 64 - 62 = 2.
    const int shift = CountlZero(d) - CountlZero(n);
    d = d << shift;
    // One round for each possible quotient bit, hence shift + 1 rounds. Before each, n is below
    // 2d, so one subtraction at most is needed. In the example the first round subtracts 2^65 and
    // the next two only shift q, which gives q = 4 and r = 1.
    for (int i = 0; i <= shift; ++i) {
      q = q << 1;
      if (n >= d) {
        n = n - d;
        q.lo_ |= 1u;
      }
      d = d >> 1;
    }
    r = n;
  }
  static constexpr int CountlZero(PortableUInt128 a) {
    // Gives 128 for zero, as std::countl_zero returns 64 for a zero word.
    return a.hi_ ? std::countl_zero(a.hi_) : 64 + std::countl_zero(a.lo_);
  }
  friend constexpr PortableUInt128 operator/(PortableUInt128 a, PortableUInt128 b) {
    PortableUInt128 q, r;
    DivMod(a, b, q, r);
    return q;
  }
  friend constexpr PortableUInt128 operator%(PortableUInt128 a, PortableUInt128 b) {
    PortableUInt128 q, r;
    DivMod(a, b, q, r);
    return r;
  }

  friend constexpr bool operator==(PortableUInt128 a, PortableUInt128 b) { return a.hi_ == b.hi_ && a.lo_ == b.lo_; }
  friend constexpr std::strong_ordering operator<=>(PortableUInt128 a, PortableUInt128 b) {
    // The low halves matter only when the high halves are equal.
    return a.hi_ != b.hi_ ? a.hi_ <=> b.hi_ : a.lo_ <=> b.lo_;
  }

  constexpr PortableUInt128& operator+=(PortableUInt128 b) { return *this = *this + b; }
  constexpr PortableUInt128& operator-=(PortableUInt128 b) { return *this = *this - b; }
  constexpr PortableUInt128& operator*=(PortableUInt128 b) { return *this = *this * b; }
  constexpr PortableUInt128& operator/=(PortableUInt128 b) { return *this = *this / b; }
  constexpr PortableUInt128& operator%=(PortableUInt128 b) { return *this = *this % b; }
  constexpr PortableUInt128& operator&=(PortableUInt128 b) { return *this = *this & b; }
  constexpr PortableUInt128& operator|=(PortableUInt128 b) { return *this = *this | b; }
  constexpr PortableUInt128& operator^=(PortableUInt128 b) { return *this = *this ^ b; }
  constexpr PortableUInt128& operator<<=(int s) { return *this = *this << s; }
  constexpr PortableUInt128& operator>>=(int s) { return *this = *this >> s; }
  // Wraps from 2^128 - 1 to 0, as the addition does.
  constexpr PortableUInt128& operator++() { return *this = *this + 1; }
  constexpr PortableUInt128& operator--() { return *this = *this - 1; }
  constexpr PortableUInt128 operator++(int) {
    const PortableUInt128 v = *this;
    ++*this;
    return v;
  }
  constexpr PortableUInt128 operator--(int) {
    const PortableUInt128 v = *this;
    --*this;
    return v;
  }

 private:
  // The value is hi_ * 2^64 + lo_.
  std::uint64_t lo_, hi_;
};

// Keeps the two's complement bit pattern in u_: with the top bit set the value is u_ - 2^128.
// Overflow wraps, where the built-in signed type leaves it undefined.
class PortableInt128 {
 public:
  PortableInt128() = default;
  // The unsigned constructor already sign-extends, so negative values arrive with the right bits.
  template <std::integral T>
  constexpr PortableInt128(T v) : u_(v) {}
  // Reinterprets the bits without a range check: 2^128 - 1 becomes -1.
  constexpr explicit PortableInt128(PortableUInt128 u) : u_(u) {}
  constexpr explicit operator PortableUInt128() const { return u_; }
  template <std::integral T>
  constexpr explicit operator T() const { return static_cast<T>(u_); }

  friend constexpr PortableInt128 operator+(PortableInt128 a, PortableInt128 b) { return PortableInt128(a.u_ + b.u_); }
  friend constexpr PortableInt128 operator-(PortableInt128 a, PortableInt128 b) { return PortableInt128(a.u_ - b.u_); }
  friend constexpr PortableInt128 operator-(PortableInt128 a) { return PortableInt128(-a.u_); }
  friend constexpr PortableInt128 operator~(PortableInt128 a) { return PortableInt128(~a.u_); }
  // The low 128 bits of a product are the same for signed and unsigned operands, so no sign
  // handling is needed.
  friend constexpr PortableInt128 operator*(PortableInt128 a, PortableInt128 b) { return PortableInt128(a.u_ * b.u_); }
  friend constexpr PortableInt128 operator&(PortableInt128 a, PortableInt128 b) { return PortableInt128(a.u_ & b.u_); }
  friend constexpr PortableInt128 operator|(PortableInt128 a, PortableInt128 b) { return PortableInt128(a.u_ | b.u_); }
  friend constexpr PortableInt128 operator^(PortableInt128 a, PortableInt128 b) { return PortableInt128(a.u_ ^ b.u_); }
  friend constexpr PortableInt128 operator<<(PortableInt128 a, int s) { return PortableInt128(a.u_ << s); }
  // Arithmetic: the sign bit fills the vacated bits.
  friend constexpr PortableInt128 operator>>(PortableInt128 a, int s) {
    // The signed copy makes >> bring in sign bits; High() itself is unsigned and would bring in
    // zeros.
    const auto hi = static_cast<std::int64_t>(a.u_.High());
    if (s == 0) return a;
    // hi >> 63 is 0 or all ones, the new high half. Thus -2^64 >> 64 has both halves all ones,
    // which is -1.
    if (s >= 64) return PortableInt128(PortableUInt128::FromHalves(static_cast<std::uint64_t>(hi >> 63), static_cast<std::uint64_t>(hi >> (s - 64))));
    // The bits crossing into the low half come from the unsigned high word, so no sign bits get
    // mixed into them.
    return PortableInt128(PortableUInt128::FromHalves(static_cast<std::uint64_t>(hi >> s), a.u_.Low() >> s | a.u_.High() << (64 - s)));
  }
  // Quotients truncated toward zero; the remainder has the dividend's sign.
  friend constexpr PortableInt128 operator/(PortableInt128 a, PortableInt128 b) {
    // Dividing magnitudes truncates toward zero: -7 / 2 gives 3, then -3, where -7 >> 1 gives -4.
    // The minimum divided by -1 wraps back to the minimum.
    const PortableInt128 q(Magnitude(a) / Magnitude(b));
    return a.Negative() != b.Negative() ? -q : q;
  }
  friend constexpr PortableInt128 operator%(PortableInt128 a, PortableInt128 b) {
    const PortableInt128 r(Magnitude(a) % Magnitude(b));
    // The divisor's sign plays no part: -7 % 2 is -1 and 7 % -2 is 1, so that a == (a / b) * b + a
    // % b holds.
    return a.Negative() ? -r : r;
  }

  friend constexpr bool operator==(PortableInt128 a, PortableInt128 b) { return a.u_ == b.u_; }
  friend constexpr std::strong_ordering operator<=>(PortableInt128 a, PortableInt128 b) {
    // Only the high halves carry the sign, so they compare as signed and the low ones as unsigned.
    // -1 and -2 share the high half -1, and their low halves 2^64 - 1 and 2^64 - 2 order them
    // correctly.
    const auto ah = static_cast<std::int64_t>(a.u_.High()), bh = static_cast<std::int64_t>(b.u_.High());
    return ah != bh ? ah <=> bh : a.u_.Low() <=> b.u_.Low();
  }

  constexpr PortableInt128& operator+=(PortableInt128 b) { return *this = *this + b; }
  constexpr PortableInt128& operator-=(PortableInt128 b) { return *this = *this - b; }
  constexpr PortableInt128& operator*=(PortableInt128 b) { return *this = *this * b; }
  constexpr PortableInt128& operator/=(PortableInt128 b) { return *this = *this / b; }
  constexpr PortableInt128& operator%=(PortableInt128 b) { return *this = *this % b; }
  constexpr PortableInt128& operator<<=(int s) { return *this = *this << s; }
  constexpr PortableInt128& operator>>=(int s) { return *this = *this >> s; }
  constexpr PortableInt128& operator++() { return *this = *this + 1; }
  constexpr PortableInt128& operator--() { return *this = *this - 1; }
  constexpr PortableInt128 operator++(int) {
    const PortableInt128 v = *this;
    ++*this;
    return v;
  }
  constexpr PortableInt128 operator--(int) {
    const PortableInt128 v = *this;
    --*this;
    return v;
  }

 private:
  constexpr bool Negative() const { return (u_.High() >> 63) != 0; }
  // Returned unsigned so that the minimum, -2^127, has a magnitude: negating its bits gives 2^127,
  // which the signed type cannot hold.
  static constexpr PortableUInt128 Magnitude(PortableInt128 a) { return a.Negative() ? -a.u_ : a.u_; }

  PortableUInt128 u_;
};

// ORBIVANE_PORTABLE_INT128 takes the portable classes even where the compiler has
// __int128: so that the software extended type's differential test against the x87 can
// run on them on x86-64 too.
#if defined(__SIZEOF_INT128__) && !defined(ORBIVANE_PORTABLE_INT128)
using UInt128 = unsigned __int128;
using Int128 = __int128;
#else
using UInt128 = PortableUInt128;
using Int128 = PortableInt128;
#endif
