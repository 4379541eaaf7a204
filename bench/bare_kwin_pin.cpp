// The yardstick for release to picture on KWin: a client that shows one
// layer surface over the first output and, at SIGUSR1, does what a pin
// there must: takes the surface away, reads the whole output through KWin's
// screenshot interface, and shows the picture, inverted, in a new layer
// surface. It waits until it is killed.
#include "Outputs.h"
#include "ScreenShot2.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace qg::wayland;

namespace {

// Control runs straight down main: bind the globals, show a coloured surface, then sit in a poll
// loop over the Wayland socket and a signalfd. These pointers are filled by onGlobal during the
// first roundtrip and read by show, so main checks them before calling it. show runs first for the
// colour and later for the pixels the ScreenReader returns, each time with its own Layer. The
// first surface is destroyed before the read, and one run makes at most one picture.
wl_compositor* gCompositor = nullptr;
wl_shm* gShm = nullptr;
zwlr_layer_shell_v1* gLayerShell = nullptr;

// A global the compositor does not announce leaves its pointer null. wl_compositor is bound at
// version 4 because show needs wl_surface_damage_buffer, which came with that version.
void onGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (!std::strcmp(interface, wl_compositor_interface.name))
    gCompositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (!std::strcmp(interface, wl_shm_interface.name))
    gShm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (!std::strcmp(interface, zwlr_layer_shell_v1_interface.name))
    gLayerShell = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {onGlobal, onGlobalRemove};

// Doubles as the listener's user data, so it must stay at its address while events can arrive.
// configured is never reset: each Layer serves one call of show.
struct Layer {
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  uint32_t width = 0, height = 0;
  bool configured = false;
};
// The ack must precede the commit that attaches a buffer. A later configure only updates the
// fields; the buffer keeps its size.
void onConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
  auto* l = static_cast<Layer*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  l->width = width;
  l->height = height;
  l->configured = true;
}
void onClosed(void*, zwlr_layer_surface_v1*) { _exit(0); }
const zwlr_layer_surface_v1_listener kLayer = {onConfigure, onClosed};

// A full-output overlay surface showing these pixels (or one colour).
bool show(wl_display* display, wl_output* output, Layer& l, const std::uint32_t* pixels, std::uint32_t colour) {
  l.surface = wl_compositor_create_surface(gCompositor);
  l.layer = zwlr_layer_shell_v1_get_layer_surface(gLayerShell, l.surface, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                  "bare");
  zwlr_layer_surface_v1_add_listener(l.layer, &kLayer, &l);
  // No size is requested, which the protocol permits only with opposite edges anchored; the
  // compositor then sends its chosen size in the configure.
  zwlr_layer_surface_v1_set_anchor(l.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(l.layer, -1);
  // This commit carries no buffer: it asks for the first configure, and attaching a buffer before
  // that is a protocol error.
  wl_surface_commit(l.surface);
  while (!l.configured)
    if (wl_display_dispatch(display) < 0) return false;
  // For 1920 x 1080 the stride is 7680 bytes and the size 8294400.
  const int stride = int(l.width) * 4, size = stride * int(l.height);
  const int fd = memfd_create("bare", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, size) < 0) return false;
  void* data = mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) return false;
  auto* px = static_cast<std::uint32_t*>(data);
  // pixels must hold at least width * height values of the configured size, in rows without
  // padding; colour is then ignored.
  if (pixels)
    std::memcpy(px, pixels, std::size_t(size));
  else
    for (int i = 0; i < size / 4; ++i) px[i] = colour;
  wl_shm_pool* pool = wl_shm_create_pool(gShm, fd, size);
  wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, int(l.width), int(l.height), stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
  // request was queued, so both can go now.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_surface_attach(l.surface, buffer, 0, 0);
  wl_surface_damage_buffer(l.surface, 0, 0, int(l.width), int(l.height));
  wl_surface_commit(l.surface);
  return wl_display_flush(display) >= 0;
}

}  // namespace

int main() {
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // Blocked first, since SIGUSR1 would otherwise kill the process; one sent during start-up stays
  // pending until the loop reads it from sfd.
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  const int sfd = signalfd(-1, &usr1, SFD_CLOEXEC);
  wl_display* display = wl_display_connect(nullptr);
  if (!display || sfd < 0) return 1;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  wl_display_roundtrip(display);
  OutputList outputs(display);
  if (!gCompositor || !gShm || !gLayerShell || outputs.error() || outputs.outputs().empty()) return 1;
  WaylandError error;
  const std::unique_ptr<ScreenReader> reader = makeScreenShot2Reader(display, outputs, error);
  if (!reader) {
    std::fprintf(stderr, "bare_kwin_pin: %s\n", error.message.c_str());
    return 1;
  }
  const Output& first = *outputs.outputs().front();
  Layer veil, pin;
  if (!show(display, first.handle, veil, nullptr, 0xff204080u)) return 1;
  pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {sfd, POLLIN, 0}};
  bool pinned = false;
  for (;;) {
    // Requests still queued here would not reach the compositor while poll sleeps.
    wl_display_flush(display);
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN && wl_display_dispatch(display) < 0) return 1;
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info;
      // The read consumes the signal even when pinned is set, so a repeated SIGUSR1 is dropped and
      // does not wake poll again.
      if (read(sfd, &info, sizeof info) != sizeof info || pinned) continue;
      pinned = true;
      // The layer object goes before its wl_surface, as the protocol demands.
      zwlr_layer_surface_v1_destroy(veil.layer);
      wl_surface_destroy(veil.surface);
      // show copies pixels unchanged, so the inversion has to be in what this read returns.
      const ScreenRead got = reader->read({0, 0, first.geometry.modeWidth, first.geometry.modeHeight}, true);
      if (got.error) {
        std::fprintf(stderr, "bare_kwin_pin: %s\n", got.error.message.c_str());
        return 1;
      }
      if (!show(display, first.handle, pin, got.pixels.data(), 0)) return 1;
    }
  }
}
