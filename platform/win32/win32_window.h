// The native Windows window: the application object that creates the main form's window,
// shows the form's client framebuffer through GDI and turns window messages into the
// form's handlers. Includes platform core only; win32_window.cpp is the only code that
// sees <windows.h>.
#pragma once

#include "platform/core/form.h"

// Creates the form and its window from the form's settings (outer size and position,
// frame included); the creation handler runs while the window stands hidden at its
// place. Then shows it and runs the message loop until the window is closed, and returns
// the exit status: 0, or 1 when the window cannot be made. The window's icons come from
// the program's icon resource of that id, at the sizes the system asks for.
int RunWin32Application(TFormFactory createForm, int iconResource);

template <class TMainForm>
int RunWin32Application(int iconResource) {
  return RunWin32Application(CreateMainForm<TMainForm>, iconResource);
}
