// The program's own X11 requests about SDL's window (x11_desktop.h).
#include "platform/sdl2/x11_desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sdl2/desktop_scale.h"
#include "platform/sdl2/pixel_pack.h"

#if defined(SDL_VIDEO_DRIVER_X11)

#include <X11/Xutil.h>

namespace {

// The Xlib functions used, looked up in the library SDL has already loaded.
struct TXlib {
  void* Library = nullptr;
  char* (*ResourceManagerString)(Display*) = nullptr;
  Atom (*InternAtom)(Display*, const char*, Bool) = nullptr;
  int (*GetWindowProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                           unsigned long*, unsigned char**) = nullptr;
  int (*Free)(void*) = nullptr;
  Window (*RootOf)(Display*) = nullptr;
  int (*Sync)(Display*, Bool) = nullptr;
  int (*Flush)(Display*) = nullptr;
  XErrorHandler (*SetErrorHandler)(XErrorHandler) = nullptr;
  Status (*GetWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
  Bool (*TranslateCoordinates)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
  int (*MoveResizeWindow)(Display*, Window, int, int, unsigned, unsigned) = nullptr;
  Status (*GetWMNormalHints)(Display*, Window, XSizeHints*, long*) = nullptr;
  int (*SetClassHint)(Display*, Window, XClassHint*) = nullptr;
  XImage* (*CreateImage)(Display*, Visual*, unsigned, int, int, char*, unsigned, unsigned, int, int) = nullptr;
  int (*PutImage)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned) = nullptr;
  GC (*CreateGC)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
  int (*FreeGC)(Display*, GC) = nullptr;
  Status (*SendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;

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
        Load(RootOf, "XDefaultRootWindow") && Load(Sync, "XSync") && Load(Flush, "XFlush") &&
        Load(SetErrorHandler, "XSetErrorHandler") && Load(GetWindowAttributes, "XGetWindowAttributes") &&
        Load(TranslateCoordinates, "XTranslateCoordinates") && Load(MoveResizeWindow, "XMoveResizeWindow") &&
        Load(GetWMNormalHints, "XGetWMNormalHints") && Load(SetClassHint, "XSetClassHint") &&
        Load(CreateImage, "XCreateImage") && Load(PutImage, "XPutImage") && Load(CreateGC, "XCreateGC") &&
        Load(FreeGC, "XFreeGC") && Load(SendEvent, "XSendEvent"))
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

// How long a window manager gets to carry out a request to place and size the window.
constexpr Uint32 PlaceWaitMs = 200;

// Up to `count` 32-bit items of window w's property of the given type; the number read.
int Property32(TXlib& x, Display* d, Window w, Atom property, Atom type, long* out, int count) {
  Atom actual = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  int got = 0;
  if (x.GetWindowProperty(d, w, property, 0, count, False, type, &actual, &format, &n, &after, &data) == Success &&
      actual == type && format == 32 && data) {
    got = static_cast<int>(std::min<unsigned long>(n, static_cast<unsigned long>(count)));
    for (int i = 0; i < got; ++i) out[i] = reinterpret_cast<long*>(data)[i];
  }
  if (data) x.Free(data);
  return got;
}

// EWMH: the root window's _NET_SUPPORTING_WM_CHECK names a window of the running window
// manager whose own property names itself; a property left behind by a window manager that
// has gone names a window that is gone or says otherwise.
bool WindowManagerRuns(TXlib& x, Display* d) {
  const Atom check = x.InternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  long child = 0;
  if (Property32(x, d, x.RootOf(d), check, XA_WINDOW, &child, 1) != 1 || child == 0) return false;
  // A stale window id gives BadWindow, which SDL's handler would make fatal.
  x.Sync(d, False);
  XErrorHandler previous = x.SetErrorHandler(IgnoreXError);
  long self = 0;
  const bool alive = Property32(x, d, static_cast<Window>(child), check, XA_WINDOW, &self, 1) == 1 && self == child;
  x.Sync(d, False);
  x.SetErrorHandler(previous);
  return alive;
}

const char* ClassName(int c) {
  switch (c) {
    case StaticGray: return "StaticGray";
    case GrayScale: return "GrayScale";
    case StaticColor: return "StaticColor";
    case PseudoColor: return "PseudoColor";
    case TrueColor: return "TrueColor";
    case DirectColor: return "DirectColor";
    default: return "of an unknown class";
  }
}

// How a visual of this class, depth, pixel size and masks is shown (x11_desktop.h).
TX11Visual Classify(int visualClass, int depth, int bpp, unsigned long red, unsigned long green,
                    unsigned long blue, TPixelPacker& packer, std::string& why) {
  // A DirectColor visual's default colormap is the identity (Xvfb's default visual at depth
  // 24 is one), and SDL treats it as TrueColor too.
  if (visualClass != TrueColor && visualClass != DirectColor) {
    why = std::string("its visual is ") + ClassName(visualClass) + " of depth " + std::to_string(depth) +
          "; a TrueColor visual is needed";
    return TX11Visual::Unusable;
  }
  if (bpp == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF) return TX11Visual::Direct;
  const auto mask = [](unsigned long m) { return static_cast<std::uint32_t>(m); };
  if ((bpp != 16 && bpp != 24 && bpp != 32) || !packer.Init(mask(red), mask(green), mask(blue))) {
    why = "its TrueColor visual of depth " + std::to_string(depth) + " has " + std::to_string(bpp) +
          "-bit pixels; 16, 24 or 32-bit ones are needed";
    return TX11Visual::Unusable;
  }
  return TX11Visual::Packed;
}

// The bits a pixel of this depth takes in an image, as Xlib lays it out.
int BitsPerPixel(TXlib& x, Display* d, ::Visual* visual, int depth) {
  int bpp = 0;
  if (XImage* probe = x.CreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, 1, 1, 32, 0)) {
    bpp = probe->bits_per_pixel;
    probe->f.destroy_image(probe);
  }
  return bpp;
}

}  // namespace

