// The SDL2 window: shows the form's client framebuffer, each pixel as a k x k block on a
// high-DPI desktop, and delivers SDL's events to the form's handlers in program pixels, one
// at a time, on the one thread. Client coordinates, y down.
#include "platform/sdl2/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "platform/sdl2/desktop_scale.h"
#include "platform/sdl2/sdl_present.h"
#include "platform/sdl2/wayland_probe.h"
#include "platform/sdl2/x11_desktop.h"

namespace {

// Events taken from the queue in one go; the queue rarely holds more than a few.
constexpr int BatchSize = 64;
// How long a running window manager gets to put its frame round the shown window.
constexpr Uint32 FrameWaitMs = 100;
// The desktop id: the X11 window class and the Wayland app id, so that docks match the
// window with the desktop entry of that name and show its icon.
constexpr char DesktopId[] = "org.orbivane.Orbivane";
// On Wayland: SDL 2.26's window surface there is a texture drawn through EGL (with the
// hint allowing it), sized in points and stretched to the buffer's pixels, so on a 2x
// output it cannot show k x k blocks; the renderer with a streaming texture of the
// framebuffer's size draws them exactly, and at 1x the two cost the same within the
// measurement's noise (bench/sdl/present_bench.cpp).
constexpr TPresentPath WaylandPath = TPresentPath::Renderer;

// How the window meets the desktop. X11 gives no high-DPI help to SDL 2: the window is made
// k times as large in its own pixels and pointer positions are divided back. On Wayland
// SDL's window is k times as large in buffer pixels as in points (SDL_WINDOW_ALLOW_HIGHDPI
// and the output's buffer scale) and pointer positions come in points already.
struct TDesktop {
  int PointScale = 1;         // window points per program pixel (X11: k)
  bool MayHaveFrame = false;  // a window manager frames the window (X11 only)
  bool MayWarp = true;        // the window system lets a client place the pointer (not Wayland)
  TPresentPath Path = TPresentPath::WindowSurface;
  // On X11: the program's own requests about the window; with Packed set, the framebuffer
  // is drawn by them in the visual's format instead of through SDL's window surface.
  TX11Window* X11 = nullptr;
  bool Packed = false;
};

bool OverSdl3();

class TSdlWindow final : public TWindowHost {
 public:
  TSdlWindow(TForm& form, SDL_Window* window, const TDesktop& desktop);
  ~TSdlWindow() override;
  TSdlWindow(const TSdlWindow&) = delete;
  TSdlWindow& operator=(const TSdlWindow&) = delete;

  TPoint ClientToScreen(TPoint client) override;
  void SetCursorPos(int screenX, int screenY) override;
  void CursorChanged(TCursor cursor) override;

  // Shows the window, gives it the outer size of the settings, places the pointer
  // where the creation handler put it relative to the client area, and paints.
  void Show();
  // Dispatches events until the window is closed.
  void Run();
  // False when the window cannot be drawn in (no renderer could be made for it).
  bool Ready() const { return presenter_.Ready(); }

 private:
  void FitOuterSize();
  void Dispatch(const SDL_Event& e);
  void Paint();
  void Present();
  void Close();
  // Window pixels per program pixel: the point scale times SDL's pixels per point.
  int PixelScale() const;
  int ToProgram(int v) const { return ToProgramPixel(v, desktop_.PointScale); }

  TForm& form_;
  SDL_Window* window_;
  TDesktop desktop_;
  TSdlPresenter presenter_;
  SDL_Cursor* arrow_ = nullptr;
  SDL_Cursor* cross_ = nullptr;
  bool shown_ = false;
  bool pointerPending_ = false;
  TPoint pointerTarget_;    // client point of a pointer placement made before showing
  Uint32 heldButtons_ = 0;  // SDL button mask, tracked from the button events in order
  bool closed_ = false;
  const bool sdl3_ = OverSdl3();
};

TShiftState KeysHeld() {
  const SDL_Keymod mod = SDL_GetModState();
  TShiftState s{};
  if (mod & KMOD_SHIFT) s = s | ssShift;
  if (mod & KMOD_ALT) s = s | ssAlt;
  if (mod & KMOD_CTRL) s = s | ssCtrl;
  return s;
}

// SDL's button mask (left 1, middle 2, right 4) as our shift state, with the keys held.
TShiftState ShiftOf(Uint32 buttons) {
  TShiftState s = KeysHeld();
  if (buttons & SDL_BUTTON_LMASK) s = s | ssLeft;
  if (buttons & SDL_BUTTON_MMASK) s = s | ssMiddle;
  if (buttons & SDL_BUTTON_RMASK) s = s | ssRight;
  return s;
}

bool ButtonOf(Uint8 sdlButton, TMouseButton& button) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      button = mbLeft;
      return true;
    case SDL_BUTTON_MIDDLE:
      button = mbMiddle;
      return true;
    case SDL_BUTTON_RIGHT:
      button = mbRight;
      return true;
    default:
      return false;
  }
}

