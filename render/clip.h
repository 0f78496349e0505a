// One segment of an external ray, drawn in yellow into WorkBitmap and started on the
// border of the clip box where it enters it. Includes render/state.h. Offsets are
// Julia-mapping pixel offsets from the centre pixel, y up.
#pragma once

#include "render/state.h"

bool InsidePictureX(std::int32_t x);  // -139 <= x <= 139
bool InsidePictureY(std::int32_t y);  // -115 <= y <= 115
void DrawRaySegment(const TComplex& P, const TComplex& Q);
