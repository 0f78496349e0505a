// A library whose constructor lowers the x87 precision control to 53 bits before main, as
// foreign code in a process can (a hook, a driver's user-mode library, a plug-in). Loaded
// with LD_PRELOAD by the tests of the programs' start-up. With ORBIVANE_LOWERED_REPORT set
// it says on standard error that it ran.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[gnu::constructor]] void LowerPrecision() {
  const std::uint16_t cw = 0x027f;  // 53 bits, to nearest, all exceptions masked
  __asm__ volatile("fldcw %0" : : "m"(cw));
  std::uint16_t now;
  __asm__ volatile("fnstcw %0" : "=m"(now));
  if (std::getenv("ORBIVANE_LOWERED_REPORT")) std::fprintf(stderr, "x87 control word %#06x before main\n", now);
}

}  // namespace