bool ProbeX11Visual(std::string& why) {
  TXlib x;
  if (!x.Open()) return true;
  auto open = reinterpret_cast<Display* (*)(const char*)>(SDL_LoadFunction(x.Library, "XOpenDisplay"));
  auto close = reinterpret_cast<int (*)(Display*)>(SDL_LoadFunction(x.Library, "XCloseDisplay"));
  if (!open || !close) return true;
  Display* d = open(nullptr);
  if (!d) return true;  // SDL says that no display answers
  XWindowAttributes root{};
  bool usable = true;
  if (x.GetWindowAttributes(d, x.RootOf(d), &root)) {
    TPixelPacker packer;
    const ::Visual* v = root.visual;
    usable = Classify(v->c_class, root.depth, BitsPerPixel(x, d, root.visual, root.depth), v->red_mask,
                      v->green_mask, v->blue_mask, packer, why) != TX11Visual::Unusable;
  }
  close(d);
  return usable;
}

struct TX11Window::TState {
  TXlib X;
  Display* D = nullptr;
  Window W = 0;
  XWindowAttributes Attributes{};
  int BitsPerPixel = 0;
  TPixelPacker Packer;
  GC Gc = nullptr;
  XImage* Image = nullptr;  // over Data, of the client area's size
  std::vector<std::uint32_t> Data;

  void DropImage() {
    if (!Image) return;
    Image->data = nullptr;  // ours, not Xlib's to free
    Image->f.destroy_image(Image);
    Image = nullptr;
  }
};

TX11Window::TX11Window() = default;

TX11Window::~TX11Window() {
  if (!s_) return;
  s_->DropImage();
  if (s_->Gc) s_->X.FreeGC(s_->D, s_->Gc);
}