// The window system asks for the whole client area to be painted again. A restore from
// the task bar is followed by an expose on X11, and an un-maximise by a size change.
bool IsPaintRequest(const SDL_Event& e) {
  if (e.type != SDL_WINDOWEVENT) return false;
  const Uint8 w = e.window.event;
  return w == SDL_WINDOWEVENT_EXPOSED || w == SDL_WINDOWEVENT_SIZE_CHANGED;
}

// An expose directly after a restore: SDL 3's own (X11_DispatchMapNotify sends the two
// together), to which the X server's expose for the mapped window is added.
bool IsRestoreExpose(const SDL_Event& before, const SDL_Event& e) {
  return before.type == SDL_WINDOWEVENT && before.window.event == SDL_WINDOWEVENT_RESTORED &&
         e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED;
}

// True under sdl2-compat, the SDL 2 interface over SDL 3: it numbers its releases 2.x.50 and
// up (2.32.50 the first), which SDL 2 itself never reaches.
bool OverSdl3() {
  SDL_version v;
  SDL_GetVersion(&v);
  return v.major == 2 && v.patch >= 50;
}

// True when the event after batch[i] is a pointer move: the next one in the batch, or,
// after the batch's last, the first one in the queue, with whatever the display has sent
// in the meantime. A burst of moves larger than a batch thus gives one picture, not one
// per batch.
bool FollowedByMotion(const SDL_Event* batch, int i, int n) {
  if (i + 1 < n) return batch[i + 1].type == SDL_MOUSEMOTION;
  SDL_PumpEvents();
  SDL_Event next;
  return SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
         next.type == SDL_MOUSEMOTION;
}

// Events that reach one of the form's handlers.
bool ReachesForm(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEWHEEL:
    case SDL_QUIT:
      return true;
    case SDL_WINDOWEVENT:
      return e.window.event == SDL_WINDOWEVENT_CLOSE;
    default:
      return false;
  }
}

TSdlWindow::TSdlWindow(TForm& form, SDL_Window* window, const TDesktop& desktop)
    : form_(form), window_(window), desktop_(desktop), presenter_(window, form.Framebuffer(), desktop.Path) {
  arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  cross_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
  CursorChanged(form_.Cursor());
  form_.AttachHost(this);
}

TSdlWindow::~TSdlWindow() {
  form_.AttachHost(nullptr);
  SDL_SetCursor(SDL_GetDefaultCursor());
  if (cross_) SDL_FreeCursor(cross_);
  if (arrow_) SDL_FreeCursor(arrow_);
}

// The form's screen coordinates are the client area's origin on the screen plus client
// offsets in program pixels: all it does with them is place the pointer on a client point,
// which SetCursorPos takes back to the screen at the window's scale.
TPoint TSdlWindow::ClientToScreen(TPoint client) {
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  return {x + client.X, y + client.Y};
}

// Wayland lets no client move the pointer: no warp is asked for there (SDL 3 would
// otherwise send the program a motion to a place where the pointer is not).
void TSdlWindow::SetCursorPos(int screenX, int screenY) {
  if (!desktop_.MayWarp) return;
  const TPoint origin = ClientToScreen({0, 0});
  const int k = desktop_.PointScale;
  const TPoint client{(screenX - origin.X) * k, (screenY - origin.Y) * k};
  SDL_WarpMouseGlobal(origin.X + client.X, origin.Y + client.Y);
  if (!shown_) {
    // The window manager may still move the client area when it frames the window:
    // what counts is the client point, so it is placed again once the window stands.
    pointerTarget_ = client;
    pointerPending_ = true;
  }
}

