// orbivane-x11probe: the few X11 requests the window tests need and no command-line tool
// makes. Talks to $DISPLAY.
//   cursor             the pointer's current cursor: "cursor WxH hot X,Y name NAME image HASH",
//                      NAME being the cursor's name in the theme, or "-" if it has none
//   close WINDOW       asks WINDOW to close (WM_PROTOCOLS / WM_DELETE_WINDOW), as a close box does
//   grab X Y W H FILE  writes that rectangle of the screen to FILE as raw 8-bit RGB, as
//                      xwd -root and convert -crop would, in one quick request (channels
//                      of other widths scaled to 8 bits and rounded)
//   quantize FILE OUT  writes the raw 8-bit RGB picture FILE to OUT as the screen's format
//                      shows it in the nearest colours, read back as grab reads it (the
//                      same picture at 8 bits a channel, and at 10 bits)
//   cover X Y W H      maps a white override-redirect window over that screen rectangle, waits
//                      until it is shown, then destroys it, so the windows under it are exposed
//   moves N PX PY X Y W H FILE [SX SY SW SH]
//                      moves the pointer N times in one go (XWarpPointer: real motion events,
//                      with whatever buttons are held), the last time to the screen point
//                      (PX, PY), the N - 1 before it over a zig-zag of distinct points up to 16
//                      pixels above and to the left of it; then reads the screen until the
//                      rectangle X Y W H equals FILE (raw 8-bit RGB, as grab writes it) and
//                      prints "shown after MS ms", counted from the moment the last move is
//                      sent (the ones before it have reached the server by then). With
//                      SX SY SW SH (relative to X, Y) only that part is watched, and the whole
//                      rectangle is checked once it matches: watching little keeps the server
//                      free and reads the time finely. Status 1 when the picture is not shown
//                      within 10 s. With FILE "-" the moves are sent and nothing is awaited.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

int ShowCursor(Display* d) {
  int eventBase = 0, errorBase = 0;
  if (!XFixesQueryExtension(d, &eventBase, &errorBase)) {
    std::fprintf(stderr, "x11probe: no XFIXES extension\n");
    return 1;
  }
  XFixesCursorImage* c = XFixesGetCursorImage(d);
  if (!c) {
    std::fprintf(stderr, "x11probe: no cursor image\n");
    return 1;
  }
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the ARGB pixels
  for (int i = 0; i < c->width * c->height; ++i)
    hash = (hash ^ static_cast<std::uint64_t>(c->pixels[i] & 0xFFFFFFFFu)) * 1099511628211ull;
  std::printf("cursor %dx%d hot %d,%d name %s image %016llx\n", c->width, c->height, c->xhot, c->yhot,
              c->name && *c->name ? c->name : "-", static_cast<unsigned long long>(hash));
  XFree(c);
  return 0;
}

int RequestClose(Display* d, Window w) {
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  if (!XSendEvent(d, w, False, NoEventMask, &e)) return 1;
  XSync(d, False);
  return 0;
}

int CoverRectangle(Display* d, int x, int y, unsigned w, unsigned h) {
  XSetWindowAttributes a;
  a.override_redirect = True;
  a.background_pixel = WhitePixel(d, DefaultScreen(d));
  a.event_mask = ExposureMask | StructureNotifyMask;
  const Window cover = XCreateWindow(d, DefaultRootWindow(d), x, y, w, h, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
  XMapRaised(d, cover);
  for (XEvent e;;) {
    XNextEvent(d, &e);
    if (e.type == Expose && e.xexpose.window == cover) break;
  }
  XSync(d, False);
  XDestroyWindow(d, cover);
  XSync(d, False);
  return 0;
}

int Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  const unsigned long v = (pixel >> shift) & mask;
  // Scaled to 8 bits and rounded: exact for 8-bit channels; a 10-bit channel's nearest value
  // to an 8-bit one reads back as that value.
  return static_cast<int>((2 * v * 255 + mask) / (2 * mask));
}

// The 8-bit value that the nearest value of a channel of this mask to v reads back as: what a
// program drawing the nearest colours shows of v on this screen.
int Nearest(int v, unsigned long mask) {
  if (mask == 0) return 0;
  while (!(mask & 1)) mask >>= 1;
  const unsigned long q = (2 * static_cast<unsigned long>(v) * mask + 255) / 510;
  return Channel(q, mask);
}

// Writes FILE (raw 8-bit RGB) to OUT as the root visual's format shows it by the nearest colours.
int Quantize(Display* d, const char* in, const char* out) {
  const Visual* visual = DefaultVisual(d, DefaultScreen(d));
  std::FILE* f = std::fopen(in, "rb");
  std::FILE* g = f ? std::fopen(out, "wb") : nullptr;
  if (!f || !g) {
    if (f) std::fclose(f);
    std::fprintf(stderr, "x11probe: cannot read %s or write %s\n", in, out);
    return 1;
  }
  const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
  for (int c, i = 0; (c = std::fgetc(f)) != EOF; i = (i + 1) % 3) std::fputc(Nearest(c, masks[i]), g);
  std::fclose(f);
  return std::fclose(g) == 0 ? 0 : 1;
}

int Grab(Display* d, int x, int y, unsigned w, unsigned h, const char* path) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "x11probe: cannot read the screen\n");
    return 1;
  }
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    XDestroyImage(image);
    std::fprintf(stderr, "x11probe: cannot write %s\n", path);
    return 1;
  }
  for (unsigned row = 0; row < h; ++row)
    for (unsigned col = 0; col < w; ++col) {
      const unsigned long p = XGetPixel(image, static_cast<int>(col), static_cast<int>(row));
      std::fputc(Channel(p, image->red_mask), f);
      std::fputc(Channel(p, image->green_mask), f);
      std::fputc(Channel(p, image->blue_mask), f);
    }
  XDestroyImage(image);
  return std::fclose(f) == 0 ? 0 : 1;
}

