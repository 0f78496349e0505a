// SoftExtended: the x87 extended format as a value type of our own, for processors whose
// long double is not that format. Includes nothing of the project.
//
// PLACEHOLDER: this version only wraps long double, to fix the interface that the rest of
// the program uses; it has the x87's results only where long double is the x87 format.
// The real type replaces it.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

class SoftExtended {
 public:
  SoftExtended() = default;
  constexpr SoftExtended(int v) : v_(v) {}
  constexpr SoftExtended(long long v) : v_(static_cast<long double>(v)) {}
  constexpr SoftExtended(double v) : v_(v) {}
  // The value rounded to double, as the x87's store rounds it.
  constexpr explicit operator double() const { return static_cast<double>(v_); }

  friend constexpr SoftExtended operator+(SoftExtended a, SoftExtended b) { return Raw(a.v_ + b.v_); }
  friend constexpr SoftExtended operator-(SoftExtended a, SoftExtended b) { return Raw(a.v_ - b.v_); }
  friend constexpr SoftExtended operator*(SoftExtended a, SoftExtended b) { return Raw(a.v_ * b.v_); }
  friend constexpr SoftExtended operator/(SoftExtended a, SoftExtended b) { return Raw(a.v_ / b.v_); }
  friend constexpr SoftExtended operator-(SoftExtended a) { return Raw(-a.v_); }
  friend constexpr bool operator==(SoftExtended a, SoftExtended b) { return a.v_ == b.v_; }
  friend constexpr bool operator<(SoftExtended a, SoftExtended b) { return a.v_ < b.v_; }
  friend constexpr bool operator<=(SoftExtended a, SoftExtended b) { return a.v_ <= b.v_; }
  friend constexpr bool operator>(SoftExtended a, SoftExtended b) { return a.v_ > b.v_; }
  friend constexpr bool operator>=(SoftExtended a, SoftExtended b) { return a.v_ >= b.v_; }

  friend constexpr SoftExtended ExtendedConstant(long double v) { return Raw(v); }
  friend inline SoftExtended ExtendedSqrt(SoftExtended x) { return Raw(sqrtl(x.v_)); }
  friend inline long long RoundHalfAway(SoftExtended x) { return std::llroundl(x.v_); }
  friend inline long long RoundHalfEven(SoftExtended x) { return llrintl(x.v_); }

 constexpr long double Value() const { return v_; }  // PLACEHOLDER
  static SoftExtended FromBits(std::uint16_t se, std::uint64_t m) {
    long double v = 0;
    std::memcpy(&v, &m, 8);
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + 8, &se, 2);
    return Raw(v);
  }
  std::uint16_t SignExponent() const { std::uint16_t w; std::memcpy(&w, reinterpret_cast<const unsigned char*>(&v_) + 8, 2); return w; }
  unsigned Exponent() const { return SignExponent() & 0x7fffu; }
  std::uint64_t Significand() const { std::uint64_t m; std::memcpy(&m, &v_, 8); return m; }
  static SoftExtended FromLongDouble(long double v) { return Raw(v); }
  long double ToLongDouble() const { return v_; }

 private:
  static constexpr SoftExtended Raw(long double v) {
    SoftExtended r;
    r.v_ = v;
    return r;
  }
  long double v_;
};

constexpr SoftExtended ExtendedConstant(long double v);
SoftExtended ExtendedSqrt(SoftExtended x);
SoftExtended ExtendedExp(SoftExtended x);  // extended_exp.cpp
long long RoundHalfAway(SoftExtended x);
long long RoundHalfEven(SoftExtended x);
inline void ClearExtendedFaults() { std::feclearexcept(FE_ALL_EXCEPT); }
inline int ExtendedFaults() { return std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW); }
