// The Mandelbrot overview: computed once into MandelbrotMap, painted from it on every
// repaint through WorkBitmap onto the window, framed in silver. Includes render/state.h.
// The table runs column after column and is stored upside down (row 0 is Im c = -1.16).
#pragma once

#include "render/state.h"

#include <cstdint>

ORBIVANE_ARITHMETIC_BEGIN

inline constexpr int MapColumns = 281;
inline constexpr int MapRows = 233;

// Cell of column J and row R: MandelbrotMap[J * MapRows + R], a TColor whose green
// byte is (8 n) mod 256 for the escape count n (1..128).
extern std::uint32_t MandelbrotMap[MapColumns * MapRows];

void ComputeMandelbrotMap();
// The same table by the extended operations alone, step for step (for the tests and the
// benchmarks: ComputeMandelbrotMap takes its doubles another way where the extended type
// is the software one).
void ComputeMandelbrotMapPlain();
void PaintMandelbrotPane();

// The silver outline one pixel outside the pane picture centred at (centerX, centerY),
// drawn on the window as a closed path: top left to right, right side down, bottom right
// to left, left side up. The pen stays silver.
void DrawSilverFrame(int centerX, int centerY);

ORBIVANE_ARITHMETIC_END
