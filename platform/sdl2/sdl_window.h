// The real window on SDL2 systems: the application object that creates the main form's
// window, shows the form's client framebuffer in it and turns SDL events into the form's
// handlers. Includes platform core only; sdl_window.cpp is the only code that sees SDL.
#pragma once

#include "platform/core/form.h"

// Initialises the video subsystem, creates the form and its window (the creation handler
// runs while the window stands hidden at its place), shows it and runs the message loop
// until the window is closed; the process then ends with status 0 and this call does not
// return. Returns 1, after one line on standard error, when no display can be opened.
int RunSdlApplication(TFormFactory createForm, const TIcon& icon);

template <class TMainForm>
int RunSdlApplication(const TIcon& icon) {
  return RunSdlApplication(CreateMainForm<TMainForm>, icon);
}
