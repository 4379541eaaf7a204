// The yardstick for the veil's start-up on Wayland: a client that maps one
// layer surface over the whole of the first output, filled with one colour,
// and waits until it is killed.
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// One pass through main sets up everything: a roundtrip lets onGlobal fill these pointers, a
// bufferless commit brings the size through onConfigure, and a shared-memory buffer of that size
// is filled and attached. After that the program only dispatches events, and ends when the
// connection fails or the compositor closes the surface.
wl_compositor* gCompositor = nullptr;
wl_shm* gShm = nullptr;
zwlr_layer_shell_v1* gLayerShell = nullptr;
wl_output* gOutput = nullptr;

// The !gOutput test keeps the first output announced; later ones are not bound. Version 4 of
// wl_compositor is needed for wl_surface_damage_buffer in main.
void onGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (!std::strcmp(interface, wl_compositor_interface.name))
    gCompositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (!std::strcmp(interface, wl_shm_interface.name))
    gShm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (!std::strcmp(interface, zwlr_layer_shell_v1_interface.name))
    gLayerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
  else if (!std::strcmp(interface, wl_output_interface.name) && !gOutput)
    gOutput = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {onGlobal, onGlobalRemove};

// Filled by onConfigure through the listener's data pointer; it lives in main's frame, which
// outlasts the event loop.
struct Layer {
  wl_surface* surface = nullptr;
  uint32_t width = 0, height = 0;
  bool configured = false;
};
// Only the first configure decides the buffer's size, because main reads width and height once;
// later ones are just acknowledged and stored.
void onConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
  auto* l = static_cast<Layer*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  l->width = width;
  l->height = height;
  l->configured = true;
}
// Ends the process from inside the dispatch, with status 0 and without running exit handlers.
void onClosed(void*, zwlr_layer_surface_v1*) { _exit(0); }
const zwlr_layer_surface_v1_listener kLayer = {onConfigure, onClosed};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  wl_display_roundtrip(display);
  if (!gCompositor || !gShm || !gLayerShell || !gOutput) return 1;
  Layer l;
  l.surface = wl_compositor_create_surface(gCompositor);
  zwlr_layer_surface_v1* layer =
      zwlr_layer_shell_v1_get_layer_surface(gLayerShell, l.surface, gOutput, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "bare");
  zwlr_layer_surface_v1_add_listener(layer, &kLayer, &l);
  // Anchoring all four edges lets the requested size stay at its default of 0 x 0, so the
  // compositor supplies the output's extent.
  zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                              ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // With -1 the surface also covers the space panels reserve, instead of being moved clear of
  // them.
  zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
  // Needed to get the first configure; a buffer may be attached only after that has been
  // acknowledged.
  wl_surface_commit(l.surface);
  while (!l.configured)
    if (wl_display_dispatch(display) < 0) return 1;
  const int stride = int(l.width) * 4, size = stride * int(l.height);
  const int fd = memfd_create("bare", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) < 0) return 1;
  void* data = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return 1;
  auto* px = static_cast<uint32_t*>(data);
  // The top byte ff is alpha in ARGB8888, so the colour is opaque. size / 4 is the pixel count:
  // 8294400 bytes give 2073600 pixels at 1920 x 1080.
  for (int i = 0; i < size / 4; ++i) px[i] = 0xff204080u;
  wl_shm_pool* pool = wl_shm_create_pool(gShm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, int(l.width), int(l.height), stride, WL_SHM_FORMAT_ARGB8888);
  wl_surface_attach(l.surface, buffer, 0, 0);
  wl_surface_damage_buffer(l.surface, 0, 0, int(l.width), int(l.height));
  wl_surface_commit(l.surface);
  // The first dispatch also sends the final commit queued above, so the picture reaches the
  // compositor without a separate flush.
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
