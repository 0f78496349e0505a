// The x87 self-test against units that are wrong in the ways a real process meets: the
// precision control lowered to 53 or 24 bits (by foreign code, or an emulator's fast mode),
// a directed rounding, and an emulator that computes x87 operations in doubles. Each must
// fail it; the unit of this process, in the control word the program sets, must pass.
#include "extended/x87_unit.h"

#include <gtest/gtest.h>

#include <cmath>

#if ORBIVANE_HAS_X87

namespace {

// The control word under which the stand-in units below compute.
std::uint16_t StandInControlWord = X87ArithmeticControlWord;

// Runs one operation of the real unit with StandInControlWord loaded, then restores the
// program's word. The "+m" operands keep the arithmetic between the two loads.
template <class F>
auto UnderStandInWord(F f, long double a, long double b) {
  const std::uint16_t saved = X87ControlWordNow();
  __asm__ volatile("fldcw %2" : "+m"(a), "+m"(b) : "m"(StandInControlWord));
  auto r = f(a, b);
  __asm__ volatile("fldcw %1" : "+m"(r) : "m"(saved));
  return r;
}

const TX87Operations kStandIn = {
    [](long double a, long double b) { return UnderStandInWord([](long double x, long double y) { return x + y; }, a, b); },
    [](long double a, long double b) { return UnderStandInWord([](long double x, long double y) { return x * y; }, a, b); },
    [](long double a, long double b) { return UnderStandInWord([](long double x, long double y) { return x / y; }, a, b); },
    [](long double a) { return UnderStandInWord([](long double x, long double) { return __builtin_sqrtl(x); }, a, 0); },
    [](long double a) { return UnderStandInWord([](long double x, long double) { return static_cast<double>(x); }, a, 0); },
};

// An emulator that keeps x87 values as doubles: every operand and result rounded to double.
double D(long double x) { return static_cast<double>(x); }
const TX87Operations kDoubleOnly = {
    [](long double a, long double b) -> long double { return D(a) + D(b); },
    [](long double a, long double b) -> long double { return D(a) * D(b); },
    [](long double a, long double b) -> long double { return D(a) / D(b); },
    [](long double a) -> long double { return std::sqrt(D(a)); },
    [](long double a) { return D(a); },
};

}  // namespace

TEST(X87Unit, ThisProcessesUnitPassesAndTheStartUpChoosesIt) {
  EnsureX87ControlWord();
  EXPECT_EQ(X87ControlWordNow(), X87ArithmeticControlWord);
  EXPECT_TRUE(X87UnitPassesSelfTest(ThisX87Unit()));
  StandInControlWord = X87ArithmeticControlWord;
  EXPECT_TRUE(X87UnitPassesSelfTest(kStandIn)) << "the stand-in itself is faithful";
  EXPECT_FALSE(RunsUnderX86Emulation());
  EXPECT_EQ(ChooseArithmetic(), TArithmetic::X87);
}

TEST(X87Unit, SelfTestCatchesLoweredPrecisionDirectedRoundingAndDoubles) {
  const struct {
    std::uint16_t controlWord;
    const char* what;
  } kWrong[] = {{0x027f, "53-bit precision"}, {0x007f, "24-bit precision"}, {0x077f, "rounding down"},
                {0x0b7f, "rounding up"},      {0x0f7f, "rounding toward zero"}};
  for (const auto& w : kWrong) {
    StandInControlWord = w.controlWord;
    EXPECT_FALSE(X87UnitPassesSelfTest(kStandIn)) << w.what;
  }
  StandInControlWord = X87ArithmeticControlWord;
  EXPECT_FALSE(X87UnitPassesSelfTest(kDoubleOnly)) << "an emulation in doubles";
}

// A failed self-test or a known emulator sends every picture to the software type.
TEST(X87Unit, AFailingOrEmulatedUnitGetsTheSoftwareArithmetic) {
  StandInControlWord = X87ArithmeticControlWord;
  EXPECT_EQ(ChooseArithmeticFor(kStandIn, false), TArithmetic::X87);
  EXPECT_EQ(ChooseArithmeticFor(kStandIn, true), TArithmetic::Software);
  EXPECT_EQ(ChooseArithmeticFor(kDoubleOnly, false), TArithmetic::Software);
  StandInControlWord = 0x027f;
  EXPECT_EQ(ChooseArithmeticFor(kStandIn, false), TArithmetic::Software);
  StandInControlWord = X87ArithmeticControlWord;
}

// Foreign code that lowers the precision is undone by the check at the start of a picture,
// and the start-up decision then still picks the unit.
TEST(X87Unit, TheCheckRestoresTheControlWordForeignCodeChanged) {
  LoadX87ControlWord(0x027f);
  EXPECT_FALSE(X87UnitPassesSelfTest(ThisX87Unit()));
  EXPECT_EQ(ChooseArithmetic(), TArithmetic::X87);
  EXPECT_EQ(X87ControlWordNow(), X87ArithmeticControlWord);
  LoadX87ControlWord(0x0f7f);
  EnsureX87ControlWord();
  EXPECT_EQ(X87ControlWordNow(), X87ArithmeticControlWord);
}

#endif
