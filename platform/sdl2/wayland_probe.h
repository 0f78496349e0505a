// Asks the Wayland compositor, before SDL does, whether it offers a seat: SDL 2.26 crashes
// inside SDL_Init on a compositor without one (weston's headless backend). Speaks the core
// protocol through libwayland-client, loaded at run time as SDL loads it.
#pragma once

enum class TWaylandSeat {
  Unknown,  // no compositor answers, or libwayland-client is missing: SDL decides
  NoSeat,   // a compositor answers and announces no wl_seat
  Seat,     // a compositor with at least one wl_seat
};

// Connects as SDL would (WAYLAND_DISPLAY, else wayland-0, in XDG_RUNTIME_DIR), lists the
// globals in one round trip and disconnects.
TWaylandSeat ProbeWaylandSeat();
