#include "render/clip.h"

bool InsidePictureX(std::int32_t x) { return x >= -139 && x <= 139; }
bool InsidePictureY(std::int32_t y) { return y >= -115 && y <= 115; }
void DrawRaySegment(const TComplex&, const TComplex&) {}
