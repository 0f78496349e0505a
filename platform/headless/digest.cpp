#include "platform/headless/digest.h"

#include <cstddef>

namespace {
constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kPrime = 0x100000001b3ull;
}  // namespace

std::uint64_t SurfaceDigest(const TSurface& s) {
  std::uint64_t h = kOffsetBasis;
  h = (h ^ static_cast<std::uint32_t>(s.Width)) * kPrime;
  h = (h ^ static_cast<std::uint32_t>(s.Height)) * kPrime;
  const std::uint32_t* p = s.Pixels;
  const std::uint32_t* end = p + static_cast<std::ptrdiff_t>(s.Width) * s.Height;
  for (; p != end; ++p) h = (h ^ *p) * kPrime;
  return h;
}