void TSdlWindow::CursorChanged(TCursor cursor) {
  SDL_Cursor* c = cursor == crCross ? cross_ : arrow_;
  if (c) SDL_SetCursor(c);
}

void TSdlWindow::Show() {
  // SDL 3 moves a window, once it is mapped, so that its client area stands at the window's
  // position; SDL 2 leaves the frame's corner there. Over SDL 3 the position is made the
  // client area's place in the frame to come, so that the window appears where it is
  // meant to stand instead of moving there a moment later.
  int left = 0, top = 0, right = 0, bottom = 0;
  if (sdl3_ && desktop_.MayHaveFrame && desktop_.X11 &&
      desktop_.X11->ExtentsBeforeMapping(left, top, right, bottom)) {
    const TFormSettings& s = form_.Settings();
    const int k = desktop_.PointScale;
    SDL_SetWindowPosition(window_, k * s.Left + left, k * s.Top + top);
  }
  SDL_ShowWindow(window_);
  shown_ = true;
  FitOuterSize();
  if (pointerPending_) {
    SDL_WarpMouseInWindow(window_, pointerTarget_.X, pointerTarget_.Y);
    pointerPending_ = false;
  }
  Paint();
}

// The settings give the outer size and place, frame included, at 1x; on the screen both
// are k times as large. A window manager frames the window some time after it is shown
// and then states the frame's extents on the window; with no window manager there is no
// frame and the client area keeps the whole size at once, without waiting for a frame
// that never comes. The place is taken from the X server, not from SDL_GetWindowPosition,
// which SDL 2 and SDL 3 answer differently for a framed window.
void TSdlWindow::FitOuterSize() {
  if (!desktop_.MayHaveFrame || !desktop_.X11) return;
  const TFormSettings& s = form_.Settings();
  const int k = desktop_.PointScale;
  const Uint32 start = SDL_GetTicks();
  int top = 0, left = 0, bottom = 0, right = 0;
  for (;;) {
    SDL_PumpEvents();
    if (desktop_.X11->FrameExtents(left, top, right, bottom)) break;
    if (SDL_GetTicks() - start >= FrameWaitMs) return;
    SDL_Delay(1);
  }
  desktop_.X11->PlaceFrame(k * s.Left, k * s.Top, left, top, std::max(k * s.Width - left - right, 1),
                           std::max(k * s.Height - top - bottom, 1));
}

void TSdlWindow::Run() {
  SDL_Event batch[BatchSize];
  while (!closed_) {
    if (!SDL_WaitEvent(&batch[0])) {
      Close();  // the connection to the display is gone
      break;
    }
    int n = 1;
    while (n < BatchSize && SDL_PollEvent(&batch[n])) ++n;
    // Paint requests with no handled event between them give one paint (a resize brings
    // a size change and an expose), painted before the next event the form handles.
    bool paintPending = false;
    for (int i = 0; i < n && !closed_; ++i) {
      const SDL_Event& e = batch[i];
      // A motion directly followed by another is overtaken by it: a drag shows the
      // latest position only. Presses and releases keep their places.
      if (e.type == SDL_MOUSEMOTION && FollowedByMotion(batch, i, n)) continue;
      // SDL 3 announces a restore with an expose of its own, directly after the restore,
      // and the X server's expose follows: one request of the window system, one paint.
      if (sdl3_ && i > 0 && IsRestoreExpose(batch[i - 1], e)) continue;
      if (IsPaintRequest(e)) {
        paintPending = true;
        continue;
      }
      if (paintPending && ReachesForm(e)) {
        Paint();
        paintPending = false;
      }
      Dispatch(e);
    }
    if (paintPending && !closed_) Paint();
  }
}

