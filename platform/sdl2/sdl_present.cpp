// The two ways of putting the framebuffer on the window (sdl_present.h).
#include "platform/sdl2/sdl_present.h"

#include <algorithm>
#include <cstdint>

#include "platform/sdl2/desktop_scale.h"

TSdlPresenter::TSdlPresenter(SDL_Window* window, const TSurface& framebuffer, TPresentPath path)
    : window_(window), fb_(framebuffer), path_(path) {
  frame_ = SDL_CreateRGBSurfaceWithFormatFrom(fb_.Pixels, fb_.Width, fb_.Height, 32, fb_.Width * 4,
                                              SDL_PIXELFORMAT_RGB888);
  if (path_ == TPresentPath::Renderer) {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_)
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, fb_.Width,
                                   fb_.Height);
    if (texture_) SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  }
}

TSdlPresenter::~TSdlPresenter() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (frame_) SDL_FreeSurface(frame_);
}

bool TSdlPresenter::Ready() const { return frame_ && (path_ == TPresentPath::WindowSurface || texture_); }

void TSdlPresenter::Present(int k) {
  if (!Ready()) return;
  if (path_ == TPresentPath::Renderer)
    PresentRenderer(k);
  else
    PresentSurface(k);
}

// At 1x one blit converts to whatever format the surface has. At k > 1 the blocks are
// written straight into a 32-bit xRGB surface (SDL's on X11 and on its texture
// framebuffer); another format gets the blocks through SDL's own stretch, which is
// nearest-neighbour too.
void TSdlPresenter::PresentSurface(int k) {
  SDL_Surface* dst = SDL_GetWindowSurface(window_);
  if (!dst) return;
  const Uint32 format = dst->format->format;
  if (k > 1 && (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888)) {
    if (SDL_MUSTLOCK(dst) && SDL_LockSurface(dst) != 0) return;
    ScaleBlocks(fb_.Pixels, fb_.Width, fb_.Height, fb_.Width, static_cast<std::uint32_t*>(dst->pixels),
                dst->w, dst->h, dst->pitch / 4, k);
    if (format == SDL_PIXELFORMAT_ARGB8888) {
      for (int y = 0; y < dst->h; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) + y * dst->pitch);
        for (int x = 0; x < dst->w; ++x) row[x] |= 0xFF000000u;
      }
    }
    if (SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
  } else {
    SDL_Rect to{0, 0, fb_.Width * k, fb_.Height * k};
    if (k == 1)
      SDL_BlitSurface(frame_, nullptr, dst, &to);
    else
      SDL_BlitScaled(frame_, nullptr, dst, &to);
    const Uint32 black = SDL_MapRGB(dst->format, 0, 0, 0);
    const int w = fb_.Width * k, h = fb_.Height * k;
    if (dst->w > w) {
      SDL_Rect r{w, 0, dst->w - w, dst->h};
      SDL_FillRect(dst, &r, black);
    }
    if (dst->h > h) {
      SDL_Rect r{0, h, std::min(dst->w, w), dst->h - h};
      SDL_FillRect(dst, &r, black);
    }
  }
  SDL_UpdateWindowSurface(window_);
}

// The texture holds the framebuffer at 1x; the renderer draws it k times as large with
// nearest sampling onto a black output.
void TSdlPresenter::PresentRenderer(int k) {
  SDL_UpdateTexture(texture_, nullptr, fb_.Pixels, fb_.Width * 4);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect to{0, 0, fb_.Width * k, fb_.Height * k};
  SDL_RenderCopy(renderer_, texture_, nullptr, &to);
  SDL_RenderPresent(renderer_);
}
