// Sine and cosine of extended values for the Windows build (mingw-w64), in place of the
// runtime's own: those hand the whole argument to the x87 FSIN/FCOS, whose reduction by
// pi/2 uses a 66-bit pi, so near a multiple of pi/2 the small result keeps only a few
// correct bits (sin of the double nearest pi: 0x1.1a6p-53 in place of 0x1.1a62633145c07p-53).
// Here the argument is reduced by a three-part pi/2 with exact products (Cody and Waite),
// and FSIN/FCOS see only |r| <= pi/4 (about), where they are accurate to the last bit or
// so: the results agree with those of the Linux build's C library.
//
// The linker routes every call of sinl, cosl and sincosl here (--wrap, CMakeLists.txt);
// the compiler makes sincosl of a sinl and a cosl of the same argument.
#if defined(__MINGW32__) && defined(__x86_64__)

#include <cmath>

namespace {

// pi/2 = P1 + P2 + P3 to about 2^-170; P1 and P2 have 32 significant bits, so that k * P1
// and k * P2 are exact for |k| < 2^32.
constexpr long double P1 = 0xc90fdaa200000000p-63L;
constexpr long double P2 = 0x85a308d300000000p-97L;
constexpr long double P3 = 0x98cc51701b839a25p-132L;
constexpr long double TwoOverPi = 0xa2f9836e4e44152ap-64L;
constexpr long double TwoPi = 0xc90fdaa22168c235p-61L;
constexpr long double PiOverFour = 0xc90fdaa22168c235p-64L;
constexpr long double Largest = 0x1p31L;  // beyond it: first reduced modulo 2 pi, less exactly

long double X87Sin(long double r) {
  long double y;
  __asm__("fsin" : "=t"(y) : "0"(r));
  return y;
}

long double X87Cos(long double r) {
  long double y;
  __asm__("fcos" : "=t"(y) : "0"(r));
  return y;
}

// x = k pi/2 + r with |r| about pi/4 at most; returns k mod 4.
int Reduce(long double x, long double& r) {
  if (std::fabs(x) <= PiOverFour) {
    r = x;  // as it is: keeps the sign of a zero
    return 0;
  }
  if (!(std::fabs(x) < Largest)) x = std::fmod(x, TwoPi);
  const long double k = __builtin_rintl(x * TwoOverPi);
  r = ((x - k * P1) - k * P2) - k * P3;
  return static_cast<int>(static_cast<long long>(k) & 3);
}

void SinCos(long double x, long double& s, long double& c) {
  if (!std::isfinite(x)) {
    s = c = x - x;  // NaN; invalid operation for an infinity, as in the C library
    return;
  }
  long double r;
  const int q = Reduce(x, r);
  const long double sr = X87Sin(r), cr = X87Cos(r);
  switch (q) {
    case 0:
      s = sr, c = cr;
      break;
    case 1:
      s = cr, c = -sr;
      break;
    case 2:
      s = -sr, c = -cr;
      break;
    default:
      s = -cr, c = sr;
      break;
  }
}

}  // namespace

extern "C" {

long double __wrap_sinl(long double x) {
  long double s, c;
  SinCos(x, s, c);
  return s;
}

long double __wrap_cosl(long double x) {
  long double s, c;
  SinCos(x, s, c);
  return c;
}

void __wrap_sincosl(long double x, long double* s, long double* c) { SinCos(x, *s, *c); }

}  // extern "C"

#endif
