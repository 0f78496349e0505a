// Puts the form's framebuffer on an SDL window, each pixel as a k x k block (nearest
// neighbour, never smoothed), black beyond it. Two ways: SDL's window surface (on X11 a
// shared-memory image, no GL), or an SDL_Renderer with a streaming texture the size of the
// framebuffer, scaled by the renderer. Used by sdl_window.cpp and bench/.
#pragma once

#include <SDL.h>

#include "platform/core/graphics.h"

enum class TPresentPath { WindowSurface, Renderer };

class TSdlPresenter {
 public:
  // The renderer way creates its renderer here, on a window not yet shown (SDL may create
  // the window anew for it); Ready() tells whether the way could be set up.
  TSdlPresenter(SDL_Window* window, const TSurface& framebuffer, TPresentPath path);
  ~TSdlPresenter();
  TSdlPresenter(const TSdlPresenter&) = delete;
  TSdlPresenter& operator=(const TSdlPresenter&) = delete;

  bool Ready() const;
  TPresentPath Path() const { return path_; }
  // Shows the framebuffer as it stands, its pixel (x, y) on the window's pixels
  // [kx, kx + k) x [ky, ky + k); the part of the window beyond is black.
  void Present(int k);

 private:
  void PresentSurface(int k);
  void PresentRenderer(int k);

  SDL_Window* window_;
  const TSurface& fb_;
  TPresentPath path_;
  SDL_Surface* frame_ = nullptr;  // the framebuffer, seen by SDL
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};