void TSdlWindow::Dispatch(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      form_.FormMouseMove(ShiftOf(e.motion.state), ToProgram(e.motion.x), ToProgram(e.motion.y));
      Present();
      break;
    case SDL_MOUSEBUTTONDOWN: {
      TMouseButton button;
      if (!ButtonOf(e.button.button, button)) break;
      heldButtons_ |= SDL_BUTTON(e.button.button);
      form_.FormMouseDown(button, ShiftOf(heldButtons_), ToProgram(e.button.x), ToProgram(e.button.y));
      Present();
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      TMouseButton button;
      if (ButtonOf(e.button.button, button))
        heldButtons_ &= ~static_cast<Uint32>(SDL_BUTTON(e.button.button));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (y == 0) break;
#if SDL_VERSION_ATLEAST(2, 26, 0)
      TPoint at{e.wheel.mouseX, e.wheel.mouseY};
#else
      TPoint at;
      SDL_GetMouseState(&at.X, &at.Y);
#endif
      at = {ToProgram(at.X), ToProgram(at.Y)};
      bool handled = false;
      if (y > 0)
        form_.FormMouseWheelUp(ShiftOf(heldButtons_), at, handled);
      else
        form_.FormMouseWheelDown(ShiftOf(heldButtons_), at, handled);
      Present();
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) Close();
      break;
    case SDL_QUIT:
      Close();
      break;
    default:
      break;
  }
}

void TSdlWindow::Paint() {
  form_.FillBackground();
  form_.FormPaint();
  Present();
}

int TSdlWindow::PixelScale() const {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GetWindowSizeInPixels(window_, &pw, &ph);
  const int perPoint = w > 0 ? std::max(pw / w, 1) : 1;
  return desktop_.PointScale * perPoint;
}

// The framebuffer on the client area at the window's scale, clipped to it; a client area
// larger than the scaled framebuffer is black beyond it.
void TSdlWindow::Present() {
  if (desktop_.Packed) {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    desktop_.X11->Put(form_.Framebuffer(), PixelScale(), w, h);
  } else {
    presenter_.Present(PixelScale());
  }
}

void TSdlWindow::Close() {
  if (closed_) return;
  closed_ = true;
  form_.FormClose();
}

bool Set(const char* v) { return v && *v; }

// True where a Wayland compositor's socket is there to connect to: the one libwayland
// would use (WAYLAND_SOCKET, or WAYLAND_DISPLAY, else wayland-0, in XDG_RUNTIME_DIR). Without
// XDG_RUNTIME_DIR libwayland can connect to nothing, and says so with an "error:" line.
bool WaylandReachable() {
  if (Set(std::getenv("WAYLAND_SOCKET"))) return true;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!Set(name)) name = "wayland-0";
  std::string path = name;
  if (name[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!Set(runtime)) return false;
    path = std::string(runtime) + "/" + name;
  }
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

int CannotOpen(const char* display, const char* why) {
  if (display && *display)
    std::fprintf(stderr, "orbivane: cannot open the display \"%s\": %s\n", display, why);
  else
    std::fprintf(stderr, "orbivane: cannot open the display: %s\n", why);
  return 1;
}

int CannotShow(const char* display, const std::string& why) {
  std::fprintf(stderr, "orbivane: cannot show its pictures on the display \"%s\": %s\n", Set(display) ? display : "",
               why.c_str());
  return 1;
}

}  // namespace

