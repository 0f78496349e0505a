// The window in memory: a TForm driven by events that a test or a script pushes, its
// client pixels read back. Includes platform core only. Behaves as the real window does
// with no window manager: client area 708 x 487 at its designed screen position.
#pragma once

#include "platform/core/form.h"

#include <cstdio>
#include <string>

class THeadlessWindow : public TWindowHost {
 public:
  explicit THeadlessWindow(TForm& form);
  ~THeadlessWindow() override;

  // Start-up: the creation handler, then the window is shown and painted once.
  void Start();

  void Move(int x, int y, TShiftState held);
  void Down(int x, int y, TMouseButton button);
  void Up(int x, int y, TMouseButton button);
  void Wheel(int x, int y, bool up);
  void Paint();  // the window system repaints the whole client area
  void Close();  // later events are dropped, as after the end of the message loop

  bool IsClosed() const { return closed_; }
  TPoint Pointer() const { return pointer_; }  // client coordinates
  TShiftState Held() const { return held_; }
  TCursor ShownCursor() const { return form_.Cursor(); }
  const TSurface& Client() const { return form_.Framebuffer(); }

  TPoint ClientToScreen(TPoint client) override;
  void SetCursorPos(int screenX, int screenY) override;
  void CursorChanged(TCursor) override {}

 private:
  TForm& form_;
  TPoint pointer_{0, 0};
  TShiftState held_{};
  bool closed_ = false;
};

// Writes a surface as PNG (a name ending in .png) or binary PPM; false on failure.
bool WriteImage(const TSurface& surface, const std::string& path, std::string& error);
