#include "Compositor.h"

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include "Beacon.h"
#include "X11.h"

// Xlib after Qt: its macros would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/sync.h>

namespace qtbackend {

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

// The beacon's two pixels, as it shows over the veil and as it shows once
// the veil has gone (kwin). Each is what the veil shows there, a few levels
// off in one channel: no person tells them from the veil, and the wait tells
// them from the veil, from the desktop and from each other.
using Pair = BeaconPair;
// Where the corner cannot be read: two colours no desktop is likely to show
// side by side.
constexpr Pair kFallbackUp = {0x03FC05, 0xFA06F9}, kFallbackAfter = {0xF904FA, 0x05FB03};

// A connection of our own: Qt's reader thread takes every event that comes
// on Qt's, and the damage reports must come to us.
struct Watch {
  xcb_connection_t* c = nullptr;
  xcb_window_t root = 0;
  xcb_atom_t managerSelection = 0;
  uint8_t damageEvent = 0;
  bool damage = false;
  // The beacon: its window (0 until first shown), whether it is mapped, and
  // the moment it went while the manager showed it (none: it did not).
  xcb_window_t beacon = 0;
  bool rootIsRgb24 = false;
  bool beaconMapped = false;
  // Made ready before the veil's map (its pictures painted, the tally made
  // where the manager reports frames), to be shown after it.
  bool beaconReady = false, tallyWanted = false;
  // The beacon's pictures: as it shows over the veil, and as it shows once
  // the veil has gone (kwin).
  xcb_pixmap_t beaconUp = 0, beaconAfter = 0;
  Pair up = kFallbackUp, after = kFallbackAfter;  // their pixels
  // kwin: the beacon took its second picture as the veil went; a frame
  // that shows it was drawn from what kwin knew after the veil's unmap.
  bool recoloured = false;
  std::optional<Clock::time_point> beaconGone;
  // Where the beacon was not on the screen as the veil went (a manager
  // still fading it in): the witness pixel then, and when.
  std::optional<std::pair<uint32_t, Clock::time_point>> witness;
  std::optional<std::array<uint32_t, 3>> spotAtHide;
  // The spot before the veil mapped.
  std::optional<std::array<uint32_t, 3>> spotBeforeVeil;
  // The tally: a window of one transparent pixel with a frame counter, which
  // stays on the screen while the veil goes. A manager that speaks the
  // frame protocol (mutter, muffin) tells it each frame it has drawn after
  // the counter moved: the first one after the veil's unmap is a screen
  // without the veil. Its counters are on Qt's connection, so that a bump
  // there reaches the server after the veil's unmap.
  xcb_window_t tally = 0;
  xcb_atom_t frameDrawn = 0, frameTimings = 0, supported = 0;
  unsigned long counter = 0;  // the extended counter (XSyncCounter)
  uint64_t serial = 0;        // its value, always even (a finished frame)
  bool tallyMapped = false;
  // What the manager has told: the highest serial of a frame drawn, and of
  // a frame presented; none yet.
  std::optional<uint64_t> drawn, presented;
  std::optional<uint64_t> awaited;  // the serial bumped as the veil went
  bool named = false, kwin = false;  // the window manager's name read; it is KWin
};

// The bound on the report of the frame after the veil's unmap (mutter took
// up to 580 ms beside four busy processes on two cores).
constexpr int kFrameBoundMs = 2000;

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
  watch.rootIsRgb24 = it.data->root_depth == 24;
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

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  xcb_atom_t atom = 0;
  if (auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr)) {
    atom = r->atom;
    std::free(r);
  }
  return atom;
}

// A visual of 32 bits with alpha on the root's screen (every compositing
// manager offers one); 0 if there is none.
xcb_visualid_t ArgbVisual(xcb_connection_t* c, xcb_window_t root) {
  for (auto s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s)) {
    if (s.data->root != root) continue;
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d)) {
      if (d.data->depth != 32) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return v.data->visual_id;
    }
  }
  return 0;
}

