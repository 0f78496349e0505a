// One segment of an external ray, drawn in yellow into WorkBitmap and started on the
// border of the clip box where it enters it. Includes render/state.h. Offsets are
// Julia-mapping pixel offsets from the centre pixel, y up.
#pragma once

#include "render/state.h"

ORBIVANE_ARITHMETIC_BEGIN

bool InsidePictureX(std::int32_t x);  // -139 <= x <= 139
bool InsidePictureY(std::int32_t y);  // -115 <= y <= 115
void DrawRaySegment(const TComplex& P, const TComplex& Q);
// The same from the ends' offsets, each coordinate's JuliaOffset as SegmentOffset forms it:
// a caller that draws a chain of segments forms each point's offsets once.
std::int32_t SegmentOffset(double v);
void DrawRaySegmentBetween(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

ORBIVANE_ARITHMETIC_END
