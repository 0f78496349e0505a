// The inverse-iteration Julia picture of Parameter: a blue cloud from 6000 backward
// steps with random branches, and the critical orbit in yellow. Includes render/state.h.
// Points of the plane map to WorkBitmap by the Julia mapping (imaginary axis up).
#pragma once

#include "render/state.h"

#include <cstdint>

ORBIVANE_ARITHMETIC_BEGIN

// The program-wide linear congruential generator: 0 at start, never reseeded.
extern std::uint32_t RandomState;
// One draw: state := state * 134775813 + 1 (mod 2^32), r = state / 2^32 exactly.
double RandomReal();

// z or -z, one draw: z unless r < 0.5.
void RandomSign(const TComplex& z, TComplex& r);
// z or -z, one draw: z unless r < t, where t = 1 - 0.77 for Re c > -0.2 with Im c > 0
// and t = 0.77 otherwise (c = Parameter).
void BiasedRandomSign(const TComplex& z, TComplex& r);

// The square root of w with positive real part (positive imaginary part on the negative
// real axis), through s = |w| and t = s + Re w, each rounded to double.
void PrincipalSqrt(const TComplex& w, TComplex& r);
// PrincipalSqrt formed in doubles (complex/decided.h): true with its very doubles, or
// false, writing nothing, where a bound leaves a rounding open.
bool DecidedPrincipalSqrt(const TComplex& w, TComplex& r);


// The walk's state, set afresh by every picture: the current point and the pixel
// offsets (round(60 Re), round(60 Im)) of the last root, taken before its sign is chosen.
extern TComplex WalkPoint;
extern std::int32_t WalkOffsetX, WalkOffsetY;

// Puts the walk on the repelling fixed point of z^2 + Parameter and sets its offsets.
void StartInverseWalk();
// Backward step number i (1 to 6000): the root of WalkPoint - c by the rule that Re c
// selects, its offsets, then its sign (biased for 1000 <= i <= 4000); one draw.
void StepInverseWalk(int i);

// Sets JuliaMode to jmInverse, clears WorkBitmap to black and lights the cloud; 6000 draws.
void DrawJuliaInverse();
// Lights the orbit of 0 into WorkBitmap in yellow.
void DrawCriticalOrbit();

ORBIVANE_ARITHMETIC_END
