#include "platform/headless/headless.h"

#include "platform/headless/png_writer.h"

#if ORBIVANE_HAVE_LIBPNG
#include <png.h>
#endif

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {
TShiftFlag FlagOf(TMouseButton b) { return b == mbLeft ? ssLeft : b == mbRight ? ssRight : ssMiddle; }
}  // namespace

THeadlessWindow::THeadlessWindow(TForm& form) : form_(form) { form_.AttachHost(this); }

THeadlessWindow::~THeadlessWindow() { form_.AttachHost(nullptr); }

void THeadlessWindow::Start() {
  form_.FormCreate();
  Paint();
}

void THeadlessWindow::Move(int x, int y, TShiftState held) {
  if (closed_) return;
  pointer_ = {x, y};
  held_ = held;
  form_.FormMouseMove(held, x, y);
}

void THeadlessWindow::Down(int x, int y, TMouseButton button) {
  if (closed_) return;
  pointer_ = {x, y};
  const TShiftState before = held_;
  held_ = held_ | FlagOf(button);
  form_.FormMouseDown(button, before, x, y);
}

void THeadlessWindow::Up(int x, int y, TMouseButton button) {
  if (closed_) return;
  pointer_ = {x, y};
  held_.Bits = static_cast<std::uint8_t>(held_.Bits & ~FlagOf(button));
}

void THeadlessWindow::Wheel(int x, int y, bool up) {
  if (closed_) return;
  pointer_ = {x, y};
  bool handled = false;
  if (up)
    form_.FormMouseWheelUp(held_, {x, y}, handled);
  else
    form_.FormMouseWheelDown(held_, {x, y}, handled);
}

void THeadlessWindow::Paint() {
  if (closed_) return;
  form_.FillBackground();
  form_.FormPaint();
}

void THeadlessWindow::Close() {
  if (closed_) return;
  form_.FormClose();
  closed_ = true;
}

TPoint THeadlessWindow::ClientToScreen(TPoint client) {
  return {client.X + form_.Settings().Left, client.Y + form_.Settings().Top};
}

void THeadlessWindow::SetCursorPos(int screenX, int screenY) {
  pointer_ = {screenX - form_.Settings().Left, screenY - form_.Settings().Top};
}

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

#if ORBIVANE_HAVE_LIBPNG
namespace {

// libpng reports its errors by longjmp, so nothing here has a destructor to skip.
bool WriteLibpng(std::FILE* f, int width, int height, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace
#endif

bool WriteImage(const TSurface& s, const std::string& path, std::string& error) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(s.Width) * static_cast<std::size_t>(s.Height) * 3);
  for (int i = 0; i < s.Width * s.Height; ++i) {
    const std::uint32_t p = s.Pixels[i];
    rgb[3 * i] = static_cast<unsigned char>(p >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(p >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(p);
  }
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (EndsWith(path, ".png")) {
#if ORBIVANE_HAVE_LIBPNG
    std::vector<png_bytep> rows(static_cast<std::size_t>(s.Height));
    for (int y = 0; y < s.Height; ++y) rows[static_cast<std::size_t>(y)] = rgb.data() + 3 * y * s.Width;
    if (!WriteLibpng(f.get(), s.Width, s.Height, rows.data())) {
      error = "cannot write " + path;
      return false;
    }
#else
    if (!WriteStoredPng(f.get(), s.Width, s.Height, rgb.data())) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
#endif
  } else {
    std::fprintf(f.get(), "P6\n%d %d\n255\n", s.Width, s.Height);
    std::fwrite(rgb.data(), 1, rgb.size(), f.get());
  }
  if (std::fflush(f.get()) != 0 || std::ferror(f.get())) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
