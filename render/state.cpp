#include "render/state.h"

ORBIVANE_ARITHMETIC_BEGIN

TComplex Parameter = {0.0, 0.0};
TJuliaMode JuliaMode = jmNone;
TBitmap* WorkBitmap = nullptr;
TCanvas* WindowCanvas = nullptr;

ORBIVANE_ARITHMETIC_END
