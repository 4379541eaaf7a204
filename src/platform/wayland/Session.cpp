#include "Session.h"

#include "Input.h"
#include "LayerForm.h"
#include "ScreenShot2.h"
#include "ShmImage.h"

#include "Fatal.h"
#include "Forms.h"

#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qg::wayland {

namespace {

Session* gSession = nullptr;

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* s = static_cast<Session*>(data);
  auto is = [interface](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
  if (is(wl_compositor_interface) && version >= 4)
    s->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (is(wl_shm_interface))
    s->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (is(wl_seat_interface) && !s->seat) {
    s->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
    s->input->Listen(s->seat);
  }
  else if (is(zwlr_layer_shell_v1_interface))
    s->layerShell = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 4u)));
  else if (is(wl_data_device_manager_interface) && !s->dataDevices)
    s->dataDevices = static_cast<wl_data_device_manager*>(
        wl_registry_bind(registry, name, &wl_data_device_manager_interface, std::min(version, 3u)));
  else if (is(wp_viewporter_interface))
    s->viewporter = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {onGlobal, onGlobalRemove};

}  // namespace

Session* session() { return gSession; }

void Fail(const WaylandError& error) { backend::Fatal(error.message); }

void Flush() {
  if (!gSession) return;
  // EAGAIN: the socket is full for now; the rest goes with the next flush.
  if (wl_display_flush(gSession->display) < 0 && errno != EAGAIN) Fail(connectionError(gSession->display));
}

Session& OpenSession() {
  if (gSession) return *gSession;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    Fail({WaylandError::Kind::NoCompositor, std::string("cannot connect to the Wayland compositor \"") +
                                                 (name ? name : "") + "\": " + std::strerror(errno)});
  }
  auto s = std::make_unique<Session>();
  s->display = display;
  s->input = std::make_unique<Input>(*s);
  s->registry = wl_display_get_registry(display);
  wl_registry_add_listener(s->registry, &kRegistry, s.get());
  if (wl_display_roundtrip(display) < 0) Fail(connectionError(display));
  const char* lacking = !s->compositor ? "wl_compositor (version 4)"
                        : !s->shm      ? "wl_shm"
                        : !s->seat     ? "wl_seat"
                        : !s->layerShell ? "zwlr_layer_shell_v1"
                        : !s->viewporter ? "wp_viewporter"
                                         : nullptr;
  if (lacking) Fail({WaylandError::Kind::Unsupported, std::string("the compositor offers no ") + lacking});
  s->outputs = std::make_unique<OutputList>(display);
  if (s->outputs->error()) Fail(s->outputs->error());
  WaylandError error;
  s->reader = makeScreencopyReader(display, *s->outputs, error);
  // KWin offers no screencopy: its screenshot interface reads the screen.
  WaylandError refused;
  if (!s->reader && error.kind == WaylandError::Kind::Unsupported) {
    WaylandError kwin;
    s->reader = makeScreenShot2Reader(display, *s->outputs, kwin);
    // The interface is KWin's, which draws edges unrounded and gives a held
    // pointer in the moved surface's frame.
    s->edges = Edges::WholePixels;
    s->heldPointerFollowsSurface = true;
    if (kwin.kind == WaylandError::Kind::NotAllowed)
      refused = kwin;
    else if (kwin)
      error = kwin;
  }
  if (!s->reader && !refused) Fail(error);
  // The veil comes first, over every output: the memory of its buffer
  // there, made on the readying thread (ShmMemory.h) while the program
  // starts up.
  for (const Output* o : s->outputs->outputs())
    readyShmMemory(std::size_t(o->geometry.modeWidth) * 4 * std::size_t(o->geometry.modeHeight), 1);
  s->input->LoadCursors();
  gSession = s.release();
  if (wl_display_roundtrip(display) < 0) Fail(connectionError(display));
  gSession->refused = refused;
  return *gSession;
}

void CloseSession() {
  if (!gSession) return;
  // Forms may outlive the session (the program's forms are statics): they
  // let go of their surfaces now, and make none after.
  for (LayerForm* f : LayerForm::All()) f->DropSurfaces();
  DropClipboard();
  Session* s = gSession;
  gSession = nullptr;
  s->input.reset();
  s->reader.reset();
  s->outputs.reset();
  // Buffers the compositor still held, and the globals: ours to free, the
  // connection's end does not.
  ShmImage::DiscardAll();
  dropReadyShmMemory();
  if (s->viewporter) wp_viewporter_destroy(s->viewporter);
  if (s->dataDevices) wl_data_device_manager_destroy(s->dataDevices);
  if (s->layerShell) zwlr_layer_shell_v1_destroy(s->layerShell);
  if (s->seat) wl_seat_destroy(s->seat);
  if (s->shm) wl_shm_destroy(s->shm);
  if (s->compositor) wl_compositor_destroy(s->compositor);
  if (s->registry) wl_registry_destroy(s->registry);
  wl_display_flush(s->display);
  wl_display_disconnect(s->display);
  delete s;
}

void RedrawForms() {
  if (!gSession) return;
  bool drew = false;
  // A form that cannot be drawn (no memory for its pixels) is an error for
  // the box, which is drawn over what the program can still show; the forms
  // after it are drawn in the next round.
  GuardedDispatch([&] {
    for (LayerForm* f : LayerForm::All()) drew = f->DrawIfDirty() || drew;
  });
  // A hidden form's buffers wait for the next form drawn, and no longer.
  if (drew) ShmImage::DropSpares();
  Flush();
}

}  // namespace qg::wayland
