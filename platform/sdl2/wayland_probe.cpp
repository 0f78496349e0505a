// The Wayland seat probe (wayland_probe.h). The registry is reached with the library's
// marshalling entry points that the protocol headers' inline functions call; the types
// are opaque here, and the listener layout is the protocol's (global, global_remove).
#include "platform/sdl2/wayland_probe.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace {

struct wl_display;
struct wl_proxy;
struct wl_interface;

struct TRegistryListener {
  void (*Global)(void* data, wl_proxy* registry, std::uint32_t name, const char* interface,
                 std::uint32_t version);
  void (*GlobalRemove)(void* data, wl_proxy* registry, std::uint32_t name);
};

void OnGlobal(void* data, wl_proxy*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}
void OnGlobalRemove(void*, wl_proxy*, std::uint32_t) {}

constexpr std::uint32_t GetRegistryOpcode = 1;  // wl_display.get_registry

}  // namespace

TWaylandSeat ProbeWaylandSeat() {
  void* lib = SDL_LoadObject("libwayland-client.so.0");
  if (!lib) return TWaylandSeat::Unknown;
  auto fn = [lib](const char* name) { return SDL_LoadFunction(lib, name); };
  auto connect = reinterpret_cast<wl_display* (*)(const char*)>(fn("wl_display_connect"));
  auto disconnect = reinterpret_cast<void (*)(wl_display*)>(fn("wl_display_disconnect"));
  auto roundtrip = reinterpret_cast<int (*)(wl_display*)>(fn("wl_display_roundtrip"));
  auto marshal = reinterpret_cast<wl_proxy* (*)(wl_proxy*, std::uint32_t, const wl_interface*, std::uint32_t,
                                                std::uint32_t, ...)>(fn("wl_proxy_marshal_flags"));
  auto version = reinterpret_cast<std::uint32_t (*)(wl_proxy*)>(fn("wl_proxy_get_version"));
  auto addListener =
      reinterpret_cast<int (*)(wl_proxy*, void (**)(void), void*)>(fn("wl_proxy_add_listener"));
  auto destroy = reinterpret_cast<void (*)(wl_proxy*)>(fn("wl_proxy_destroy"));
  auto registryInterface = static_cast<const wl_interface*>(fn("wl_registry_interface"));
  TWaylandSeat result = TWaylandSeat::Unknown;
  if (connect && disconnect && roundtrip && marshal && version && addListener && destroy &&
      registryInterface) {
    if (wl_display* display = connect(nullptr)) {
      auto* d = reinterpret_cast<wl_proxy*>(display);
      static const TRegistryListener listener{OnGlobal, OnGlobalRemove};
      bool seat = false;
      wl_proxy* registry = marshal(d, GetRegistryOpcode, registryInterface, version(d), 0, nullptr);
      if (registry &&
          addListener(registry, reinterpret_cast<void (**)(void)>(const_cast<TRegistryListener*>(&listener)),
                      &seat) == 0 &&
          roundtrip(display) >= 0)
        result = seat ? TWaylandSeat::Seat : TWaylandSeat::NoSeat;
      if (registry) destroy(registry);
      disconnect(display);
    }
  }
  SDL_UnloadObject(lib);
  return result;
}
