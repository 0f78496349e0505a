// The cost of putting one picture on a real window, per way of presenting (SDL's window
// surface, or a renderer with a streaming texture) at k = 1 and 2. Needs a display: on X11
// (DISPLAY) k is made by the window's size as the program does; on Wayland (no DISPLAY, or
// SDL_VIDEODRIVER=wayland) k is the output's scale, so run once on an output of each scale.
// Without a display every case is skipped. The window surface is SDL's shared-memory image
// on X11 (hint "0", no GL) and, on Wayland, SDL's texture drawn through EGL (hint "1").
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl2/desktop_scale.h"
#include "platform/sdl2/sdl_present.h"

namespace {

constexpr int Width = 708, Height = 487;

bool VideoReady(std::string& why) {
  static int state = 0;  // 0 untried, 1 ready, -1 not
  static std::string reason;
  if (state == 0) {
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    const bool wayland =
        requested && *requested ? std::strcmp(requested, "wayland") == 0 : !(display && *display);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, wayland ? "1" : "0");
    state = SDL_Init(SDL_INIT_VIDEO) == 0 ? 1 : -1;
    const char* driver = state == 1 ? SDL_GetCurrentVideoDriver() : nullptr;
    if (state == 1 && !(driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0))) {
      state = -1;
      reason = "no X11 or Wayland display";
    } else if (state != 1) {
      reason = std::string("no display: ") + SDL_GetError();
    }
  }
  why = reason;
  return state == 1;
}

void BM_Present(benchmark::State& state) {
  const auto path = static_cast<TPresentPath>(state.range(0));
  const int k = static_cast<int>(state.range(1));
  std::string why;
  if (!VideoReady(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  const bool wayland = std::strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
  const int pointScale = wayland ? 1 : k;
  SDL_Window* window = SDL_CreateWindow("present", 0, 0, pointScale * Width, pointScale * Height,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  static std::vector<std::uint32_t> pixels;
  pixels.resize(static_cast<std::size_t>(Width) * Height);
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x)
      pixels[static_cast<std::size_t>(y) * Width + static_cast<std::size_t>(x)] =
          static_cast<std::uint32_t>((x * 0x010305 + y * 0x030100) & 0xFFFFFF);
  const TSurface fb{pixels.data(), Width, Height};
  {
    TSdlPresenter presenter(window, fb, path);
    SDL_ShowWindow(window);
    for (int i = 0; i < 20; ++i) {  // let the window appear and settle
      SDL_PumpEvents();
      SDL_Delay(5);
    }
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    const int shown = pointScale * (w > 0 ? pw / w : 1);
    if (!presenter.Ready()) {
      state.SkipWithError(SDL_GetError());
    } else if (shown != k) {
      state.SkipWithError(("the output's scale gives k = " + std::to_string(shown)).c_str());
    } else {
      for (auto _ : state) {
        pixels[0] ^= 1;  // a new picture each time
        presenter.Present(k);
        SDL_PumpEvents();
      }
      std::string label = std::string(SDL_GetCurrentVideoDriver()) + ", window " + std::to_string(pw) + "x" +
                          std::to_string(ph) + " px";
      if (path == TPresentPath::WindowSurface)
        if (SDL_Surface* surface = SDL_GetWindowSurface(window))
          label += ", surface " + std::to_string(surface->w) + "x" + std::to_string(surface->h) +
                   (surface->w != pw ? " (in points: SDL stretches it, not k x k blocks)" : "");
      state.SetLabel(label);
    }
  }
  SDL_DestroyWindow(window);
}

BENCHMARK(BM_Present)
    ->ArgNames({"renderer", "k"})
    ->Args({static_cast<int>(TPresentPath::WindowSurface), 1})
    ->Args({static_cast<int>(TPresentPath::WindowSurface), 2})
    ->Args({static_cast<int>(TPresentPath::Renderer), 1})
    ->Args({static_cast<int>(TPresentPath::Renderer), 2})
    ->Unit(benchmark::kMicrosecond);

// The k x k block copy alone, into memory: the part of a picture's cost that is ours on the
// window-surface way at k > 1 (no display needed).
void BM_ScaleBlocks(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  static std::vector<std::uint32_t> src(static_cast<std::size_t>(Width) * Height, 0x123456u);
  std::vector<std::uint32_t> dst(static_cast<std::size_t>(Width) * k * static_cast<std::size_t>(Height) * k);
  for (auto _ : state) {
    ScaleBlocks(src.data(), Width, Height, Width, dst.data(), Width * k, Height * k, Width * k, k);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScaleBlocks)->ArgName("k")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