// Takes in a frame the manager reports to the tally.
void TakeFrameMessage(Watch& w, const xcb_generic_event_t* e) {
  if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return;
  const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
  if (m->window != w.tally || m->format != 32 || !m->type) return;
  std::optional<uint64_t>* seen = m->type == w.frameDrawn     ? &w.drawn
                                  : m->type == w.frameTimings ? &w.presented
                                                              : nullptr;
  if (!seen) return;
  const uint64_t serial = uint64_t(m->data.data32[0]) | uint64_t(m->data.data32[1]) << 32;
  if (!*seen || **seen < serial) *seen = serial;
}

void TakeFrameMessages(Watch& w) {
  while (xcb_generic_event_t* e = xcb_poll_for_event(w.c)) {
    TakeFrameMessage(w, e);
    std::free(e);
  }
}

bool ManagerRuns(const Watch& w) {
  if (!w.managerSelection) return false;
  auto* r = xcb_get_selection_owner_reply(w.c, xcb_get_selection_owner(w.c, w.managerSelection), nullptr);
  const bool owned = r && r->owner != XCB_NONE;
  std::free(r);
  return owned;
}

// Whether the manager reports the frames it draws to a window that asks
// (it lists _NET_WM_FRAME_DRAWN as supported: mutter and muffin do).
bool ReportsFrames(Watch& w) {
  if (!w.frameDrawn) w.frameDrawn = InternAtom(w.c, "_NET_WM_FRAME_DRAWN");
  if (!w.supported) w.supported = InternAtom(w.c, "_NET_SUPPORTED");
  if (!w.frameDrawn || !w.supported) return false;
  auto* r = xcb_get_property_reply(
      w.c, xcb_get_property(w.c, 0, w.root, w.supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
  if (!r) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
  const int n = r->format == 32 ? xcb_get_property_value_length(r) / 4 : 0;
  const bool listed = std::find(atoms, atoms + n, w.frameDrawn) != atoms + n;
  std::free(r);
  return listed;
}

void SetCardinal(Display* dpy, unsigned long window, const char* name, long value) {
  XChangeProperty(dpy, window, XInternAtom(dpy, name, False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
}

// One frame of the slowest monitor.
double FrameMs() {
  double hz = 1000;
  for (QScreen* s : QGuiApplication::screens())
    if (s->refreshRate() >= 1) hz = std::min(hz, s->refreshRate());
  return hz >= 1000 ? 1000.0 / 60 : 1000.0 / hz;
}

// The two pixels at the beacon's place and the one beside them (the veil
// there, while it is on the screen: the witness) as the screen shows them.
using Spot = std::array<uint32_t, 3>;

// The spot; none if it cannot be read.
std::optional<Spot> ReadSpot(const Watch& w) {
  auto* r = xcb_get_image_reply(w.c, xcb_get_image(w.c, XCB_IMAGE_FORMAT_Z_PIXMAP, w.root, 0, 0, 3, 1, ~0u), nullptr);
  if (!r) return std::nullopt;
  std::optional<Spot> px;
  if (r->depth == 24 && xcb_get_image_data_length(r) >= 12) {
    const auto* p = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
    px = Spot{p[0] & 0xFFFFFFu, p[1] & 0xFFFFFFu, p[2] & 0xFFFFFFu};
  }
  std::free(r);
  return px;
}

// Whether the spot shows the beacon in the given picture.
bool Shows(const std::optional<Spot>& px, const Pair& picture) {
  return px && (*px)[0] == picture[0] && (*px)[1] == picture[1];
}

// Polls the spot until it shows what `until` looks for; false at the
// deadline or where the spot cannot be read.
template <class Until>
bool WaitSpot(const Watch& w, Clock::time_point deadline, Until until) {
  for (;;) {
    const auto px = ReadSpot(w);
    if (!px) return false;
    if (until(*px)) return true;
    if (Clock::now() >= deadline) return false;
    poll(nullptr, 0, 2);
  }
}

// kwin, after the beacon took its second picture as the veil went: kwin
// reads the veil's unmap before that change, and draws the two in one frame
// (the veil skips its close animation), so the screen is without the veil
// once the corner shows the second picture. (kwin reports no frames, and
// lags the server by over a second on a busy machine: only the picture
// tells.) The beacon then goes too, and is awaited gone, so
// that the grab does not show it. False at the bound (kwin drew nothing, or
// something lies over the corner).
bool WaitRecoloured(Watch& w) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kFrameBoundMs);
  const Pair after = w.after;
  const bool drawn = WaitSpot(w, deadline, [&](const Spot& px) { return Shows(px, after); });
  xcb_unmap_window(w.c, w.beacon);
  xcb_flush(w.c);
  w.recoloured = false;
  return drawn && WaitSpot(w, deadline, [&](const Spot& px) { return !Shows(px, after); });
}

// The spot as it was before the veil: the spot back to that is a picture
// without any of the veil where the veil showed there as something else.
// Where it did not (the drag's hole lay over the corner), it is still one
// where the beacon was on the screen as the veil went: the beacon went
// after the veil, and shows wholly gone only once any fade of it is over,
// which began after the veil's.
std::optional<Spot> BareSpot(const Watch& w, bool beaconShown) {
  if (!w.spotBeforeVeil || !w.spotAtHide) return std::nullopt;
  if (!beaconShown && (*w.spotAtHide)[2] == (*w.spotBeforeVeil)[2]) return std::nullopt;
  return w.spotBeforeVeil;
}

// Once the veil has gone from a manager's picture (gone tells from the
// spot): returns when the picture has settled (a manager may fade windows
// out over many frames, and a software renderer draws them far apart), at
// once when the spot shows `bare` (the screen without the veil) again, or
// at the bound; false if it never went (nothing to go by).
template <class Gone>
bool WaitGone(const Watch& w, double frame, Clock::time_point start, Gone hasGone, const std::optional<Spot>& bare,
              double cap = 1000) {
  const double quiet = std::max(3 * frame, 50.0);
  std::optional<Spot> last;
  Clock::time_point changed;
  bool gone = false;
  for (;;) {
    const auto px = ReadSpot(w);
    if (!px) return false;
    if (px == bare) return true;
    const auto now = Clock::now();
    if (!gone) gone = hasGone(*px);
    if (px != last) changed = now;
    else if (gone && Ms(now - changed).count() >= quiet) return true;
    last = px;
    if (Ms(now - start).count() >= cap) return gone;
    poll(nullptr, 0, 2);
  }
}

bool CounterReady(Display* dpy) {
  static const bool ready = [dpy] {
    int event, error, major, minor;
    return XSyncQueryExtension(dpy, &event, &error) && XSyncInitialize(dpy, &major, &minor);
  }();
  return ready;
}

void SetCounter(Display* dpy, unsigned long counter, uint64_t value) {
  XSyncValue v;
  XSyncIntsToValue(&v, static_cast<unsigned>(value & 0xFFFFFFFFu), static_cast<int>(value >> 32));
  XSyncSetCounter(dpy, counter, v);
}

// Makes the tally once; false where it cannot be.
bool MakeTally(Watch& w) {
  if (w.tally) return true;
  Display* dpy = x11::display();
  const xcb_visualid_t visual = ArgbVisual(w.c, w.root);
  if (!dpy || !visual || !CounterReady(dpy)) return false;
  xcb_connection_t* c = w.c;
  w.frameTimings = InternAtom(c, "_NET_WM_FRAME_TIMINGS");
  const xcb_atom_t counterAtom = InternAtom(c, "_NET_WM_SYNC_REQUEST_COUNTER");
  const xcb_atom_t protocols = InternAtom(c, "WM_PROTOCOLS"), syncRequest = InternAtom(c, "_NET_WM_SYNC_REQUEST");
  if (!w.frameDrawn || !counterAtom || !protocols || !syncRequest) return false;
  XSyncValue zero;
  XSyncIntToValue(&zero, 0);
  // The basic counter and the extended one, as the frame protocol has them.
  const auto basic = XSyncCreateCounter(dpy, zero);
  w.counter = XSyncCreateCounter(dpy, zero);
  x11::Sync();
  const xcb_colormap_t colormap = xcb_generate_id(c);
  xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, w.root, visual);
  w.tally = xcb_generate_id(c);
  // Transparent: the screen shows what lies beneath it.
  const uint32_t values[] = {0, 0, 1, colormap};
  xcb_create_window(c, 32, w.tally, w.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
  xcb_free_colormap(c, colormap);
  const uint32_t counters[] = {static_cast<uint32_t>(basic), static_cast<uint32_t>(w.counter)};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.tally, counterAtom, XCB_ATOM_CARDINAL, 32, 2, counters);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w.tally, protocols, XCB_ATOM_ATOM, 32, 1, &syncRequest);
  // No input: a press at the screen's corner goes to the veil. (The shape is
  // set on Qt's connection: the window must be on the server first.)
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  x11::PassInputThrough(w.tally);
  return true;
}

