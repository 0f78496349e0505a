// TForm1, the explorer's one window: its settings, the handlers that share the
// program's state, the hit test of the overview and the parameter under the pointer.
// Includes app/, render/ and platform core. Client coordinates, y down.
#pragma once

#include "platform/core/form.h"
#include "render/state.h"

ORBIVANE_ARITHMETIC_BEGIN

// The fixed settings: outer 708 x 487 at (50, 100), caption "  Orbivane", black.
TFormSettings Form1Settings();

class TForm1 : public TForm {
 public:
  TForm1();
  ~TForm1() override;

  void FormCreate() override;
  void FormPaint() override;
  void FormMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void FormMouseMove(TShiftState Shift, int X, int Y) override;
  void FormClose() override;
  void FormMouseWheelDown(TShiftState Shift, TPoint MousePos, bool& Handled) override;
  void FormMouseWheelUp(TShiftState Shift, TPoint MousePos, bool& Handled) override;

  // True from the close handler on: later events may still arrive and draw nothing.
  bool Closed() const { return closed_; }

 private:
  bool closed_ = false;
};

extern TForm1* Form1;

bool InMandelbrotPane(int X, int Y);
void SetParameterFromMouse(int X, int Y);
void DrawJuliaFrame();

ORBIVANE_ARITHMETIC_END