bool TX11Window::Open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  auto s = std::make_unique<TState>();
  if (!s->X.Open()) return false;
  s->D = info.info.x11.display;
  s->W = info.info.x11.window;
  if (!s->X.GetWindowAttributes(s->D, s->W, &s->Attributes)) return false;
  s->BitsPerPixel = BitsPerPixel(s->X, s->D, s->Attributes.visual, s->Attributes.depth);
  s_ = std::move(s);
  return true;
}

TX11Desktop TX11Window::Desktop() {
  TX11Desktop desktop;
  desktop.WindowManager = WindowManagerRuns(s_->X, s_->D);
  // The resource database as the server held it when SDL connected.
  desktop.Scale = ScaleFromXResources(s_->X.ResourceManagerString(s_->D));
  return desktop;
}

TX11Visual TX11Window::Visual(std::string& why) {
  const ::Visual* v = s_->Attributes.visual;
  return Classify(v->c_class, s_->Attributes.depth, s_->BitsPerPixel, v->red_mask, v->green_mask, v->blue_mask,
                  s_->Packer, why);
}

void TX11Window::SetClass(const char* name) {
  XClassHint hint{const_cast<char*>(name), const_cast<char*>(name)};
  s_->X.SetClassHint(s_->D, s_->W, &hint);
  s_->X.Flush(s_->D);
}

