/*
 * Connects to the compositor, gathers the names of its globals in one round trip and lists those
 * of kNeeds that are absent, each with its purpose.
 */
#include "Probe.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace qg::wayland {

namespace {

struct Need {
  const char* interface;
  const char* purpose;
};
const Need kNeeds[] = {
    {"wl_compositor", "surfaces"},
    {"wl_shm", "shared-memory buffers"},
    {"wl_seat", "the pointer and the keyboard"},
    {"zxdg_output_manager_v1", "where the outputs lie"},
    {"zwlr_layer_shell_v1", "placing the veil and the pin"},
};

void onGlobal(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  static_cast<std::set<std::string>*>(data)->insert(interface);
}
// Empty but required: libwayland aborts when an event arrives for a null handler.
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {onGlobal, onGlobalRemove};

}  // namespace

CompositorOffer ProbeCompositor() {
  CompositorOffer offer;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    // With errno at 0, strerror would describe success, so ECONNREFUSED stands in.
    offer.why = std::strerror(errno ? errno : ECONNREFUSED);
    return offer;
  }
  std::set<std::string> globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, &globals);
  // onGlobal runs inside this call, so globals is complete only after it; on failure missing stays
  // empty, and reached tells that apart from a full offer.
  if (wl_display_roundtrip(display) < 0) {
    offer.why = "the connection broke at once";
  } else {
    offer.reached = true;
    for (const Need& n : kNeeds)
      if (!globals.count(n.interface)) offer.missing.push_back(std::string(n.interface) + " (" + n.purpose + ")");
    offer.screencopy = globals.count("zwlr_screencopy_manager_v1") > 0;
  }
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return offer;
}

}  // namespace qg::wayland