struct TRect {
  int X, Y;
  unsigned W, H;
};

// True when the screen rectangle r equals the part of `rgb` (a picture of `width` pixels a
// row) whose top-left corner is at (ox, oy) in it.
bool ScreenShows(Display* d, TRect r, const std::vector<unsigned char>& rgb, unsigned width, unsigned ox,
                 unsigned oy) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), r.X, r.Y, r.W, r.H, AllPlanes, ZPixmap);
  if (!image) return false;
  bool same = true;
  for (unsigned row = 0; row < r.H && same; ++row) {
    const unsigned char* want = rgb.data() + (static_cast<std::size_t>(oy + row) * width + ox) * 3;
    for (unsigned col = 0; col < r.W; ++col, want += 3) {
      const unsigned long p = XGetPixel(image, static_cast<int>(col), static_cast<int>(row));
      if (Channel(p, image->red_mask) != want[0] || Channel(p, image->green_mask) != want[1] ||
          Channel(p, image->blue_mask) != want[2]) {
        same = false;
        break;
      }
    }
  }
  XDestroyImage(image);
  return same;
}

int MovesAndWait(Display* d, int n, int px, int py, TRect whole, const char* path, TRect watch) {
  const bool await = std::strcmp(path, "-") != 0;
  std::vector<unsigned char> rgb(await ? static_cast<std::size_t>(whole.W) * whole.H * 3 : 0);
  if (await) {
    std::FILE* f = std::fopen(path, "rb");
    const bool read = f && std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size() && std::fgetc(f) == EOF;
    if (f) std::fclose(f);
    if (!read) {
      std::fprintf(stderr, "x11probe: %s is not a %ux%u RGB picture\n", path, whole.W, whole.H);
      return 2;
    }
  }
  const Window root = DefaultRootWindow(d);
  // Consecutive points differ, so that every warp is a move; none is (PX, PY) itself.
  for (int i = 0; i + 1 < n; ++i)
    XWarpPointer(d, None, root, 0, 0, 0, 0, px - 1 - i % 16, py - 1 - (i / 16) % 16);
  XSync(d, False);
  // The clock starts before the last move leaves: waking from a reply can take a while
  // on a busy machine, and the window starts drawing as soon as the server has the move.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point sent = Clock::now();
  XWarpPointer(d, None, root, 0, 0, 0, 0, px, py);
  XSync(d, False);
  if (!await) return 0;
  const TRect part{whole.X + watch.X, whole.Y + watch.Y, watch.W, watch.H};
  while (Clock::now() - sent < std::chrono::seconds(10)) {
    if (ScreenShows(d, part, rgb, whole.W, static_cast<unsigned>(watch.X), static_cast<unsigned>(watch.Y))) {
      const Clock::time_point shown = Clock::now();
      if (ScreenShows(d, whole, rgb, whole.W, 0, 0)) {
        std::printf("shown after %.2f ms\n", std::chrono::duration<double, std::milli>(shown - sent).count());
        return 0;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::fprintf(stderr, "x11probe: the picture of %s was not shown within 10 s\n", path);
  return 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: orbivane-x11probe cursor | close WINDOW | grab X Y W H FILE | quantize FILE OUT |\n"
               "       cover X Y W H |\n"
               "       moves N PX PY X Y W H FILE [SX SY SW SH]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "x11probe: cannot open the display\n");
    return 1;
  }
  int rc = 2;
  if (std::strcmp(argv[1], "cursor") == 0 && argc == 2)
    rc = ShowCursor(d);
  else if (std::strcmp(argv[1], "close") == 0 && argc == 3)
    rc = RequestClose(d, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)));
  else if (std::strcmp(argv[1], "cover") == 0 && argc == 6)
    rc = CoverRectangle(d, std::atoi(argv[2]), std::atoi(argv[3]), static_cast<unsigned>(std::atoi(argv[4])),
                        static_cast<unsigned>(std::atoi(argv[5])));
  else if (std::strcmp(argv[1], "quantize") == 0 && argc == 4)
    rc = Quantize(d, argv[2], argv[3]);
  else if (std::strcmp(argv[1], "grab") == 0 && argc == 7)
    rc = Grab(d, std::atoi(argv[2]), std::atoi(argv[3]), static_cast<unsigned>(std::atoi(argv[4])),
              static_cast<unsigned>(std::atoi(argv[5])), argv[6]);
  else if (std::strcmp(argv[1], "moves") == 0 && (argc == 10 || argc == 14) && std::atoi(argv[2]) >= 1) {
    const TRect whole{std::atoi(argv[5]), std::atoi(argv[6]), static_cast<unsigned>(std::atoi(argv[7])),
                      static_cast<unsigned>(std::atoi(argv[8]))};
    TRect watch{0, 0, whole.W, whole.H};
    if (argc == 14)
      watch = {std::atoi(argv[10]), std::atoi(argv[11]), static_cast<unsigned>(std::atoi(argv[12])),
               static_cast<unsigned>(std::atoi(argv[13]))};
    if (watch.X < 0 || watch.Y < 0 || static_cast<unsigned>(watch.X) + watch.W > whole.W ||
        static_cast<unsigned>(watch.Y) + watch.H > whole.H)
      rc = Usage();
    else
      rc = MovesAndWait(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), whole, argv[9], watch);
  } else
    rc = Usage();
  XCloseDisplay(d);
  return rc;
}
