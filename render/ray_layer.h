// The ray layer of the middle-button picture: the 17 external rays of the angles k/17,
// each walked from potential 2 and drawn in yellow into WorkBitmap over what it holds.
// Includes render/state.h.
#pragma once

#include "render/state.h"

// Whether the fast layer of the software type takes its walk compiled for FMA (two-double
// lanes with fused multiply-adds for the exact products): on x86-64 processors with AVX and
// FMA, in the programs that hold that code (ORBIVANE_FMA_RAYS). The same points to the bit
// either way; ForceRayWalkWithoutFma(true) takes the other code where both are there, for
// tests and measurements. Shared by both arithmetics.
inline bool RayWalkFmaAvailable() {
#if defined(ORBIVANE_FMA_RAYS)
  static const bool fma = (__builtin_cpu_init(), __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma"));
  return fma;
#else
  return false;
#endif
}
inline bool& RayWalkFmaForcedOff() {
  static bool off = false;
  return off;
}
inline void ForceRayWalkWithoutFma(bool off) { RayWalkFmaForcedOff() = off; }
inline bool RayWalkWithFma() { return RayWalkFmaAvailable() && !RayWalkFmaForcedOff(); }

ORBIVANE_ARITHMETIC_BEGIN

// All 17 rays walked together, point by point, so that the x87 latency chains of the
// independent rays overlap. The same ray points to the bit, the same DrawRaySegment calls
// in the same order and the same RayObserver reports in the same order as
// DrawExternalRaysPlain. Allocates nothing.
void DrawExternalRays();

// DrawExternalRay((k, 17), 2.0) for k = 0 to 16: one ray point at a time. The yardstick
// for DrawExternalRays.
void DrawExternalRaysPlain();

ORBIVANE_ARITHMETIC_END
