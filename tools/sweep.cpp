// orbivane-sweep: every window point of the sensitive area (279 x 231 = 64,449 parameters)
// in each of the three modes, with the floating-point flags of invalid operation,
// division by zero and overflow checked after every picture. Prints one line per mode
// and exits 1 if any picture raised a flag. In escape mode every picture is also compared
// with the plain one-point-at-a-time loop. `orbivane-sweep [STEP [MODES]]` visits every
// STEP-th column and row only, and only the modes named in MODES (letters i, e, r).
#include "app/form1.h"
#include "app/modes.h"
#include "platform/headless/headless.h"
#include "render/escape.h"
#include "render/ray_layer.h"
#include "render/state.h"

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const int step = argc > 1 ? std::atoi(argv[1]) : 1;
  const char* which = argc > 2 ? argv[2] : "ier";
  if (step < 1) {
    std::fprintf(stderr, "usage: orbivane-sweep [STEP >= 1 [MODES of i, e, r]]\n");
    return 2;
  }
  TForm1 form;
  THeadlessWindow window(form);
  window.Start();
  struct Mode {
    const char* name;
    char letter;
    void (*run)();
  };
  const Mode modes[] = {
      {"jmInverse", 'i', RunInverseMode}, {"jmEscape", 'e', RunEscapeMode}, {"jmRays", 'r', RunRaysMode}};
  const TSurface& work = WorkBitmap->Canvas.Surface();
  std::vector<std::uint32_t> fast(static_cast<std::size_t>(work.Width * work.Height));
  int faultyModes = 0;
  for (const Mode& m : modes) {
    if (!std::strchr(which, m.letter)) continue;
    const auto t0 = std::chrono::steady_clock::now();
    long pictures = 0, faults = 0, mismatches = 0;
    for (int X = 61; X <= 339; X += step)
      for (int Y = 125; Y <= 355; Y += step) {
        SetParameterFromMouse(X, Y);
        std::feclearexcept(FE_ALL_EXCEPT);
        m.run();
        const int flags = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        ++pictures;
        if (flags) {
          ++faults;
          std::printf("%s: fault%s%s%s at window point (%d, %d), c = %.17g %+.17gi\n", m.name,
                      flags & FE_INVALID ? " invalid" : "", flags & FE_DIVBYZERO ? " divide-by-zero" : "",
                      flags & FE_OVERFLOW ? " overflow" : "", X, Y, Parameter.Re, Parameter.Im);
        }
        if (m.letter == 'e') {
          std::copy_n(work.Pixels, fast.size(), fast.begin());
          DrawJuliaEscapePlain();
          if (!std::equal(fast.begin(), fast.end(), work.Pixels)) {
            ++mismatches;
            std::printf("jmEscape: the fast picture differs from the plain loop at (%d, %d)\n", X, Y);
          }
        }
        if (m.letter == 'r') {  // the whole picture again from the plain loop and the plain ray layer
          std::copy_n(work.Pixels, fast.size(), fast.begin());
          DrawJuliaEscapePlain();
          DrawExternalRaysPlain();
          if (!std::equal(fast.begin(), fast.end(), work.Pixels)) {
            ++mismatches;
            std::printf("jmRays: the fast picture differs from the plain one at (%d, %d)\n", X, Y);
          }
        }
      }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-9s %6ld pictures, %ld with a fault, %ld unlike the plain loop, %.1f s\n", m.name, pictures,
                faults, mismatches, s);
    std::fflush(stdout);
    faultyModes += faults != 0 || mismatches != 0;
  }
  window.Close();
  return faultyModes ? 1 : 0;
}
