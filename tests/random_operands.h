// Test support for the differential tests: the scale of a run and a small fixed-seed
// generator of 64-bit words. Includes nothing of the project.
#pragma once

#include <cstdint>
#include <cstdlib>

// ORBIVANE_DIFFTEST_SCALE=N runs N times as many cases (1 when unset or not positive).
inline long long DifftestScale() {
  const char* s = std::getenv("ORBIVANE_DIFFTEST_SCALE");
  const long long n = s ? std::atoll(s) : 1;
  return n > 0 ? n : 1;
}

// splitmix64: every word from the seed alone, the same on every build.
struct TRandomWords {
  std::uint64_t s;
  std::uint64_t Next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }
  // A word below n > 0, and a coin.
  template <typename T>
  T Below(T n) {
    return static_cast<T>(Next() % static_cast<std::uint64_t>(n));
  }
  bool Coin() { return (Next() & 1u) != 0; }
};
