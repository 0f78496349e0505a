// Whether the software type's two walks, the ray layer's (ray_layer_fma.cpp) and the
// inverse cloud's (inverse_fma.cpp), take their code compiled for FMA: two-double lanes and
// doubles with fused multiply-adds for the exact products. On x86-64 processors with AVX and
// FMA, in the programs that hold that code (ORBIVANE_FMA_WALKS). The same pictures to the
// bit either way; ForceWalksWithoutFma(true) takes the other code where both are there, for
// tests and measurements. Plain booleans, shared by both arithmetics; includes nothing.
#pragma once

inline bool FmaWalksAvailable() {
#if defined(ORBIVANE_FMA_WALKS)
  static const bool fma = (__builtin_cpu_init(), __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma"));
  return fma;
#else
  return false;
#endif
}
inline bool& FmaWalksForcedOff() {
  static bool off = false;
  return off;
}
inline void ForceWalksWithoutFma(bool off) { FmaWalksForcedOff() = off; }
inline bool WalksWithFma() { return FmaWalksAvailable() && !FmaWalksForcedOff(); }
