// The yardstick for release to picture on Wayland: a bare client that does
// what the program does from the release, and nothing else. A veil (one
// layer surface over the first output, one colour); on a button's release
// the veil's surface goes, the rectangle from the press to the release is
// copied through screencopy (the next frame the compositor renders: one
// without the veil), negated into a buffer, and shown in a layer surface of
// its own where it came from; then it waits until it is killed. Its buffers
// are made and their pages touched before the veil shows, as the X11 bare
// client's segment is: the release pays for the work alone.
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

wl_compositor* gCompositor = nullptr;
wl_shm* gShm = nullptr;
zwlr_layer_shell_v1* gLayerShell = nullptr;
zwlr_screencopy_manager_v1* gScreencopy = nullptr;
wl_output* gOutput = nullptr;
wl_seat* gSeat = nullptr;

void onGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (!std::strcmp(interface, wl_compositor_interface.name))
    gCompositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (!std::strcmp(interface, wl_shm_interface.name))
    gShm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (!std::strcmp(interface, zwlr_layer_shell_v1_interface.name))
    gLayerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
  else if (!std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name))
    gScreencopy = static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
  else if (!std::strcmp(interface, wl_output_interface.name) && !gOutput)
    gOutput = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
  else if (!std::strcmp(interface, wl_seat_interface.name) && !gSeat)
    gSeat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {onGlobal, onGlobalRemove};

// A wl_shm buffer on a memfd, its pages touched.
struct Buffer {
  wl_buffer* buffer = nullptr;
  uint32_t* data = nullptr;
  int width = 0, height = 0, stride = 0;
};
bool MakeBuffer(Buffer& b, int width, int height, uint32_t format) {
  b.width = width, b.height = height, b.stride = width * 4;
  const size_t size = size_t(b.stride) * size_t(height);
  const int fd = memfd_create("bare", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, off_t(size)) < 0) return false;
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return false;
  b.data = static_cast<uint32_t*>(data);
  std::memset(data, 0, size);
  wl_shm_pool* pool = wl_shm_create_pool(gShm, fd, int(size));
  b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, b.stride, format);
  wl_shm_pool_destroy(pool);
  close(fd);
  return true;
}

struct Layer {
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  uint32_t width = 0, height = 0;
  bool configured = false;
};
void onConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
  auto* l = static_cast<Layer*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  l->width = width;
  l->height = height;
  l->configured = true;
}
void onClosed(void*, zwlr_layer_surface_v1*) { _exit(0); }
const zwlr_layer_surface_v1_listener kLayer = {onConfigure, onClosed};

// A layer surface on the overlay layer, anchored top-left at x, y with the
// given size (0: the whole output), committed for its configure.
void MakeLayer(Layer& l, int x, int y, int width, int height) {
  l.surface = wl_compositor_create_surface(gCompositor);
  l.layer = zwlr_layer_shell_v1_get_layer_surface(gLayerShell, l.surface, gOutput, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                  "bare");
  zwlr_layer_surface_v1_add_listener(l.layer, &kLayer, &l);
  if (width > 0) {
    zwlr_layer_surface_v1_set_anchor(l.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_size(l.layer, uint32_t(width), uint32_t(height));
    zwlr_layer_surface_v1_set_margin(l.layer, y, 0, 0, x);
  } else {
    zwlr_layer_surface_v1_set_anchor(l.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                  ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  }
  zwlr_layer_surface_v1_set_exclusive_zone(l.layer, -1);
  wl_surface_commit(l.surface);
}

// The pointer over the veil (surface coordinates are the output's): the
// press and the release.
struct Drag {
  int x = 0, y = 0;
  int fromX = 0, fromY = 0, toX = 0, toY = 0;
  bool pressed = false, released = false;
};
void onEnter(void* data, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t x, wl_fixed_t y) {
  auto* d = static_cast<Drag*>(data);
  d->x = wl_fixed_to_int(x), d->y = wl_fixed_to_int(y);
}
void onLeave(void*, wl_pointer*, uint32_t, wl_surface*) {}
void onMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  auto* d = static_cast<Drag*>(data);
  d->x = wl_fixed_to_int(x), d->y = wl_fixed_to_int(y);
}
void onButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t state) {
  auto* d = static_cast<Drag*>(data);
  if (state == WL_POINTER_BUTTON_STATE_PRESSED && !d->pressed) {
    d->pressed = true;
    d->fromX = d->x, d->fromY = d->y;
  } else if (state == WL_POINTER_BUTTON_STATE_RELEASED && d->pressed) {
    d->released = true;
    d->toX = d->x, d->toY = d->y;
  }
}
void onAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
// The seat is bound at version 1: these are all the events that come.
wl_pointer_listener PointerListener() {
  wl_pointer_listener l{};
  l.enter = onEnter;
  l.leave = onLeave;
  l.motion = onMotion;
  l.button = onButton;
  l.axis = onAxis;
  return l;
}

