// What an X server says about the desktop around a window: whether a window manager runs
// (one that will frame the window) and the scale announced as Xft.dpi. Reads through SDL's
// own connection; libX11 is loaded at run time, as SDL loads it, so the program links no
// X library and starts where there is none.
#pragma once

struct SDL_Window;

struct TX11Desktop {
  bool WindowManager = false;  // an EWMH window manager answers on the root window
  int Scale = 1;               // k from Xft.dpi in the resource database (desktop_scale.h)
};

// False, with desktop untouched, when window is not an X11 window or Xlib cannot be had.
bool ReadX11Desktop(SDL_Window* window, TX11Desktop& desktop);
