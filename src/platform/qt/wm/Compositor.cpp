#include "Compositor.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include "X11.h"

namespace qtbackend {

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// A connection of our own: Qt's reader thread takes every event that comes
// on Qt's, and the damage reports must come to us.
struct Watch {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t managerSelection = 0;
  uint8_t damageEvent = 0;
  bool damage = false;
};

Watch* OpenWatch() {
  static Watch watch;
  static bool opened = false;
  if (opened) return watch.c ? &watch : nullptr;
  opened = true;
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return nullptr;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return nullptr;
  }
  watch.c = c;
  watch.root = it.data->root;
  const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
  if (auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr)) {
    watch.managerSelection = r->atom;
    std::free(r);
  }
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_damage_id);
  if (ext && ext->present) {
    if (auto* v = xcb_damage_query_version_reply(
            c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr)) {
      watch.damage = true;
      watch.damageEvent = ext->first_event + XCB_DAMAGE_NOTIFY;
      std::free(v);
    }
  }
  return &watch;
}

bool ManagerRuns(const Watch& w) {
  if (!w.managerSelection) return false;
  auto* r = xcb_get_selection_owner_reply(w.c, xcb_get_selection_owner(w.c, w.managerSelection), nullptr);
  const bool owned = r && r->owner != XCB_NONE;
  std::free(r);
  return owned;
}

// One frame of the slowest monitor.
double FrameMs() {
  double hz = 1000;
  for (QScreen* s : QGuiApplication::screens())
    if (s->refreshRate() >= 1) hz = std::min(hz, s->refreshRate());
  return hz >= 1000 ? 1000.0 / 60 : 1000.0 / hz;
}

}  // namespace

bool CompositingManagerRuns() {
  const Watch* w = OpenWatch();
  return w && ManagerRuns(*w);
}

void WaitForCompositor() {
  Watch* w = OpenWatch();
  if (!w || !ManagerRuns(*w)) return;
  // The program's requests are done; what the manager draws from now on is
  // its answer to them.
  x11::Sync();
  const double frame = FrameMs();
  const auto start = Clock::now();
  if (!w->damage) {
    // Nothing to watch: a manager that redraws in step with the monitor has
    // done so within two frames.
    const int ms = int(2 * frame + 0.5);
    poll(nullptr, 0, ms);
    return;
  }
  // NOTE: the manager draws the screen on the root or its overlay window;
  // damage on the root reports both. It may draw a frame it began before it
  // saw the change (the old picture), then the new one, then fade for a
  // while: the screen is taken as settled once it has been drawn and stays
  // untouched for two frames.
  const xcb_damage_damage_t damage = xcb_generate_id(w->c);
  xcb_damage_create(w->c, damage, w->root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
  xcb_flush(w->c);
  const double firstBound = 4 * frame, quiet = 2 * frame, cap = 500;
  bool drawn = false;
  auto last = start;
  for (;;) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(w->c)) {
      if ((e->response_type & 0x7F) == w->damageEvent) {
        drawn = true;
        last = Clock::now();
        xcb_damage_subtract(w->c, damage, XCB_NONE, XCB_NONE);
      }
      std::free(e);
    }
    xcb_flush(w->c);
    const auto now = Clock::now();
    const double sinceStart = Ms(now - start).count(), sinceLast = Ms(now - last).count();
    double wait;
    if (sinceStart >= cap) break;
    if (drawn) {
      if (sinceLast >= quiet) break;
      wait = quiet - sinceLast;
    } else {
      if (sinceStart >= firstBound) break;
      wait = firstBound - sinceStart;
    }
    pollfd p{xcb_get_file_descriptor(w->c), POLLIN, 0};
    poll(&p, 1, std::max(1, int(std::min(wait, cap - sinceStart) + 0.5)));
    if (xcb_connection_has_error(w->c)) return;
  }
  xcb_damage_destroy(w->c, damage);
  xcb_flush(w->c);
}

}  // namespace qtbackend