struct Copy {
  bool offered = false, ready = false, failed = false;
  uint32_t format = 0, flags = 0;
};
void onCopyBuffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t, uint32_t, uint32_t) {
  auto* c = static_cast<Copy*>(data);
  c->format = format;
  c->offered = true;
}
void onCopyFlags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) { static_cast<Copy*>(data)->flags = flags; }
void onCopyReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
  static_cast<Copy*>(data)->ready = true;
}
void onCopyFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Copy*>(data)->failed = true; }
const zwlr_screencopy_frame_v1_listener kCopy = {onCopyBuffer, onCopyFlags, onCopyReady, onCopyFailed};

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  wl_display_roundtrip(display);
  if (!gCompositor || !gShm || !gLayerShell || !gScreencopy || !gOutput || !gSeat) return 1;
  Drag drag;
  wl_pointer* pointer = wl_seat_get_pointer(gSeat);
  static const wl_pointer_listener listener = PointerListener();
  wl_pointer_add_listener(pointer, &listener, &drag);

  Layer veil;
  MakeLayer(veil, 0, 0, 0, 0);
  while (!veil.configured)
    if (wl_display_dispatch(display) < 0) return 1;
  const int width = int(veil.width), height = int(veil.height);
  // The veil's buffer, the copy's and the picture's, each an output's worth.
  Buffer veilBuffer, copy, picture;
  if (!MakeBuffer(veilBuffer, width, height, WL_SHM_FORMAT_ARGB8888) ||
      !MakeBuffer(copy, width, height, WL_SHM_FORMAT_XRGB8888) ||
      !MakeBuffer(picture, width, height, WL_SHM_FORMAT_XRGB8888))
    return 1;
  std::fill(veilBuffer.data, veilBuffer.data + size_t(width) * size_t(height), 0xff204080u);
  wl_surface_attach(veil.surface, veilBuffer.buffer, 0, 0);
  wl_surface_damage_buffer(veil.surface, 0, 0, width, height);
  wl_surface_commit(veil.surface);

  while (!drag.released)
    if (wl_display_dispatch(display) < 0) return 1;
  const int x = std::clamp(std::min(drag.fromX, drag.toX), 0, width - 1),
            y = std::clamp(std::min(drag.fromY, drag.toY), 0, height - 1);
  const int w = std::min(std::abs(drag.toX - drag.fromX) + 1, width - x),
            h = std::min(std::abs(drag.toY - drag.fromY) + 1, height - y);
  // The veil goes; the copy is of the next frame, which is without it.
  zwlr_layer_surface_v1_destroy(veil.layer);
  wl_surface_destroy(veil.surface);
  Copy c;
  zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output_region(gScreencopy, 0, gOutput, x, y, w, h);
  zwlr_screencopy_frame_v1_add_listener(frame, &kCopy, &c);
  // The picture's surface meanwhile: its configure comes during the copy.
  Layer pin;
  MakeLayer(pin, x, y, w, h);
  wl_display_flush(display);
  while (!c.offered && !c.failed)
    if (wl_display_dispatch(display) < 0) return 1;
  if (c.failed) return 1;
  // The copy's buffer is as large as the region: the one made ahead serves
  // a copy of the whole output in the usual format; anything else gets one
  // of its own now.
  Buffer region;
  Buffer* into = &copy;
  if (w != width || h != height || c.format != WL_SHM_FORMAT_XRGB8888) {
    if (!MakeBuffer(region, w, h, c.format)) return 1;
    into = &region;
  }
  zwlr_screencopy_frame_v1_copy(frame, into->buffer);
  while (!c.ready && !c.failed)
    if (wl_display_dispatch(display) < 0) return 1;
  if (c.failed) return 1;
  while (!pin.configured)
    if (wl_display_dispatch(display) < 0) return 1;
  // The negative, into the picture's buffer (rows as the pin has them).
  Buffer shown;
  Buffer* out = &picture;
  if (w != width || h != height) {
    if (!MakeBuffer(shown, w, h, WL_SHM_FORMAT_XRGB8888)) return 1;
    out = &shown;
  }
  const bool flipped = c.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
  for (int row = 0; row < h; ++row) {
    const uint32_t* s = into->data + size_t(flipped ? h - 1 - row : row) * size_t(into->width);
    uint32_t* d = out->data + size_t(row) * size_t(out->width);
    for (int i = 0; i < w; ++i) d[i] = s[i] ^ 0x00ffffffu;
  }
  wl_surface_attach(pin.surface, out->buffer, 0, 0);
  wl_surface_damage_buffer(pin.surface, 0, 0, w, h);
  wl_surface_commit(pin.surface);
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
