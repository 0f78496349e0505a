// The Wayland tests' pointer: a client of wlroots' virtual-pointer protocol that gives the
// compositor's seat a pointer and moves and presses it as told on standard input, one
// command a line:
//   move X Y W H     absolute motion to (X, Y) of a W x H grid laid over the whole layout
//   down|up BUTTON   left, middle or right
//   sync             answers "ok" once the compositor has handled everything before it
// The protocol's XML is in no Debian package; a client that only sends requests needs no
// more than the two interfaces' request tables, declared here.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

extern const wl_interface VirtualPointerInterface;

const wl_interface* createTypes[] = {&wl_seat_interface, &VirtualPointerInterface};
const wl_message managerRequests[] = {
    {"create_virtual_pointer", "?on", createTypes},
    {"destroy", "", nullptr},
};
const wl_interface ManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2, managerRequests, 0, nullptr};

const wl_interface* noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_message pointerRequests[] = {
    {"motion", "uff", noTypes},   {"motion_absolute", "uuuuu", noTypes},
    {"button", "uuu", noTypes},   {"axis", "uuf", noTypes},
    {"frame", "", nullptr},       {"axis_source", "u", noTypes},
    {"axis_stop", "uu", noTypes}, {"axis_discrete", "uufi", noTypes},
    {"destroy", "", nullptr},
};
const wl_interface VirtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, pointerRequests, 0, nullptr};

enum : uint32_t { MotionAbsolute = 1, Button = 2, Frame = 4 };

wl_proxy* manager = nullptr;

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, ManagerInterface.name) == 0)
    manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &ManagerInterface, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {OnGlobal, OnGlobalRemove};

uint32_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "wl_pointer: no Wayland compositor\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, nullptr);
  wl_display_roundtrip(display);
  if (!manager) {
    std::fprintf(stderr, "wl_pointer: the compositor offers no zwlr_virtual_pointer_manager_v1\n");
    return 1;
  }
  auto* pointer = reinterpret_cast<wl_proxy*>(
      wl_proxy_marshal_flags(manager, 0, &VirtualPointerInterface, 1, 0, nullptr, nullptr));
  wl_display_roundtrip(display);

  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    unsigned x = 0, y = 0, w = 0, h = 0;
    char button[16] = "";
    if (std::sscanf(line, "move %u %u %u %u", &x, &y, &w, &h) == 4) {
      wl_proxy_marshal_flags(pointer, MotionAbsolute, nullptr, 1, 0, NowMs(), x, y, w, h);
      wl_proxy_marshal_flags(pointer, Frame, nullptr, 1, 0);
    } else if (std::sscanf(line, "down %15s", button) == 1 || std::sscanf(line, "up %15s", button) == 1) {
      const uint32_t code = std::strcmp(button, "left") == 0     ? 0x110  // BTN_LEFT
                            : std::strcmp(button, "right") == 0  ? 0x111  // BTN_RIGHT
                            : std::strcmp(button, "middle") == 0 ? 0x112  // BTN_MIDDLE
                                                                 : 0;
      if (!code) {
        std::fprintf(stderr, "wl_pointer: no button '%s'\n", button);
        return 2;
      }
      wl_proxy_marshal_flags(pointer, Button, nullptr, 1, 0, NowMs(), code, line[0] == 'd' ? 1u : 0u);
      wl_proxy_marshal_flags(pointer, Frame, nullptr, 1, 0);
    } else if (std::strncmp(line, "sync", 4) == 0) {
      if (wl_display_roundtrip(display) < 0) return 1;
      std::printf("ok\n");
      std::fflush(stdout);
      continue;
    } else {
      std::fprintf(stderr, "wl_pointer: cannot read '%s'\n", line);
      return 2;
    }
    if (wl_display_flush(display) < 0) return 1;
  }
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return 0;
}