// The manager's report of a frame drawn after the counter reached serial,
// presented where it tells that too; false at the bound.
bool WaitFrame(Watch& w, uint64_t serial, Clock::time_point deadline) {
  for (;;) {
    TakeFrameMessages(w);
    const auto& told = w.presented ? w.presented : w.drawn;
    if (told && *told >= serial) return true;
    const double left = Ms(deadline - Clock::now()).count();
    if (left <= 0 || xcb_connection_has_error(w.c)) return false;
    pollfd p{xcb_get_file_descriptor(w.c), POLLIN, 0};
    poll(&p, 1, std::max(1, int(left + 0.5)));
  }
}

// The window manager's name as it gives it on its check window; empty if
// it gives none.
std::string ManagerName(Watch& w) {
  const xcb_atom_t check = InternAtom(w.c, "_NET_SUPPORTING_WM_CHECK"), name = InternAtom(w.c, "_NET_WM_NAME"),
                   utf8 = InternAtom(w.c, "UTF8_STRING");
  if (!check || !name || !utf8) return {};
  xcb_window_t window = 0;
  if (auto* r = xcb_get_property_reply(w.c, xcb_get_property(w.c, 0, w.root, check, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
    if (r->format == 32 && xcb_get_property_value_length(r) >= 4)
      window = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
  }
  if (!window) return {};
  std::string text;
  if (auto* r = xcb_get_property_reply(w.c, xcb_get_property(w.c, 0, window, name, utf8, 0, 64), nullptr)) {
    if (r->format == 8)
      text.assign(static_cast<const char*>(xcb_get_property_value(r)), size_t(xcb_get_property_value_length(r)));
    std::free(r);
  }
  return text;
}

}  // namespace

void SkipCloseAnimation(unsigned long window) {
  if (Display* dpy = x11::display()) SetCardinal(dpy, window, "_KDE_NET_WM_SKIP_CLOSE_ANIMATION", 1);
}

namespace {

// The beacon's pictures as the veil shows at the corner now (its colour at
// alpha over the desktop as it was before the veil), into its pixmaps.
void PaintBeacon(Watch& w, const QColor& veil, uint8_t alpha) {
  if (w.spotBeforeVeil) {
    const auto& d = *w.spotBeforeVeil;
    const BeaconColours b = BeaconColoursOver({d[0], d[1]}, veil.rgb() & 0xFFFFFFu, alpha);
    w.up = b.up;
    w.after = b.after;
  } else {
    w.up = kFallbackUp;
    w.after = kFallbackAfter;
  }
  xcb_connection_t* c = w.c;
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, w.beaconUp, 0, nullptr);
  xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w.beaconUp, gc, 2, 1, 0, 0, 0, 24, sizeof w.up,
                reinterpret_cast<const uint8_t*>(w.up.data()));
  xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w.beaconAfter, gc, 2, 1, 0, 0, 0, 24, sizeof w.after,
                reinterpret_cast<const uint8_t*>(w.after.data()));
  xcb_free_gc(c, gc);
}

}  // namespace

