// orbivane-sweep: every window point of the sensitive area (279 x 231 = 64,449 parameters)
// in each of the three modes, with the floating-point flags of invalid operation,
// division by zero and overflow checked after every picture. Prints one line per mode
// and exits 1 if any picture raised a flag. `orbivane-sweep STEP` visits every STEP-th
// column and row only.
#include "app/form1.h"
#include "app/modes.h"
#include "platform/headless/headless.h"
#include "render/state.h"

#include <cfenv>
#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int step = argc > 1 ? std::atoi(argv[1]) : 1;
  if (step < 1) {
    std::fprintf(stderr, "usage: orbivane-sweep [STEP >= 1]\n");
    return 2;
  }
  TForm1 form;
  THeadlessWindow window(form);
  window.Start();
  struct Mode {
    const char* name;
    void (*run)();
  };
  const Mode modes[] = {{"jmInverse", RunInverseMode}, {"jmEscape", RunEscapeMode}, {"jmRays", RunRaysMode}};
  int faultyModes = 0;
  for (const Mode& m : modes) {
    const auto t0 = std::chrono::steady_clock::now();
    long pictures = 0, faults = 0;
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
      }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-9s %6ld pictures, %ld with a fault, %.1f s (%.3f ms a picture)\n", m.name, pictures, faults, s,
                1000 * s / static_cast<double>(pictures));
    std::fflush(stdout);
    faultyModes += faults != 0;
  }
  window.Close();
  return faultyModes ? 1 : 0;
}
