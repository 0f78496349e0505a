// orbivane-x11probe: the few X11 requests the window tests need and no command-line tool
// makes. Talks to $DISPLAY.
//   cursor             the pointer's current cursor: "cursor WxH hot X,Y name NAME image HASH",
//                      NAME being the cursor's name in the theme, or "-" if it has none
//   close WINDOW       asks WINDOW to close (WM_PROTOCOLS / WM_DELETE_WINDOW), as a close box does
//   grab X Y W H FILE  writes that rectangle of the screen to FILE as raw 8-bit RGB, as
//                      xwd -root and convert -crop would, in one quick request
//   cover X Y W H      maps a white override-redirect window over that screen rectangle, waits
//                      until it is shown, then destroys it, so the windows under it are exposed
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  return static_cast<int>(v * 255 / mask);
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

int Usage() {
  std::fprintf(stderr,
               "usage: orbivane-x11probe cursor | close WINDOW | grab X Y W H FILE | cover X Y W H\n");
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
  else if (std::strcmp(argv[1], "grab") == 0 && argc == 7)
    rc = Grab(d, std::atoi(argv[2]), std::atoi(argv[3]), static_cast<unsigned>(std::atoi(argv[4])),
              static_cast<unsigned>(std::atoi(argv[5])), argv[6]);
  else
    rc = Usage();
  XCloseDisplay(d);
  return rc;
}
