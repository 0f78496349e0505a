// A 64-bit digest of a surface's pixels, the same on every build and byte order: equal
// digests stand for equal pictures in comparisons of whole runs across builds and
// platforms. Includes platform core only.
#pragma once

#include "platform/core/graphics.h"

#include <cstdint>

// FNV-1a with a 64-bit state over 32-bit units: the width, the height, then every pixel's
// value 0x00RRGGBB in row order, top row first, left to right. From h = 0xcbf29ce484222325,
// each unit u gives h = (h xor u) * 0x100000001b3 mod 2^64. Defined on the values, not on
// bytes in memory, so no build's layout or byte order enters.
std::uint64_t SurfaceDigest(const TSurface& surface);
