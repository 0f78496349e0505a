// Test support for the renderers: a fresh program state with a WorkBitmap of its own
// (281 x 233), no window; the window's WorkBitmap, if any, is put back afterwards.
#pragma once

#include "support.h"

#include <cstdint>
#include <vector>

class WorkBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    saved_ = WorkBitmap;
    bitmap_.SetHeight(PictureHeight);
    bitmap_.SetWidth(PictureWidth);
    WorkBitmap = &bitmap_;
  }
  void TearDown() override { WorkBitmap = saved_; }

  TColor Pixel(int x, int y) const { return bitmap_.Canvas.GetPixel(x, y); }
  // All pixels, row by row.
  std::vector<std::uint32_t> Snapshot() const {
    const TSurface& s = bitmap_.Canvas.Surface();
    return {s.Pixels, s.Pixels + s.Width * s.Height};
  }
  void Fill(TColor colour) {
    bitmap_.Canvas.Pen.Color = colour;
    bitmap_.Canvas.Brush.Color = colour;
    bitmap_.Canvas.Rectangle(0, 0, PictureWidth, PictureHeight);
  }

  TBitmap bitmap_;

 private:
  TBitmap* saved_ = nullptr;
};

// Parameters of the sensitive area: window points from (61, 125) to (339, 355) with
// the given stride, visited by f(X, Y) after Parameter has been set from the point.
template <class F>
void ForSensitiveArea(int stride, F f) {
  for (int X = 61; X <= 339; X += stride)
    for (int Y = 125; Y <= 355; Y += stride) {
      SetParameterFromMouse(X, Y);
      f(X, Y);
    }
}