int RunSdlApplication(TFormFactory createForm, const TIcon& icon) {
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", DesktopId, 1);
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", DesktopId, 1);
  SDL_SetHint(SDL_HINT_APP_NAME, "Orbivane");
  // On X11 SDL would otherwise build the window surface on OpenGL: slow to start, and the
  // window is created anew, away from its place. On Wayland the window is presented by a
  // renderer of our own, which needs no window surface.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // sdl2-compat makes a Wayland window's size count buffer pixels, not points, unless told
  // otherwise (SDL 3's hint of this name): the window would be half as large at 2x. The
  // window handles its scale itself, as over SDL 2. SDL 2 knows no such hint.
  SDL_SetHintWithPriority("SDL_VIDEO_WAYLAND_SCALE_TO_DISPLAY", "0", SDL_HINT_OVERRIDE);
  // SDL_VIDEODRIVER, the variable SDL 2 reads (SDL 3 reads SDL_VIDEO_DRIVER, and through
  // sdl2-compat the hint of SDL 2's name reaches it).
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  if (!Set(requested)) requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const char* display = std::getenv("DISPLAY");
  // The drivers tried, in this order: the one asked for; else X11 where DISPLAY names a
  // server (SDL 2.26's own choice; SDL 3 would try Wayland first), then Wayland where a
  // compositor's socket is there. SDL is never left to probe a window system that is not
  // there: libwayland would print its "error:" lines on a run that works, or before ours.
  const char* drivers[2] = {nullptr, nullptr};
  int count = 0;
  if (Set(requested)) {
    drivers[count++] = requested;
  } else {
    if (Set(display)) drivers[count++] = "x11";
    if (WaylandReachable()) drivers[count++] = "wayland";
  }
  if (count == 0) return CannotOpen(display, "no window system answers");
  const char* driver = nullptr;
  std::string why = "no window system answers";
  for (int i = 0; i < count && !driver; ++i) {
    const char* name = drivers[i];
    // SDL 2.26 crashes inside SDL_Init on a compositor without a seat: ask it first, and use
    // the X server where there is one, else say why and stop.
    if (std::strcmp(name, "wayland") == 0 && ProbeWaylandSeat() == TWaylandSeat::NoSeat) {
      why = "the Wayland compositor offers no seat (no pointer, no keyboard)";
      if (!(Set(requested) && Set(display))) continue;
      name = "x11";  // asked for Wayland by name, where an X server is there too
    }
    std::string unusable;
    if (std::strcmp(name, "x11") == 0 && !ProbeX11Visual(unusable)) return CannotShow(display, unusable);
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, name, SDL_HINT_OVERRIDE);  // over SDL_VIDEODRIVER
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      why = SDL_GetError();
      continue;
    }
    driver = SDL_GetCurrentVideoDriver();
    // A driver without a screen is used only when asked for by name (SDL_VIDEODRIVER=dummy).
    if (!driver || ((std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
                    !Set(requested))) {
      driver = nullptr;
      why = "no window system answers";
      SDL_Quit();
    }
  }
  if (!driver) return CannotOpen(display, why.c_str());
  const bool wayland = std::strcmp(driver, "wayland") == 0;

  std::unique_ptr<TForm> form = createForm();
  const TFormSettings& s = form->Settings();
  // The renderer on Wayland draws through EGL: a window made for OpenGL at once is not
  // made anew when the renderer comes.
  const Uint32 gl = wayland && WaylandPath == TPresentPath::Renderer ? SDL_WINDOW_OPENGL : 0;
  SDL_Window* window =
      SDL_CreateWindow(s.Caption.c_str(), s.Left, s.Top, s.Width, s.Height,
                       SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | gl);
  if (!window) {
    std::fprintf(stderr, "orbivane: cannot create the window: %s\n", SDL_GetError());
    return 1;
  }
  TDesktop desktop;
  if (wayland) {
    desktop.MayWarp = false;  // the compositor places the window and the pointer
    desktop.Path = WaylandPath;
  }
  TX11Window x11Window;
  if (x11Window.Open(window)) {
    desktop.X11 = &x11Window;
    // SDL 3 names the instance after the program's file: both as the desktop id, as SDL 2 does.
    x11Window.SetClass(DesktopId);
    std::string unusable;
    const TX11Visual visual = x11Window.Visual(unusable);
    if (visual == TX11Visual::Unusable) return CannotShow(display, unusable);
    desktop.Packed = visual == TX11Visual::Packed;
    const TX11Desktop x11 = x11Window.Desktop();
    desktop.PointScale = x11.Scale;
    desktop.MayHaveFrame = x11.WindowManager;
    if (x11.Scale > 1) {
      SDL_SetWindowSize(window, x11.Scale * s.Width, x11.Scale * s.Height);
      SDL_SetWindowPosition(window, x11.Scale * s.Left, x11.Scale * s.Top);
    }
  }
  if (icon.Pixels) {
    if (SDL_Surface* i =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(icon.Pixels), icon.Width,
                                               icon.Height, 32, icon.Width * 4, SDL_PIXELFORMAT_RGB888)) {
      SDL_SetWindowIcon(window, i);
      SDL_FreeSurface(i);
    }
  }

  {
    TSdlWindow host(*form, window, desktop);
    if (!host.Ready()) {
      std::fprintf(stderr, "orbivane: cannot draw in the window: %s\n", SDL_GetError());
      return 1;
    }
    form->FormCreate();  // the window stands hidden at its place
    host.Show();
    host.Run();
  }
  SDL_DestroyWindow(window);
  form.reset();
  // SDL_Quit can fail on its way out under some window managers (BadWindow from
  // X_SendEvent) and end the process with status 1; everything is freed, so end here.
  std::fflush(nullptr);
  std::_Exit(0);
}
