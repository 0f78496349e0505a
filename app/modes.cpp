#include "app/modes.h"

#include "app/readouts.h"
#include "render/escape.h"
#include "render/inverse.h"
#include "render/ray_layer.h"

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
  DrawExternalRays();  // the 17 rays k/17 from potential 2, walked together
  // The escape-time layer is never shown alone: the pane changes once, with the rays in it.
  WindowCanvas->Draw(JuliaCenterX - 140, JuliaCenterY - 116, *WorkBitmap);
  ShowJuliaLabel();
}

void RunRaysMode() { DrawJuliaWithRays(); }
