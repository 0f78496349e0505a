// What the program asks the X server itself about SDL's window, on SDL's own connection:
// whether a window manager runs (one that will frame the window) and the scale announced
// as Xft.dpi; the frame's extents and where the frame stands; the window's visual. It also
// names the window's class, places its frame and, where SDL's window surface cannot show
// the visual's pixel format as it is, draws the framebuffer itself in that format. libX11
// is loaded at run time, as SDL loads it, so the program links no X library and starts
// where there is none. The same requests serve over SDL 2 and over SDL 3 (sdl2-compat),
// whose readings of a window's position and whose surface formats differ.
#pragma once

#include <memory>
#include <string>

#include "platform/core/graphics.h"

struct SDL_Window;

struct TX11Desktop {
  bool WindowManager = false;  // an EWMH window manager answers on the root window
  int Scale = 1;               // k from Xft.dpi in the resource database (desktop_scale.h)
};

// How the window's visual can be shown.
enum class TX11Visual {
  Direct,  // 32-bit pixels with 8-bit red, green and blue at 16, 8, 0: SDL's surface as it is
  Packed,  // another TrueColor (or DirectColor) format of 16, 24 or 32-bit pixels: drawn here (pixel_pack.h)
  Unusable,
};

// Asks the X server that DISPLAY names, on a connection of its own before SDL is started,
// whether its default visual can be shown: false, with why, where it cannot (SDL 3.2 fails
// on a display of depth 8 and then crashes in its own clean-up). True where no server
// answers: SDL then says so.
bool ProbeX11Visual(std::string& why);

class TX11Window {
 public:
  TX11Window();
  ~TX11Window();
  TX11Window(const TX11Window&) = delete;
  TX11Window& operator=(const TX11Window&) = delete;

  // False when window is not an X11 window or Xlib cannot be had; nothing else works then.
  bool Open(SDL_Window* window);
  TX11Desktop Desktop();
  // The visual, and for Unusable a sentence saying why ("its visual is PseudoColor of depth 8").
  TX11Visual Visual(std::string& why);
  // WM_CLASS, instance and class both, set before the window is mapped.
  void SetClass(const char* name);
  // Asks the window manager for the extents the frame will have (EWMH
  // _NET_REQUEST_FRAME_EXTENTS) while the window is not yet mapped; false when none are
  // stated within a fifth of a second.
  bool ExtentsBeforeMapping(int& left, int& top, int& right, int& bottom);
  // True once the window is mapped and the window manager has stated its frame's extents.
  bool FrameExtents(int& left, int& top, int& right, int& bottom);
  // Gives the client area the size w x h and moves the window so that its frame's top-left
  // corner stands at the screen point (x, y), by the frame's extents and the client area's
  // place on the root window as the server holds them; returns once the window manager has
  // done it (or after a fifth of a second).
  void PlaceFrame(int x, int y, int left, int top, int w, int h);
  // True when the client area is w x h pixels with its top-left corner at (x, y) on the screen.
  bool Stands(int x, int y, int w, int h);
  // Draws the framebuffer (each pixel a k x k block, black beyond it) on the client area
  // of w x h pixels in the visual's format. Only for a Packed visual.
  void Put(const TSurface& framebuffer, int k, int w, int h);

 private:
  struct TState;
  std::unique_ptr<TState> s_;
};
