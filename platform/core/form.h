// The class library's window: TForm with its fixed settings, its drawing surface over a
// client framebuffer we own, its event handlers, and the services a backend supplies
// (cursor, pointer placement, client-to-screen). Includes only std and graphics.h.
#pragma once

#include "platform/core/graphics.h"

#include <cstdint>
#include <memory>
#include <string>

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

// The keys and buttons held during a mouse event.
enum TShiftFlag : std::uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
struct TShiftState {
  std::uint8_t Bits = 0;
  constexpr bool Contains(TShiftFlag f) const { return (Bits & f) != 0; }
  constexpr TShiftState operator|(TShiftFlag f) const { return {static_cast<std::uint8_t>(Bits | f)}; }
};

enum TCursor : std::uint8_t { crDefault, crCross };

// What a window system does for the form: the backend implements it.
class TWindowHost {
 public:
  virtual ~TWindowHost() = default;
  virtual TPoint ClientToScreen(TPoint client) = 0;
  virtual void SetCursorPos(int screenX, int screenY) = 0;
  virtual void CursorChanged(TCursor cursor) = 0;
};

// The fixed settings of a window, applied before its creation handler runs.
struct TFormSettings {
  int Left = 0, Top = 0;        // outer top-left corner on the screen
  int Width = 0, Height = 0;    // outer size, frame and title bar included
  std::string Caption;
  TColor Color = clBlack;       // background of the client area and brush of the canvas
};

class TForm {
 public:
  // The client framebuffer covers the whole designed outer size, which is larger
  // than any client area that the settings give; contents keep fixed places.
  explicit TForm(const TFormSettings& settings);
  virtual ~TForm() = default;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  const TFormSettings& Settings() const { return settings_; }
  TCanvas Canvas;

  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);

  // The window system's fill of the area to be painted (the whole client area).
  void FillBackground();
  const TSurface& Framebuffer() const { return Canvas.Surface(); }

  void AttachHost(TWindowHost* host) { host_ = host; }
  TPoint ClientToScreen(TPoint p) { return host_ ? host_->ClientToScreen(p) : p; }
  void SetCursorPos(int x, int y) {
    if (host_) host_->SetCursorPos(x, y);
  }

  // Events, as the window system delivers them.
  virtual void FormCreate() {}
  virtual void FormPaint() {}
  virtual void FormMouseDown(TMouseButton, TShiftState, int, int) {}
  virtual void FormMouseMove(TShiftState, int, int) {}
  virtual void FormClose() {}
  virtual void FormMouseWheelDown(TShiftState, TPoint, bool&) {}
  virtual void FormMouseWheelUp(TShiftState, TPoint, bool&) {}

 private:
  TFormSettings settings_;
  std::unique_ptr<std::uint32_t[]> framebuffer_;
  TCursor cursor_ = crDefault;
  TWindowHost* host_ = nullptr;
};

// What a backend's application object needs to make the main window: the form itself,
// made on demand once the window system is ready, and the window's icon.
using TFormFactory = std::unique_ptr<TForm> (*)();
template <class TMainForm>
std::unique_ptr<TForm> CreateMainForm() {
  return std::make_unique<TMainForm>();
}

// The window's icon: Height rows of Width pixels, 0x00RRGGBB, opaque.
struct TIcon {
  const std::uint32_t* Pixels = nullptr;
  int Width = 0;
  int Height = 0;
};
