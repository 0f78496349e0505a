// What the C++20 library of emscripten 3.1.6 (Debian's, an older libc++) lacks and the
// program uses: std::bit_cast, here on the compiler's builtin, and std::to_chars of a double
// with a format and a precision, here as printf's conversion (the C library of this build
// knows no locale but the C one, so the point is always '.'). And the names of the fault
// flags: WebAssembly's arithmetic raises none, so its <fenv.h> names none, while the
// software Extended keeps its own flags by these bits (x86's values). Put before every source of
// the WebAssembly build by its toolchain file (cmake/emscripten.cmake); a no-op elsewhere.
#pragma once

#include <version>

#if defined(__EMSCRIPTEN__) && !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of one size");
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#if defined(__EMSCRIPTEN__) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
#include <charconv>
#include <cstdio>
#include <system_error>
namespace std {
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format, int precision) {
  const char* pattern = format == chars_format::general      ? "%.*g"
                     : format == chars_format::scientific ? "%.*e"
                     : format == chars_format::fixed      ? "%.*f"
                                                          : "%.*a";
  const long room = last - first;
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, pattern, precision, value);
  if (n < 0 || n >= static_cast<int>(sizeof buf) || n > room) return {last, errc::value_too_large};
  for (int i = 0; i < n; ++i) first[i] = buf[i];
  return {first + n, errc()};
}
}  // namespace std
#endif

#if defined(__EMSCRIPTEN__)
#include <fenv.h>
#ifndef FE_INVALID
#define FE_INVALID 1
#endif
#ifndef FE_DIVBYZERO
#define FE_DIVBYZERO 4
#endif
#ifndef FE_OVERFLOW
#define FE_OVERFLOW 8
#endif
#endif
