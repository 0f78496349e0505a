#include "render/state.h"

TComplex Parameter = {0.0, 0.0};
TJuliaMode JuliaMode = jmNone;
TBitmap* WorkBitmap = nullptr;
TCanvas* WindowCanvas = nullptr;
