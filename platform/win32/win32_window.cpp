#include "platform/win32/win32_window.h"

#include "platform/win32/pixel_scale.h"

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
// High DPI: the manifest declares the program per-monitor DPI aware (v2), so Windows never
// stretches it; the window itself shows the framebuffer in k x k blocks, k = ScaleOfDpi of
// its monitor's DPI, and divides mouse points back by k. The framebuffer, every picture and
// every parameter stay those of 1x. The outer size holds k times the 1x client area, with
// the frame of the monitor's DPI; the designed position is scaled too, so that the window
// keeps its place on a scaled desktop (at 200 % the point (50, 100) of the designed layout
// is (100, 200) in screen pixels). WM_DPICHANGED takes the new monitor's scale.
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

// Functions of Windows 10 and later, looked up so that the program also starts where they
// are missing; the fallbacks give the system DPI and its metrics.
using TGetDpiForWindow = UINT(WINAPI*)(HWND);
using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using TGetSystemMetricsForDpi = int(WINAPI*)(int, UINT);

template <class F>
F User32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : USER_DEFAULT_SCREEN_DPI;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int DpiOfWindow(HWND hwnd) {
  static const auto getDpiForWindow = User32Function<TGetDpiForWindow>("GetDpiForWindow");
  const int dpi = getDpiForWindow ? static_cast<int>(getDpiForWindow(hwnd)) : 0;
  return dpi > 0 ? dpi : SystemDpi();
}

int SystemMetric(int index, int dpi) {
  static const auto forDpi = User32Function<TGetSystemMetricsForDpi>("GetSystemMetricsForDpi");
  return forDpi ? forDpi(index, static_cast<UINT>(dpi)) : MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}

// The frame's widths at a DPI: left, top, right and bottom, each >= 0.
RECT FrameAt(DWORD style, DWORD exStyle, int dpi) {
  static const auto forDpi = User32Function<TAdjustWindowRectExForDpi>("AdjustWindowRectExForDpi");
  RECT r{0, 0, 0, 0};
  if (forDpi) {
    forDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&r, style, FALSE, exStyle);  // the system DPI's frame, scaled
    const int system = SystemDpi();
    r = {MulDiv(r.left, dpi, system), MulDiv(r.top, dpi, system), MulDiv(r.right, dpi, system),
         MulDiv(r.bottom, dpi, system)};
  }
  return {-r.left, -r.top, r.right, r.bottom};
}

// The icon resource at the size of one of the system's metrics at a DPI (SM_CXICON for
// the title bar's and Alt+Tab's large icon, SM_CXSMICON for the small one).
HICON LoadIconAt(HINSTANCE instance, int resource, int metricX, int metricY, int dpi) {
  return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(resource), IMAGE_ICON,
                                       SystemMetric(metricX, dpi), SystemMetric(metricY, dpi),
                                       LR_DEFAULTCOLOR));
}

