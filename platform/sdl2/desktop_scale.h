// The whole-number scale k at which the window shows the program's pixels on a high-DPI
// desktop, and the arithmetic around it: each framebuffer pixel becomes a k x k block,
// window coordinates go back to program pixels by floor division. Plain C++, no SDL.
#pragma once

#include <cstdint>

// k from a desktop scale s (1.0 = 96 dpi): the largest whole number not above s, at least 1.
// Blocks must be whole pixels, so a fractional scale cannot be met exactly; rounding down
// keeps the window no larger than the desktop asked for (1.5 stays 1, 2.5 gives 2, 3 gives 3),
// so it never outgrows a small high-DPI screen, and a scale below 2 changes nothing.
int WholeScale(double scale);

// k from the X resource database (the RESOURCE_MANAGER string, "name:\tvalue" lines) as
// desktops announce it: Xft.dpi / 96, whole per WholeScale. 1 when Xft.dpi is absent or
// unreadable. resources may be null.
int ScaleFromXResources(const char* resources);

// The program pixel under window coordinate v at k window pixels per program pixel:
// floor(v / k), so that every window pixel of a block, also left of or above the window
// during a drag, falls on that block's pixel.
inline int ToProgramPixel(int v, int k) { return v >= 0 ? v / k : -((-v + k - 1) / k); }

// Writes src (w x h, pitch in pixels) into dst (dstW x dstH) with each pixel as a k x k
// block from dst's top-left corner; the part of dst beyond the k-times picture is black
// (0), and blocks beyond dst are cut. Pixels are 32-bit 0x00RRGGBB, copied unchanged.
void ScaleBlocks(const std::uint32_t* src, int w, int h, int srcPitch, std::uint32_t* dst, int dstW, int dstH,
                 int dstPitch, int k);
