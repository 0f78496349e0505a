// The three Julia sequences that the buttons and repaints run, each ending with the
// picture in the Julia pane and its read-out. Includes render/ and app/readouts.h.
#pragma once

#include "extended/extended.h"

ORBIVANE_ARITHMETIC_BEGIN

void RunInverseMode();     // left button: inverse iteration with the critical orbit
void RunEscapeMode();      // right button: escape time
void DrawJuliaWithRays();  // escape time with 17 external rays, then the pane and read-out
void RunRaysMode();        // middle button

ORBIVANE_ARITHMETIC_END
