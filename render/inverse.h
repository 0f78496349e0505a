// The inverse-iteration Julia picture of Parameter: a blue cloud from 6000 backward
// steps with random branches, and the critical orbit in yellow. Includes render/state.h.
#pragma once

#include "render/state.h"

#include <cstdint>

// The program-wide linear congruential generator: 0 at start, never reseeded.
extern std::uint32_t RandomState;
// One draw: state := state * 134775813 + 1 (mod 2^32), r = state / 2^32.
double RandomReal();

void RandomSign(const TComplex& z, TComplex& r);
void BiasedRandomSign(const TComplex& z, TComplex& r);
// Sets JuliaMode to jmInverse, clears WorkBitmap to black and lights the cloud; 6000 draws.
void DrawJuliaInverse();
// Lights the orbit of 0 into WorkBitmap in yellow.
void DrawCriticalOrbit();
