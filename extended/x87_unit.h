// The x87 unit as the program finds it: the control word that the extended arithmetic
// needs, set at start-up and restored at the start of every picture, and a self-test of
// the unit's results, from which the program decides once whether it may compute with the
// unit or must use the software type. Includes nothing of the project. On processors
// without an x87 the control word functions do nothing and the unit is never chosen.
#pragma once

#include <cstdint>

// Precision control 64 bits (bits 8-9 = 11), rounding to nearest (bits 10-11 = 00), and
// all six exceptions masked (bits 0-5): a fault only sets its sticky flag, which the tests
// read with fetestexcept, and never traps.
inline constexpr std::uint16_t X87ArithmeticControlWord = 0x037f;

#if defined(__x86_64__) || defined(__i386__)
#define ORBIVANE_HAS_X87 1

inline std::uint16_t X87ControlWordNow() {
  std::uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw) : : "memory");
  return cw;
}
inline void LoadX87ControlWord(std::uint16_t cw) { __asm__ volatile("fldcw %0" : : "m"(cw) : "memory"); }

// One store and one compare; the load only where foreign code (a library's constructor, a
// hook, another thread's runtime) left another control word. Call in every thread before
// its extended arithmetic, and at the start of every picture.
inline void EnsureX87ControlWord() {
  if (X87ControlWordNow() != X87ArithmeticControlWord) LoadX87ControlWord(X87ArithmeticControlWord);
}

#else
#define ORBIVANE_HAS_X87 0
inline void EnsureX87ControlWord() {}
#endif

#if ORBIVANE_HAS_X87
// The operations of a unit as the self-test sees them: each takes its operands as 80-bit
// values and gives its result as the unit rounds it (Store: the narrowing to double).
struct TX87Operations {
  long double (*Add)(long double, long double);
  long double (*Multiply)(long double, long double);
  long double (*Divide)(long double, long double);
  long double (*Sqrt)(long double);
  double (*Store)(long double);
};
// This process's unit, in the control word it has when called.
const TX87Operations& ThisX87Unit();
// True where every case of a fixed table, whose results a correct x87 in the control word
// above gives, comes out bit for bit: roundings at the 64th bit with ties to even in both
// signs, the double rounding of a store, exponents beyond double's range, extended
// denormals, square roots. A unit in 53- or 24-bit precision, in a directed rounding, or
// one that computes in doubles fails it.
bool X87UnitPassesSelfTest(const TX87Operations& unit);
#endif

// Whether the x87 unit computes the pictures (the x86 programs) or the software type does.
enum class TArithmetic : std::uint8_t { X87, Software };

// The start-up decision, made once: sets the control word, then the x87 where the self-test
// passes and the program does not run under an emulator it can recognise (Windows tells
// the native machine of an emulated x64 process), the software type otherwise.
TArithmetic ChooseArithmetic();
// Whether Windows reports a native processor other than x86 or x64 (always false elsewhere).
bool RunsUnderX86Emulation();

#if ORBIVANE_HAS_X87
// The decision itself: the x87 for a unit that passes the self-test outside an emulator.
TArithmetic ChooseArithmeticFor(const TX87Operations& unit, bool emulated);
#endif

// Whether this program holds that arithmetic's copy of the pictures: the x86 programs
// both (ORBIVANE_DUAL_ARITHMETIC), the others (and the build with ORBIVANE_SOFT_EXTENDED)
// the software type's alone.
constexpr bool ProgramHolds(TArithmetic a) {
#if defined(ORBIVANE_DUAL_ARITHMETIC)
  return (void)a, true;
#elif defined(ORBIVANE_SOFT_EXTENDED) || !ORBIVANE_HAS_X87
  return a == TArithmetic::Software;
#else
  return a == TArithmetic::X87;
#endif
}

// The arithmetic of this program's pictures: ChooseArithmetic's where the program holds
// it, else the one it holds; the control word set in either case.
inline TArithmetic ProgramArithmetic() {
  const TArithmetic chosen = ChooseArithmetic();
  EnsureX87ControlWord();
  if (ProgramHolds(chosen)) return chosen;
  return chosen == TArithmetic::X87 ? TArithmetic::Software : TArithmetic::X87;
}
