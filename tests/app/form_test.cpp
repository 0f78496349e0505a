#include "app/form1.h"

#include "app/readouts.h"
#include "support.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using FormTest = ProgramTest;

// The double nearest to num / 100, as the decimal reader gives it.
double Nearest(int num) { return std::strtod((std::to_string(num) + "e-2").c_str(), nullptr); }

TEST_F(FormTest, StartUpPlacesThePointerOnCZeroAndLeavesTheJuliaPaneBlack) {
  EXPECT_EQ(window->Pointer().X, 270);
  EXPECT_EQ(window->Pointer().Y, 240);
  EXPECT_EQ(JuliaMode, jmNone);
  ASSERT_NE(WorkBitmap, nullptr);
  EXPECT_EQ(WorkBitmap->Width(), 281);
  EXPECT_EQ(WorkBitmap->Height(), 233);
  for (int y = 124; y <= 356; ++y)
    for (int x = 360; x <= 640; ++x) ASSERT_EQ(At(x, y), clBlack) << x << "," << y;
  // The first paint writes no read-out.
  for (int y = 390; y < 403; ++y)
    for (int x = 0; x < 708; ++x) ASSERT_EQ(At(x, y), clBlack) << x << "," << y;
}

TEST_F(FormTest, PressesSetTheNearestDoublesOfTheHundredths) {
  // Every column and row of the sensitive area gives the double nearest to the decimal.
  for (int X = 61; X <= 339; ++X)
    for (int Y : {125, 239, 240, 241, 355}) {
      window->Down(X, Y, mbRight);
      window->Up(X, Y, mbRight);
      ASSERT_EQ(Parameter.Re, Nearest(X - 270)) << X;
      ASSERT_EQ(Parameter.Im, Nearest(240 - Y)) << Y;
    }
  window->Down(250, 200, mbLeft);
  EXPECT_EQ(Parameter.Re, -0.2);
  EXPECT_EQ(Parameter.Im, 0.4);
  window->Down(270, 240, mbMiddle);
  EXPECT_EQ(Parameter, (TComplex{0.0, 0.0}));
}

TEST_F(FormTest, PressesOutsideTheSensitiveAreaDoNothing) {
  window->Down(250, 200, mbRight);
  const TComplex before = Parameter;
  for (const TPoint p : {TPoint{60, 200}, TPoint{340, 200}, TPoint{200, 124}, TPoint{200, 356}, TPoint{500, 240},
                         TPoint{10, 10}, TPoint{-5, 240}, TPoint{200, 100000}})
    for (TMouseButton b : {mbLeft, mbRight, mbMiddle}) {
      window->Down(p.X, p.Y, b);
      window->Up(p.X, p.Y, b);
      EXPECT_EQ(Parameter, before);
      EXPECT_EQ(JuliaMode, jmEscape);
    }
}

TEST_F(FormTest, TheWheelChangesNothing) {
  window->Down(250, 200, mbRight);
  const TComplex before = Parameter;
  const TColor pixel = At(500, 240);
  window->Wheel(100, 200, true);
  window->Wheel(100, 200, false);
  EXPECT_EQ(Parameter, before);
  EXPECT_EQ(At(500, 240), pixel);
  bool handled = false;
  form->FormMouseWheelUp({}, {100, 200}, handled);
  EXPECT_FALSE(handled);
}

TEST_F(FormTest, MovesSetTheCursorAndDragsFollowTheHeldButtons) {
  window->Move(200, 240, {});
  EXPECT_EQ(form->Cursor(), crCross);
  EXPECT_EQ(Parameter, (TComplex{0.0, 0.0})) << "a move without buttons picks nothing";
  EXPECT_EQ(JuliaMode, jmNone);
  window->Move(250, 300, TShiftState{} | ssLeft | ssRight);
  EXPECT_EQ(JuliaMode, jmEscape) << "left runs first, right last";
  EXPECT_EQ(Parameter.Im, -0.6);
  window->Move(250, 300, TShiftState{} | ssMiddle);
  EXPECT_EQ(JuliaMode, jmRays);
  window->Move(400, 300, TShiftState{} | ssLeft);
  EXPECT_EQ(form->Cursor(), crDefault);
  EXPECT_EQ(JuliaMode, jmRays) << "a drag outside leaves the last picture";
  EXPECT_EQ(Parameter.Im, -0.6);
}

