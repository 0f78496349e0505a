#include "app/modes.h"

#include "app/readouts.h"
#include "render/escape.h"
#include "render/inverse.h"
#include "render/rays.h"

void RunInverseMode() {
  DrawJuliaInverse();
  DrawCriticalOrbit();
  ShowJuliaPane();
}

void RunEscapeMode() {
  DrawJuliaEscape();
  ShowJuliaPane();
}

void DrawJuliaWithRays() {
  DrawJuliaEscape();
  JuliaMode = jmRays;
  for (std::int32_t k = 0; k <= 16; ++k) DrawExternalRay({k, 17}, 2.0);
  // The escape-time layer is never shown alone: the pane changes once, with the rays in it.
  WindowCanvas->Draw(JuliaCenterX - 140, JuliaCenterY - 116, *WorkBitmap);
  ShowJuliaLabel();
}

void RunRaysMode() { DrawJuliaWithRays(); }
