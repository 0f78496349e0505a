#include "platform/win32/win32_window.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The client area is the form's framebuffer, 0x00RRGGBB per pixel: in memory exactly a
// top-down 32-bit BI_RGB device-independent bitmap, so GDI shows it without conversion.
// Every handler draws into it; the window shows it after the handler returns.
//
// Paint follows the window system: the class brush (black) fills the area to be painted
// before FormPaint, and what FormPaint draws outside that area does not reach the screen.
// The framebuffer is kept equal to the screen: a paint fills the update region black,
// runs FormPaint, and then puts back the previous pixels outside the region.
//
// Pointer moves need no coalescing of our own: Windows does not queue WM_MOUSEMOVE but
// makes one from the latest position whenever the queue is read, so a move that arrives
// during a long picture is delivered once, at its last position.

namespace {

constexpr wchar_t kClassName[] = L"TOrbivaneForm";
constexpr int kMaxUpdateRects = 64;  // more complex regions are painted as their bounding box

TShiftState ShiftOf(WPARAM keys) {
  TShiftState s{};
  if (keys & MK_SHIFT) s = s | ssShift;
  if (keys & MK_CONTROL) s = s | ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s = s | ssAlt;
  if (keys & MK_LBUTTON) s = s | ssLeft;
  if (keys & MK_RBUTTON) s = s | ssRight;
  if (keys & MK_MBUTTON) s = s | ssMiddle;
  return s;
}

std::wstring Widen(const std::string& s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

HICON MakeIcon(const TIcon& icon) {
  if (!icon.Pixels || icon.Width <= 0 || icon.Height <= 0) return nullptr;
  BITMAPV5HEADER h{};
  h.bV5Size = sizeof h;
  h.bV5Width = icon.Width;
  h.bV5Height = -icon.Height;
  h.bV5Planes = 1;
  h.bV5BitCount = 32;
  h.bV5Compression = BI_BITFIELDS;
  h.bV5RedMask = 0x00FF0000;
  h.bV5GreenMask = 0x0000FF00;
  h.bV5BlueMask = 0x000000FF;
  h.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour =
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (!colour) return nullptr;
  auto* px = static_cast<std::uint32_t*>(bits);
  const int n = icon.Width * icon.Height;
  for (int i = 0; i < n; ++i) px[i] = icon.Pixels[i] | 0xFF000000u;  // opaque
  // The AND mask all zeros: every pixel opaque. Its rows are padded to 16 bits.
  const std::vector<unsigned char> zeros(static_cast<std::size_t>((icon.Width + 15) / 16 * 2 * icon.Height),
                                         0);
  HBITMAP mask = CreateBitmap(icon.Width, icon.Height, 1, 1, zeros.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = colour;
  HICON result = CreateIconIndirect(&info);
  DeleteObject(mask);
  DeleteObject(colour);
  return result;
}

class TWin32Window final : public TWindowHost {
 public:
  explicit TWin32Window(TForm& form) : form_(form) {
    const TSurface& fb = form_.Framebuffer();
    info_.bmiHeader.biSize = sizeof info_.bmiHeader;
    info_.bmiHeader.biWidth = fb.Width;
    info_.bmiHeader.biHeight = -fb.Height;  // top-down rows
    info_.bmiHeader.biPlanes = 1;
    info_.bmiHeader.biBitCount = 32;
    info_.bmiHeader.biCompression = BI_RGB;
    saved_ = std::make_unique<std::uint32_t[]>(PixelCount());
    cursors_[crDefault] = LoadCursor(nullptr, IDC_ARROW);
    cursors_[crCross] = LoadCursor(nullptr, IDC_CROSS);
    form_.AttachHost(this);
  }
  ~TWin32Window() override { form_.AttachHost(nullptr); }
  TWin32Window(const TWin32Window&) = delete;
  TWin32Window& operator=(const TWin32Window&) = delete;

  bool Create(HINSTANCE instance) {
    const TFormSettings& s = form_.Settings();
    hwnd_ = CreateWindowExW(0, kClassName, Widen(s.Caption).c_str(), WS_OVERLAPPEDWINDOW, s.Left, s.Top,
                            s.Width, s.Height, nullptr, nullptr, instance, this);
    return hwnd_ != nullptr;
  }

  // The creation handler with the window in place but hidden, then the window is shown
  // and its first paint follows.
  void Start() {
    form_.FormCreate();
    started_ = true;
    ShowWindow(hwnd_, SW_SHOWDEFAULT);
    UpdateWindow(hwnd_);
  }

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<TWin32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && self->started_) {
      LRESULT result = 0;
      if (self->Handle(msg, wp, lp, result)) return result;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  TPoint ClientToScreen(TPoint client) override {
    POINT p{client.X, client.Y};
    ::ClientToScreen(hwnd_, &p);
    return {p.x, p.y};
  }
  void SetCursorPos(int screenX, int screenY) override { ::SetCursorPos(screenX, screenY); }
  void CursorChanged(TCursor cursor) override {
    // Shown at once while the pointer is over the client area (or captured by a drag),
    // as WM_SETCURSOR would show it.
    POINT p;
    RECT r;
    if (GetCapture() == hwnd_ || (GetCursorPos(&p) && WindowFromPoint(p) == hwnd_ &&
                                  ScreenToClient(hwnd_, &p) && GetClientRect(hwnd_, &r) && PtInRect(&r, p)))
      ::SetCursor(cursors_[cursor]);
  }

 private:
  std::size_t PixelCount() const {
    const TSurface& fb = form_.Framebuffer();
    return static_cast<std::size_t>(fb.Width) * static_cast<std::size_t>(fb.Height);
  }

  void Blit(HDC dc) {
    const TSurface& fb = form_.Framebuffer();
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(fb.Width), static_cast<DWORD>(fb.Height), 0, 0, 0,
                      static_cast<UINT>(fb.Height), fb.Pixels, &info_, DIB_RGB_COLORS);
  }

  void Present() {
    if (HDC dc = GetDC(hwnd_)) {
      Blit(dc);
      ReleaseDC(hwnd_, dc);
    }
  }

  // The rectangles of the update region, clipped to the framebuffer.
  int UpdateRects(HRGN region, RECT (&rects)[kMaxUpdateRects]) {
    alignas(RGNDATA) static unsigned char buffer[sizeof(RGNDATAHEADER) + sizeof(RECT) * kMaxUpdateRects];
    auto* data = reinterpret_cast<RGNDATA*>(buffer);
    int n = 0;
    if (GetRegionData(region, sizeof buffer, data) != 0) {
      n = static_cast<int>(data->rdh.nCount);
      std::memcpy(rects, data->Buffer, sizeof(RECT) * static_cast<std::size_t>(n));
    } else if (GetRgnBox(region, &rects[0]) != NULLREGION) {
      n = 1;
    }
    const TSurface& fb = form_.Framebuffer();
    const RECT all{0, 0, fb.Width, fb.Height};
    for (int i = 0; i < n; ++i) IntersectRect(&rects[i], &rects[i], &all);
    return n;
  }

  void PaintRegion(HRGN region) {
    RECT rects[kMaxUpdateRects];
    const int n = UpdateRects(region, rects);
    const TSurface& fb = form_.Framebuffer();
    std::copy_n(fb.Pixels, PixelCount(), saved_.get());
    const std::uint32_t background = ColorToPixel(form_.Settings().Color);
    for (int i = 0; i < n; ++i)
      for (LONG y = rects[i].top; y < rects[i].bottom; ++y)
        std::fill(fb.Pixels + y * fb.Width + rects[i].left, fb.Pixels + y * fb.Width + rects[i].right,
                  background);
    form_.FormPaint();
    // Keep what FormPaint drew inside the region and the previous pixels elsewhere.
    for (int i = 0; i < n; ++i)
      for (LONG y = rects[i].top; y < rects[i].bottom; ++y)
        std::copy(fb.Pixels + y * fb.Width + rects[i].left, fb.Pixels + y * fb.Width + rects[i].right,
                  saved_.get() + y * fb.Width + rects[i].left);
    std::copy_n(saved_.get(), PixelCount(), fb.Pixels);
  }

  void Press(TMouseButton button, WPARAM wp, LPARAM lp) {
    SetCapture(hwnd_);  // a drag goes on reporting moves outside the window
    form_.FormMouseDown(button, ShiftOf(wp), GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    Present();
  }

  void Release(WPARAM wp) {
    if ((wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && GetCapture() == hwnd_) ReleaseCapture();
  }

  bool Handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
      case WM_PAINT: {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        const int kind = GetUpdateRgn(hwnd_, region, FALSE);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);  // the class brush erases the region first
        if (kind != NULLREGION && kind != ERROR) {
          PaintRegion(region);
          Blit(dc);  // clipped to the update region
        }
        EndPaint(hwnd_, &ps);
        DeleteObject(region);
        return true;
      }
      case WM_LBUTTONDOWN:
        Press(mbLeft, wp, lp);
        return true;
      case WM_RBUTTONDOWN:
        Press(mbRight, wp, lp);
        return true;
      case WM_MBUTTONDOWN:
        Press(mbMiddle, wp, lp);
        return true;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        Release(wp);
        return true;
      case WM_MOUSEMOVE:
        form_.FormMouseMove(ShiftOf(wp), GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        Present();
        return true;
      case WM_MOUSEWHEEL: {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};  // screen coordinates
        ScreenToClient(hwnd_, &p);
        const TShiftState shift = ShiftOf(GET_KEYSTATE_WPARAM(wp));
        bool handled = false;
        if (GET_WHEEL_DELTA_WPARAM(wp) < 0)
          form_.FormMouseWheelDown(shift, {p.x, p.y}, handled);
        else
          form_.FormMouseWheelUp(shift, {p.x, p.y}, handled);
        Present();
        return handled;  // otherwise the default passes it on
      }
      case WM_SETCURSOR:
        if (LOWORD(lp) != HTCLIENT) return false;
        ::SetCursor(cursors_[form_.Cursor()]);
        result = TRUE;
        return true;
      case WM_CLOSE:
        form_.FormClose();
        DestroyWindow(hwnd_);
        return true;
      case WM_DESTROY:
        started_ = false;  // nothing reaches the form any more
        PostQuitMessage(0);
        return true;
      default:
        return false;
    }
  }

  TForm& form_;
  HWND hwnd_ = nullptr;
  bool started_ = false;
  BITMAPINFO info_{};
  std::unique_ptr<std::uint32_t[]> saved_;
  HCURSOR cursors_[2] = {};
};

}  // namespace

int RunWin32Application(TFormFactory createForm, const TIcon& icon) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;  // a change of size repaints the whole client area
  wc.lpfnWndProc = TWin32Window::Proc;
  wc.hInstance = instance;
  wc.hIcon = MakeIcon(icon);
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc)) {
    std::fprintf(stderr, "orbivane: cannot register the window class (error %lu)\n", GetLastError());
    return 1;
  }

  std::unique_ptr<TForm> form = createForm();
  int status = 0;
  {
    TWin32Window window(*form);
    if (!window.Create(instance)) {
      std::fprintf(stderr, "orbivane: cannot create the window (error %lu)\n", GetLastError());
      return 1;
    }
    window.Start();
    MSG msg;
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    status = got < 0 ? 1 : static_cast<int>(msg.wParam);
  }
  form.reset();
  if (wc.hIcon) DestroyIcon(wc.hIcon);
  return status;
}