class TWin32Window final : public TWindowHost {
 public:
  TWin32Window(TForm& form, int iconResource) : form_(form), iconResource_(iconResource) {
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
  ~TWin32Window() override {
    form_.AttachHost(nullptr);
    for (HICON icon : icons_)
      if (icon) DestroyIcon(icon);
  }
  TWin32Window(const TWin32Window&) = delete;
  TWin32Window& operator=(const TWin32Window&) = delete;

  // The window at its designed place and size at 1x; on a monitor of another DPI it is
  // then placed and sized for that DPI. Still hidden.
  bool Create(HINSTANCE instance) {
    instance_ = instance;
    const TFormSettings& s = form_.Settings();
    hwnd_ = CreateWindowExW(0, kClassName, Widen(s.Caption).c_str(), kStyle, s.Left, s.Top, s.Width, s.Height,
                            nullptr, nullptr, instance, this);
    if (!hwnd_) return false;
    const int dpi = DpiOfWindow(hwnd_);
    SetDpi(dpi);
    if (dpi != USER_DEFAULT_SCREEN_DPI) {
      // The 1x client area: the designed outer size less the frame at 96 DPI.
      const RECT frame96 = FrameAt(kStyle, 0, USER_DEFAULT_SCREEN_DPI);
      const int clientWidth = s.Width - frame96.left - frame96.right;
      const int clientHeight = s.Height - frame96.top - frame96.bottom;
      const RECT frame = FrameAt(kStyle, 0, dpi);
      SetWindowPos(hwnd_, nullptr, s.Left * scale_, s.Top * scale_,
                   clientWidth * scale_ + frame.left + frame.right,
                   clientHeight * scale_ + frame.top + frame.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return true;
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
    if (self && msg == WM_DPICHANGED) {  // also before start-up: the window is placed then
      self->DpiChanged(LOWORD(wp), *reinterpret_cast<const RECT*>(lp));
      return 0;
    }
    if (self && self->started_) {
      LRESULT result = 0;
      if (self->Handle(msg, wp, lp, result)) return result;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  // The form's screen points are the screen's scaled by 1/k about the client area's origin,
  // so that the form's offsets from a point it got here are framebuffer pixels; the pointer
  // is placed on the top-left window pixel of the block.
  TPoint ClientToScreen(TPoint client) override {
    const POINT o = ClientOrigin();
    return {o.x + client.X, o.y + client.Y};
  }
  void SetCursorPos(int screenX, int screenY) override {
    const POINT o = ClientOrigin();
    ::SetCursorPos(o.x + (screenX - o.x) * scale_, o.y + (screenY - o.y) * scale_);
  }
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
  static constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

  POINT ClientOrigin() const {
    POINT o{0, 0};
    ::ClientToScreen(hwnd_, &o);
    return o;
  }

  std::size_t PixelCount() const {
    const TSurface& fb = form_.Framebuffer();
    return static_cast<std::size_t>(fb.Width) * static_cast<std::size_t>(fb.Height);
  }

  // The scale of a DPI, the block buffer for it (made here, never on the way of a drag)
  // and the window's icons at that DPI's sizes.
  void SetDpi(int dpi) {
    scale_ = ScaleOfDpi(dpi);
    scaled_.assign(scale_ > 1 ? PixelCount() * static_cast<std::size_t>(scale_ * scale_) : 0, 0);
    shown_.assign(scale_ > 1 ? PixelCount() : 0, 0);  // a paint of the whole window follows
    HICON big = LoadIconAt(instance_, iconResource_, SM_CXICON, SM_CYICON, dpi);
    HICON little = LoadIconAt(instance_, iconResource_, SM_CXSMICON, SM_CYSMICON, dpi);
    if (big) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (little) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(little));
    for (HICON& icon : icons_)
      if (icon) DestroyIcon(icon);
    icons_[0] = big;
    icons_[1] = little;
  }

  // The window moved to a monitor of another DPI: the new scale, the client area enlarged
  // or reduced with it, at the place Windows suggests, and everything shown again.
  void DpiChanged(int dpi, const RECT& suggested) {
    const int before = scale_;
    RECT client;
    GetClientRect(hwnd_, &client);
    SetDpi(dpi);
    const RECT frame = FrameAt(kStyle, 0, dpi);
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top,
                 MulDiv(client.right, scale_, before) + frame.left + frame.right,
                 MulDiv(client.bottom, scale_, before) + frame.top + frame.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd_, nullptr, TRUE);
  }

  // The whole framebuffer on the screen (a paint: the device context clips it to the
  // update region, outside which the framebuffer already equals the screen).
  void Blit(HDC dc) {
    const TSurface& fb = form_.Framebuffer();
    if (scale_ == 1) {
      SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(fb.Width), static_cast<DWORD>(fb.Height), 0, 0, 0,
                        static_cast<UINT>(fb.Height), fb.Pixels, &info_, DIB_RGB_COLORS);
      return;
    }
    ShowBlocks(dc, {0, 0, fb.Width, fb.Height});
  }

  // A box of the framebuffer in blocks, enlarged by our own code (GDI's stretching would be
  // free to choose its neighbours), and remembered as shown.
  void ShowBlocks(HDC dc, TPixelBox box) {
    const TSurface& fb = form_.Framebuffer();
    ScaleIntoBlocks(fb.Pixels, fb.Width, box, scale_, scaled_.data());
    for (int y = box.Top; y < box.Bottom; ++y)
      std::copy(fb.Pixels + y * fb.Width + box.Left, fb.Pixels + y * fb.Width + box.Right,
                shown_.data() + y * fb.Width + box.Left);
    // The box's rows of the enlarged picture as a top-down bitmap of their own.
    BITMAPINFO band = info_;
    band.bmiHeader.biWidth = fb.Width * scale_;
    band.bmiHeader.biHeight = -(box.Bottom - box.Top) * scale_;
    const int w = (box.Right - box.Left) * scale_, h = (box.Bottom - box.Top) * scale_;
    SetDIBitsToDevice(dc, box.Left * scale_, box.Top * scale_, static_cast<DWORD>(w), static_cast<DWORD>(h),
                      box.Left * scale_, 0, 0, static_cast<UINT>(h),
                      scaled_.data() + static_cast<std::ptrdiff_t>(box.Top) * scale_ * band.bmiHeader.biWidth,
                      &band, DIB_RGB_COLORS);
  }

  // What a handler drew, on the screen: at 1x the whole framebuffer; in blocks only the
  // box where it differs from what is shown (a drag changes the Julia pane and the read-outs,
  // a fifth of the window: enlarging and sending the rest again would cost more than the
  // escape-time picture itself).
  void Present() {
    HDC dc = GetDC(hwnd_);
    if (!dc) return;
    if (scale_ == 1) {
      Blit(dc);
    } else {
      const TSurface& fb = form_.Framebuffer();
      const TPixelBox box = ChangedBox(fb.Pixels, shown_.data(), fb.Width, fb.Height);
      if (!box.Empty()) ShowBlocks(dc, box);
    }
    ReleaseDC(hwnd_, dc);
  }

  // The rectangles of a region, in window pixels.
  static int RegionRects(HRGN region, RECT (&rects)[kMaxUpdateRects]) {
    alignas(RGNDATA) static unsigned char buffer[sizeof(RGNDATAHEADER) + sizeof(RECT) * kMaxUpdateRects];
    auto* data = reinterpret_cast<RGNDATA*>(buffer);
    int n = 0;
    if (GetRegionData(region, sizeof buffer, data) != 0) {
      n = static_cast<int>(data->rdh.nCount);
      std::memcpy(rects, data->Buffer, sizeof(RECT) * static_cast<std::size_t>(n));
    } else if (GetRgnBox(region, &rects[0]) != NULLREGION) {
      n = 1;
    }
    return n;
  }

  // The update region grown to whole blocks, so that a paint redraws whole framebuffer
  // pixels and the framebuffer stays equal to the screen.
  void AlignUpdateRegion(HRGN region) {
    RECT rects[kMaxUpdateRects];
    const int n = RegionRects(region, rects);
    for (int i = 0; i < n; ++i) {
      RECT r = rects[i];
      r.left = DivideBack(r.left, scale_) * scale_;
      r.top = DivideBack(r.top, scale_) * scale_;
      r.right = RoundUpToBlock(std::max(0L, r.right), scale_);
      r.bottom = RoundUpToBlock(std::max(0L, r.bottom), scale_);
      InvalidateRect(hwnd_, &r, TRUE);
    }
  }

  // The rectangles of the (block-aligned) update region in framebuffer pixels, clipped to
  // the framebuffer.
  int UpdateRects(HRGN region, RECT (&rects)[kMaxUpdateRects]) {
    const int n = RegionRects(region, rects);
    const TSurface& fb = form_.Framebuffer();
    const RECT all{0, 0, fb.Width, fb.Height};
    for (int i = 0; i < n; ++i) {
      RECT& r = rects[i];
      r = {DivideBack(r.left, scale_), DivideBack(r.top, scale_), DivideBack(r.right + scale_ - 1, scale_),
           DivideBack(r.bottom + scale_ - 1, scale_)};
      IntersectRect(&r, &r, &all);
    }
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
    form_.FormMouseDown(button, ShiftOf(wp), DivideBack(GET_X_LPARAM(lp), scale_),
                        DivideBack(GET_Y_LPARAM(lp), scale_));
    Present();
  }

  void Release(WPARAM wp) {
    if ((wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && GetCapture() == hwnd_) ReleaseCapture();
  }

  bool Handle(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
      case WM_PAINT: {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        int kind = GetUpdateRgn(hwnd_, region, FALSE);
        if (scale_ > 1 && kind != NULLREGION && kind != ERROR) {
          AlignUpdateRegion(region);
          kind = GetUpdateRgn(hwnd_, region, FALSE);
        }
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
        form_.FormMouseMove(ShiftOf(wp), DivideBack(GET_X_LPARAM(lp), scale_),
                            DivideBack(GET_Y_LPARAM(lp), scale_));
        Present();
        return true;
      case WM_MOUSEWHEEL: {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};  // screen coordinates
        ScreenToClient(hwnd_, &p);
        p = {DivideBack(p.x, scale_), DivideBack(p.y, scale_)};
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
  const int iconResource_;
  HINSTANCE instance_ = nullptr;
  HWND hwnd_ = nullptr;
  bool started_ = false;
  BITMAPINFO info_{};
  std::unique_ptr<std::uint32_t[]> saved_;
  HCURSOR cursors_[2] = {};
  int scale_ = 1;                      // k: each framebuffer pixel is k x k window pixels
  std::vector<std::uint32_t> scaled_;  // when k > 1: the framebuffer in blocks,
  std::vector<std::uint32_t> shown_;   // and the framebuffer as the screen shows it
  HICON icons_[2] = {};                // the window's large and small icon
};

}  // namespace

int RunWin32Application(TFormFactory createForm, int iconResource) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;  // a change of size repaints the whole client area
  wc.lpfnWndProc = TWin32Window::Proc;
  wc.hInstance = instance;
  // The class's icons at the system's sizes (shared copies, not destroyed); the window
  // sets its own for its monitor's DPI.
  wc.hIcon = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(iconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  wc.hIconSm =
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconResource), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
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
    TWin32Window window(*form, iconResource);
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
  return status;
}
