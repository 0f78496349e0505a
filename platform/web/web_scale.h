// The page's whole-number scale k: the canvas's backing store is k times the client area,
// each program pixel a k x k block, and pointer positions in backing-store pixels go back to
// program pixels by floor division (ToProgramPixel, desktop_scale.h). Plain C++.
#pragma once

// k from the browser's devicePixelRatio, the desktop's rule (WholeScale: its whole part, at
// least 1), then reduced while clientWidth k device pixels are wider than the viewport
// (viewportWidth, in device pixels), never below 1, and at most MaxPageScale: the page's
// memory is fixed at start-up and holds the blocks up to that k.
inline constexpr int MaxPageScale = 4;
int PageScale(double devicePixelRatio, double viewportWidth, int clientWidth);