void ReadyBeacon(const QColor& veil, uint8_t alpha) {
  Watch* w = OpenWatch();
  if (!w) return;
  w->beaconReady = false;
  if (!w->rootIsRgb24 || !x11::display() || !ManagerRuns(*w)) return;
  xcb_connection_t* c = w->c;
  if (!w->beacon) {
    // Its picture is its background: the server draws it, nothing else.
    w->beaconUp = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, w->beaconUp, w->root, 2, 1);
    w->beaconAfter = xcb_generate_id(c);
    xcb_create_pixmap(c, 24, w->beaconAfter, w->root, 2, 1);
    w->beacon = xcb_generate_id(c);
    const uint32_t values[] = {w->beaconUp, 1};
    xcb_create_window(c, 24, w->beacon, w->root, 0, 0, 2, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    // It lies over the veil at the screen's corner, where a drag may well
    // start: the press must reach the veil. The window is made on our own
    // connection, so it must be on the server before Qt's names it. It goes
    // at once where the veil does (kwin would fade it out).
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    x11::PassInputThrough(w->beacon);
    SkipCloseAnimation(w->beacon);
  }
  PaintBeacon(*w, veil, alpha);
  xcb_change_window_attributes(c, w->beacon, XCB_CW_BACK_PIXMAP, &w->beaconUp);
  w->recoloured = false;
  w->tallyWanted = ReportsFrames(*w) && MakeTally(*w);
  if (!w->named) {
    w->kwin = ManagerName(*w) == "KWin";
    w->named = true;
  }
  // All of it on the server before Qt's connection names the windows.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  w->beaconReady = true;
}