bool TX11Window::ExtentsBeforeMapping(int& left, int& top, int& right, int& bottom) {
  TState& s = *s_;
  const Atom extents = s.X.InternAtom(s.D, "_NET_FRAME_EXTENTS", False);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = s.W;
  e.xclient.message_type = s.X.InternAtom(s.D, "_NET_REQUEST_FRAME_EXTENTS", False);
  e.xclient.format = 32;
  s.X.SendEvent(s.D, s.X.RootOf(s.D), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  s.X.Flush(s.D);
  long got[4] = {};
  const Uint32 start = SDL_GetTicks();
  while (Property32(s.X, s.D, s.W, extents, XA_CARDINAL, got, 4) != 4) {
    if (SDL_GetTicks() - start >= PlaceWaitMs) return false;
    SDL_Delay(1);
  }
  left = static_cast<int>(got[0]);
  right = static_cast<int>(got[1]);
  top = static_cast<int>(got[2]);
  bottom = static_cast<int>(got[3]);
  return true;
}

bool TX11Window::FrameExtents(int& left, int& top, int& right, int& bottom) {
  XWindowAttributes a{};
  if (!s_->X.GetWindowAttributes(s_->D, s_->W, &a) || a.map_state != IsViewable) return false;
  long e[4] = {};
  const Atom extents = s_->X.InternAtom(s_->D, "_NET_FRAME_EXTENTS", False);
  if (Property32(s_->X, s_->D, s_->W, extents, XA_CARDINAL, e, 4) != 4) return false;
  left = static_cast<int>(e[0]);
  right = static_cast<int>(e[1]);
  top = static_cast<int>(e[2]);
  bottom = static_cast<int>(e[3]);
  return true;
}

bool TX11Window::Stands(int x, int y, int w, int h) {
  int cx = 0, cy = 0;
  Window child = 0;
  XWindowAttributes a{};
  return s_->X.GetWindowAttributes(s_->D, s_->W, &a) &&
         s_->X.TranslateCoordinates(s_->D, s_->W, s_->X.RootOf(s_->D), 0, 0, &cx, &cy, &child) && cx == x &&
         cy == y && a.width == w && a.height == h;
}

void TX11Window::PlaceFrame(int x, int y, int left, int top, int w, int h) {
  if (Stands(x + left, y + top, w, h)) return;
  // A window manager places a moved window by its gravity: NorthWest (the default) puts the
  // frame's corner at the requested point, Static the client area's. Place and size go in
  // one request: openbox takes a move alone to the client area's own place on the screen
  // for a confused program's and ignores it, and there SDL 3 has put the client area.
  XSizeHints hints{};
  long supplied = 0;
  const bool isStatic = s_->X.GetWMNormalHints(s_->D, s_->W, &hints, &supplied) && (hints.flags & PWinGravity) &&
                        hints.win_gravity == StaticGravity;
  const int rx = isStatic ? x + left : x, ry = isStatic ? y + top : y;
  s_->X.MoveResizeWindow(s_->D, s_->W, rx, ry, static_cast<unsigned>(w), static_cast<unsigned>(h));
  s_->X.Flush(s_->D);
  // The window manager carries the request out in its own time: until it has, the client
  // area's change of size would reach the program after whatever comes next (the pointer
  // placed on the client area, whose read-out the repaint for the new size would wipe).
  const Uint32 start = SDL_GetTicks();
  while (!Stands(x + left, y + top, w, h) && SDL_GetTicks() - start < PlaceWaitMs) SDL_Delay(1);
}

void TX11Window::Put(const TSurface& fb, int k, int w, int h) {
  TState& s = *s_;
  if (w <= 0 || h <= 0) return;
  if (!s.Image || s.Image->width != w || s.Image->height != h) {
    s.DropImage();
    s.Image = s.X.CreateImage(s.D, s.Attributes.visual, static_cast<unsigned>(s.Attributes.depth), ZPixmap, 0,
                              nullptr, static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!s.Image) return;
    s.Data.assign(static_cast<std::size_t>(s.Image->bytes_per_line) * static_cast<std::size_t>(h) / 4 + 1, 0);
    s.Image->data = reinterpret_cast<char*>(s.Data.data());
    // Pixels are written in this machine's byte order; Xlib swaps them for a server of the other.
    s.Image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    if (!s.Gc) s.Gc = s.X.CreateGC(s.D, s.W, 0, nullptr);
  }
  auto* base = reinterpret_cast<std::uint8_t*>(s.Data.data());
  const int bpp = s.Image->bits_per_pixel;
  const std::uint32_t black = s.Packer.Pack(0);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = base + static_cast<std::ptrdiff_t>(y) * s.Image->bytes_per_line;
    const int sy = y / k;
    const std::uint32_t* from = sy < fb.Height ? fb.Pixels + static_cast<std::ptrdiff_t>(sy) * fb.Width : nullptr;
    for (int x = 0; x < w; ++x) {
      const int sx = x / k;
      const std::uint32_t p = from && sx < fb.Width ? s.Packer.Pack(from[sx]) : black;
      if (bpp == 32) {
        std::memcpy(row + 4 * x, &p, 4);
      } else if (bpp == 16) {
        const auto q = static_cast<std::uint16_t>(p);
        std::memcpy(row + 2 * x, &q, 2);
      } else {
        // 24-bit pixels: three bytes in the image's byte order, which is ours.
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                   static_cast<std::uint8_t>(p >> 16), 0};
        if (std::endian::native == std::endian::little)
          std::memcpy(row + 3 * x, b, 3);
        else
          for (int i = 0; i < 3; ++i) row[3 * x + i] = b[2 - i];
      }
    }
  }
  s.X.PutImage(s.D, s.W, s.Gc, s.Image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  s.X.Flush(s.D);
}

#else

bool ProbeX11Visual(std::string&) { return true; }
struct TX11Window::TState {};
TX11Window::TX11Window() = default;
TX11Window::~TX11Window() = default;
bool TX11Window::Open(SDL_Window*) { return false; }
TX11Desktop TX11Window::Desktop() { return {}; }
TX11Visual TX11Window::Visual(std::string&) { return TX11Visual::Direct; }
void TX11Window::SetClass(const char*) {}
bool TX11Window::FrameExtents(int&, int&, int&, int&) { return false; }
bool TX11Window::ExtentsBeforeMapping(int&, int&, int&, int&) { return false; }
void TX11Window::PlaceFrame(int, int, int, int, int, int) {}
bool TX11Window::Stands(int, int, int, int) { return false; }
void TX11Window::Put(const TSurface&, int, int, int) {}

#endif
