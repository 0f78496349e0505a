// Two doubles side by side in one vector (WebAssembly SIMD, SSE2, NEON, through the
// compilers' vector extensions), and the few operations on them that the pictures need
// beyond + - * / and the comparisons. Where the processor has no such vector (32-bit ARM)
// the compiler does each lane's operations in scalar doubles, with the same results.
// Includes nothing of the project.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

typedef double TLanes __attribute__((vector_size(16)));
typedef std::uint64_t TLaneWords __attribute__((vector_size(16)));
typedef decltype(TLanes{} < TLanes{}) TLaneMask;  // each lane all ones (true) or all zeros

[[gnu::always_inline]] inline TLaneWords LaneBits(TLanes v) { return std::bit_cast<TLaneWords>(v); }
[[gnu::always_inline]] inline TLanes LaneDoubles(TLaneWords w) { return std::bit_cast<TLanes>(w); }
// The exponent field of each lane, as a signed lane (0 .. 2047).
[[gnu::always_inline]] inline TLaneMask LaneExponent(TLanes v) {
  return std::bit_cast<TLaneMask>((LaneBits(v) >> 52) & 0x7ff);
}
// a where m, b elsewhere.
[[gnu::always_inline]] inline TLanes LaneSelect(TLaneMask m, TLanes a, TLanes b) {
  const TLaneWords w = std::bit_cast<TLaneWords>(m);
  return LaneDoubles((LaneBits(a) & w) | (LaneBits(b) & ~w));
}
[[gnu::always_inline]] inline TLanes LaneAbs(TLanes v) { return LaneDoubles(LaneBits(v) & 0x7fffffffffffffffu); }
[[gnu::always_inline]] inline TLanes LaneSqrt(TLanes v) {
#if defined(__wasm_simd128__)
  return __builtin_wasm_sqrt_f64x2(v);
#elif defined(__SSE2__)
  return __builtin_ia32_sqrtpd(v);
#else
  return TLanes{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}
[[gnu::always_inline]] inline TLanes LaneSplat(double v) { return TLanes{v, v}; }
// {a[I], b[J]}: lane I of a and lane J of b.
template <int I, int J>
[[gnu::always_inline]] inline TLanes LanePick(TLanes a, TLanes b) {
#if defined(__clang__)
  return __builtin_shufflevector(a, b, I, 2 + J);
#else
  typedef std::int64_t TIndex __attribute__((vector_size(16)));
  return __builtin_shuffle(a, b, TIndex{I, 2 + J});
#endif
}

// Whether any lane of a mask is set, and whether every lane is: on WebAssembly one
// instruction each, where the two lanes taken out and joined cost three (GCC already does
// well with those on x86-64).
[[gnu::always_inline]] inline bool LaneAny(TLaneMask m) {
#if defined(__wasm_simd128__)
  typedef signed char TBytes __attribute__((vector_size(16)));
  return __builtin_wasm_any_true_v128(std::bit_cast<TBytes>(m));
#else
  return (m[0] | m[1]) != 0;
#endif
}
[[gnu::always_inline]] inline bool LaneAll(TLaneMask m) {
#if defined(__wasm_simd128__)
  return __builtin_wasm_all_true_i64x2(m);
#else
  return (m[0] & m[1]) != 0;
#endif
}