class PaneTest : public FormTest {
 protected:
  std::vector<TColor> Pane() const {
    std::vector<TColor> out;
    for (int y = 123; y <= 357; ++y)
      for (int x = 359; x <= 641; ++x) out.push_back(At(x, y));
    for (int y = 390; y < 403; ++y)  // the Julia read-out
      for (int x = 400; x < 500; ++x) out.push_back(At(x, y));
    return out;
  }
  bool PointerReadoutBlack() const {
    for (int y = 390; y < 403; ++y)
      for (int x = 100; x < 220; ++x)
        if (At(x, y) != clBlack) return false;
    return true;
  }
};

TEST_F(PaneTest, ADragLeavingTheSensitiveAreaKeepsTheLastPicture) {
  window->Down(250, 200, mbLeft);
  window->Move(252, 201, TShiftState{} | ssLeft);
  const std::vector<TColor> shown = Pane();
  const TComplex c = Parameter;
  const std::uint32_t random = RandomState;
  for (const TPoint p : {TPoint{340, 201}, TPoint{500, 240}, TPoint{252, 356}}) {
    window->Move(p.X, p.Y, TShiftState{} | ssLeft);
    EXPECT_EQ(form->Cursor(), crDefault);
    EXPECT_TRUE(PointerReadoutBlack()) << p.X << "," << p.Y;
    EXPECT_EQ(Pane(), shown) << p.X << "," << p.Y;
    EXPECT_EQ(Parameter, c);
    EXPECT_EQ(RandomState, random) << "no picture was drawn";
  }
}

TEST_F(PaneTest, ARepaintDrawsTheSameKindOfPictureAgain) {
  struct Case {
    TMouseButton button;
    TJuliaMode mode;
  };
  for (const Case c : {Case{mbRight, jmEscape}, Case{mbMiddle, jmRays}, Case{mbLeft, jmInverse}}) {
    window->Down(250, 200, c.button);
    window->Up(250, 200, c.button);
    const std::vector<TColor> shown = Pane();
    const std::uint32_t random = RandomState;
    window->Paint();
    EXPECT_EQ(JuliaMode, c.mode);
    EXPECT_EQ(Parameter, (TComplex{-0.2, 0.4}));
    if (c.mode == jmInverse) {
      // The cloud is drawn anew with the generator's next draws; the read-out is blue again.
      EXPECT_NE(RandomState, random);
      std::set<TColor> readout;
      for (int y = 390; y < 403; ++y)
        for (int x = 400; x < 500; ++x) readout.insert(At(x, y));
      EXPECT_EQ(readout, (std::set<TColor>{clBlack, clBlue}));
    } else {
      EXPECT_EQ(Pane(), shown) << "mode " << c.mode;
    }
  }
}

TEST_F(FormTest, NothingIsDrawnAfterClose) {
  window->Down(250, 200, mbRight);
  window->Close();
  EXPECT_EQ(WorkBitmap, nullptr);
  const TSurface& s = window->Client();
  const std::vector<std::uint32_t> before(s.Pixels, s.Pixels + s.Width * s.Height);
  // Events that reach the form itself after its close handler draw nothing either.
  form->FormPaint();
  form->FormMouseDown(mbLeft, {}, 250, 200);
  form->FormMouseMove(TShiftState{} | ssRight, 250, 200);
  form->FormMouseMove({}, 10, 10);
  EXPECT_EQ(std::vector<std::uint32_t>(s.Pixels, s.Pixels + s.Width * s.Height), before);
}

TEST(InMandelbrotPane, BoundsAreIncluded) {
  struct Case {
    int x, y;
    bool in;
  };
  const Case cases[] = {{61, 125, true},  {339, 355, true},  {60, 240, false}, {340, 240, false},
                        {200, 124, false}, {200, 356, false}, {61, 355, true},  {-2147483647 - 1, 240, false},
                        {2147483647, 2147483647, false}};
  for (const Case& c : cases) EXPECT_EQ(InMandelbrotPane(c.x, c.y), c.in) << c.x << "," << c.y;
}

}  // namespace
