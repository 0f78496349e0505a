// The X11 desktop's window manager and scale (x11_desktop.h), through SDL's Display.
#include "platform/sdl2/x11_desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/sdl2/desktop_scale.h"

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The few Xlib functions used, looked up in the library SDL has already loaded.
struct TXlib {
  void* Library = nullptr;
  char* (*ResourceManagerString)(Display*) = nullptr;
  Atom (*InternAtom)(Display*, const char*, Bool) = nullptr;
  int (*GetWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                           unsigned long*, unsigned char**) = nullptr;
  int (*Free)(void*) = nullptr;
  Window (*RootOf)(Display*) = nullptr;
  int (*Sync)(Display*, Bool) = nullptr;
  XErrorHandler (*SetErrorHandler)(XErrorHandler) = nullptr;

  template <class F>
  bool Load(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_LoadFunction(Library, name));
    return f != nullptr;
  }
  bool Open() {
    Library = SDL_LoadObject("libX11.so.6");
    if (!Library) return false;
    if (Load(ResourceManagerString, "XResourceManagerString") && Load(InternAtom, "XInternAtom") &&
        Load(GetWindowProperty, "XGetWindowProperty") && Load(Free, "XFree") &&
        Load(RootOf, "XDefaultRootWindow") && Load(Sync, "XSync") &&
        Load(SetErrorHandler, "XSetErrorHandler"))
      return true;
    SDL_UnloadObject(Library);
    Library = nullptr;
    return false;
  }
  ~TXlib() {
    if (Library) SDL_UnloadObject(Library);
  }
};

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The window named by window w's WINDOW property, or 0.
Window WindowProperty(TXlib& x, Display* d, Window w, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Window result = 0;
  if (x.GetWindowProperty(d, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_WINDOW && format == 32 && count == 1 && data)
    result = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  if (data) x.Free(data);
  return result;
}

// EWMH: the root window's _NET_SUPPORTING_WM_CHECK names a window of the running window
// manager whose own property names itself; a property left behind by a window manager that
// has gone names a window that is gone or says otherwise.
bool WindowManagerRuns(TXlib& x, Display* d) {
  const Atom check = x.InternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const Window child = WindowProperty(x, d, x.RootOf(d), check);
  if (!child) return false;
  // A stale window id gives BadWindow, which SDL's handler would make fatal.
  x.Sync(d, False);
  XErrorHandler previous = x.SetErrorHandler(IgnoreXError);
  const bool alive = WindowProperty(x, d, child, check) == child;
  x.Sync(d, False);
  x.SetErrorHandler(previous);
  return alive;
}

}  // namespace

bool ReadX11Desktop(SDL_Window* window, TX11Desktop& desktop) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  TXlib x;
  if (!x.Open()) return false;
  Display* d = info.info.x11.display;
  desktop.WindowManager = WindowManagerRuns(x, d);
  // The resource database as the server held it when SDL connected.
  desktop.Scale = ScaleFromXResources(x.ResourceManagerString(d));
  return true;
}

#else

bool ReadX11Desktop(SDL_Window*, TX11Desktop&) { return false; }

#endif
