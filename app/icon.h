// The program's icon, drawn by the program itself at any size: the window's icon, the
// desktop's icon theme and the Windows icon resource all come from this one drawing.
// Includes only std. Pixels are 0x00RRGGBB, rows top to bottom, opaque.
#pragma once

#include <cstdint>

// The sizes the icon is made in for the desktop (icon theme and Windows resource).
inline constexpr int OrbivaneIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The size of the window's own icon.
inline constexpr int WindowIconSize = 32;

// Draws the icon into size x size pixels (size >= 1): the filled Julia set of c = -1, the
// basilica, in shades of red on black inside a silver frame. Each size is drawn afresh from
// the mathematics, not scaled from another.
void DrawOrbivaneIcon(std::uint32_t* pixels, int size);
