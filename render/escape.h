// The escape-time Julia picture of Parameter in WorkBitmap: 16 shades of red by the
// step count of z -> z^2 + c out of the disc of radius max(|c|, 2). Includes render/state.h.
#pragma once

#include "render/state.h"

// Sets JuliaMode to jmEscape and writes every pixel of WorkBitmap; draws nothing on the window.
void DrawJuliaEscape();