void ShowBeacon() {
  Watch* w = OpenWatch();
  if (!w || !w->beaconReady || !x11::display()) return;
  w->beaconReady = false;
  // On Qt's connection, after the veil's map: above the veil without a
  // round trip (the server may take a while over a new 4K window's map).
  xcb_connection_t* qt = x11::connection();
  const uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(qt, w->beacon, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  xcb_map_window(qt, w->beacon);
  // NOTE: the tally lies above the beacon. Under it, the manager takes it for
  // a window nobody sees and reports its frames on a timer, drawn or not.
  if (w->tallyWanted) {
    xcb_configure_window(qt, w->tally, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_map_window(qt, w->tally);
    w->tallyMapped = true;
  }
  xcb_flush(qt);
  w->beaconMapped = true;
  w->beaconGone.reset();
  w->witness.reset();
}

bool BeaconWatched() {
  Watch* w = OpenWatch();
  if (!w || !w->beaconMapped || !w->beacon || xcb_connection_has_error(w->c)) return false;
  // Nothing of ours asks for the beacon's property changes: whoever does is
  // another client.
  auto* a = xcb_get_window_attributes_reply(w->c, xcb_get_window_attributes(w->c, w->beacon), nullptr);
  const bool watched = a && (a->all_event_masks & XCB_EVENT_MASK_PROPERTY_CHANGE);
  std::free(a);
  return watched;
}

void BeaconFollowsVeil(const QColor& veil, uint8_t alpha) {
  Watch* w = OpenWatch();
  if (!w || !w->beaconMapped || !w->beacon || xcb_connection_has_error(w->c)) return;
  PaintBeacon(*w, veil, alpha);
  // A server may copy a background pixmap when it is set: set again.
  xcb_change_window_attributes(w->c, w->beacon, XCB_CW_BACK_PIXMAP, &w->beaconUp);
  xcb_clear_area(w->c, 0, w->beacon, 0, 0, 0, 0);
  xcb_flush(w->c);
}

bool NoteCornerBeforeVeil() {
  Watch* w = OpenWatch();
  if (!w) return false;
  w->spotBeforeVeil.reset();
  const bool runs = ManagerRuns(*w);
  if (runs && w->rootIsRgb24 && x11::display()) w->spotBeforeVeil = ReadSpot(*w);
  return runs;
}

void HideBeacon() {
  Watch* w = OpenWatch();
  if (!w || !w->beaconMapped) return;
  w->beaconMapped = false;
  if (!x11::display() || xcb_connection_has_error(w->c)) return;
  // The veil's unmap first: it goes out on Qt's connection.
  x11::Sync();
  const auto spot = ReadSpot(*w);
  const bool shown = Shows(spot, w->up);
  w->spotAtHide = spot;
  w->witness.reset();
  if (w->kwin && !w->tallyMapped) {
    // kwin: the beacon stays, and shows its second picture.
    xcb_change_window_attributes(w->c, w->beacon, XCB_CW_BACK_PIXMAP, &w->beaconAfter);
    xcb_clear_area(w->c, 0, w->beacon, 0, 0, 0, 0);
    xcb_flush(w->c);
    w->recoloured = true;
    // The grab that follows at once takes it away; where none does (the
    // capture cancelled), it goes once the program is back in its loop.
    if (QCoreApplication::instance())
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [] {
            Watch* w = OpenWatch();
            if (!w || !w->recoloured || xcb_connection_has_error(w->c)) return;
            w->recoloured = false;
            xcb_unmap_window(w->c, w->beacon);
            xcb_flush(w->c);
          },
          Qt::QueuedConnection);
    return;
  }
  xcb_unmap_window(w->c, w->beacon);
  xcb_flush(w->c);
  if (shown)
    w->beaconGone = Clock::now();
  else if (spot)
    w->witness = std::pair{(*spot)[2], Clock::now()};
  if (w->tallyMapped) {
    // After the veil's unmap on the same connection, and after the beacon's
    // (a round trip on ours): the manager hears of the new value once it
    // has heard of both.
    std::free(xcb_get_input_focus_reply(w->c, xcb_get_input_focus(w->c), nullptr));
    w->serial += 2;
    SetCounter(x11::display(), w->counter, w->serial);
    XFlush(x11::display());
    w->awaited = w->serial;
  }
}

void WaitForCompositor() {
  Watch* w = OpenWatch();
  if (!w || !ManagerRuns(*w)) return;
  // The program's requests are done; what the manager draws from now on is
  // its answer to them.
  x11::Sync();
  const double frame = FrameMs();
  if (w->awaited) {
    const uint64_t serial = *w->awaited;
    w->awaited.reset();
    // A manager busy with other windows draws late, but draws: bounded all
    // the same, since one may stop reporting.
    const bool drawn = WaitFrame(*w, serial, Clock::now() + std::chrono::milliseconds(kFrameBoundMs));
    xcb_unmap_window(w->c, w->tally);
    xcb_flush(w->c);
    w->tallyMapped = false;
    // A manager that fades windows out can have drawn that frame with the
    // veil still on the screen: the beacon shows it.
    if (drawn && !(w->beaconGone && Shows(ReadSpot(*w), w->up))) {
      w->beaconGone.reset();
      w->witness.reset();
      return;
    }
  }
  if (w->recoloured) {
    // kwin: the picture tells; at the bound there is nothing better to go by.
    WaitRecoloured(*w);
    return;
  }
  // The beacon tells when the veil left the manager's picture; where it was
  // not in that picture itself, the pixel beside it does; where that never
  // changes (the veil not drawn yet, or covered), the damage the manager
  // draws is all there is to go by.
  if (w->beaconGone) {
    const Pair up = w->up;
    const bool settled =
        WaitGone(*w, frame, *w->beaconGone, [&](const Spot& px) { return !Shows(px, up); }, BareSpot(*w, true));
    w->beaconGone.reset();
    if (settled) return;
  } else if (w->witness) {
    // The beacon was not on the screen (kwin fades a window in, over 150 ms
    // and more on a busy machine): the veil beside it goes by the witness.
    const auto [was, since] = *w->witness;
    w->witness.reset();
    const bool settled =
        WaitGone(*w, frame, since, [was](const Spot& px) { return px[2] != was; }, BareSpot(*w, false));
    if (settled) return;
  }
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
      TakeFrameMessage(*w, e);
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
