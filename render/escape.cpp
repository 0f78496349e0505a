#include "render/escape.h"

void DrawJuliaEscape() { JuliaMode = jmEscape; }
