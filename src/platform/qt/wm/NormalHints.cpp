#include "NormalHints.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <vector>

#include <xcb/xcb.h>
// Xlib after Qt's headers (X11.h includes none of Xlib).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qtbackend {

namespace {

// WM_SIZE_HINTS as it goes to the server: eighteen 32-bit fields.
struct WireSizeHints {
  uint32_t flags;
  int32_t x, y, width, height;
  int32_t minWidth, minHeight, maxWidth, maxHeight;
  int32_t widthInc, heightInc;
  int32_t minAspectNum, minAspectDen, maxAspectNum, maxAspectDen;
  int32_t baseWidth, baseHeight;
  uint32_t winGravity;
};
static_assert(sizeof(WireSizeHints) == 18 * 4);

// The form windows whose hints are ours, with the place each was given.
std::unordered_map<x11::XWindow, std::optional<TRect>>& Kept() {
  static auto* kept = new std::unordered_map<x11::XWindow, std::optional<TRect>>;  // Qt may write at exit
  return *kept;
}

WireSizeHints Ours(const std::optional<TRect>& placed) {
  WireSizeHints hints{};
  // The gravity Qt gives its windows too: the position is the client
  // window's own, whatever frame a manager adds.
  hints.flags = PWinGravity;
  hints.winGravity = StaticGravity;
  if (placed) {
    // The user's place and size as well as the program's: some managers honour
    // only the first when they decide where a new window goes.
    hints.flags |= USPosition | USSize | PPosition | PSize;
    hints.x = placed->Left;
    hints.y = placed->Top;
    hints.width = std::max(1, placed->Width());
    hints.height = std::max(1, placed->Height());
    // Its size is the program's alone, and a window that cannot be resized
    // is one a tiling manager floats instead of making it a tile.
    hints.flags |= PMinSize | PMaxSize;
    hints.minWidth = hints.maxWidth = hints.width;
    hints.minHeight = hints.maxHeight = hints.height;
  }
  return hints;
}

xcb_void_cookie_t Write(xcb_connection_t* c, xcb_window_t window, const void* hints) {
  return xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                             sizeof(WireSizeHints) / 4, hints);
}

// Qt offers _NET_WM_SYNC_REQUEST on every window it makes, with a counter.
// kwin shows a new window that has a counter only once the counter answers
// its first sync request, or after a one-second failsafe, and Qt answers
// only after a ConfigureNotify that follows the request: a pin showed up to
// a second late. The protocol paces a manager's interactive resizes, and a
// placed form's size is fixed, so its window goes without it.
void DropSyncRequest(xcb_connection_t* c, xcb_window_t window) {
  Display* d = x11::display();
  if (!d) return;
  static const auto protocols = xcb_atom_t(XInternAtom(d, "WM_PROTOCOLS", False)),
                    request = xcb_atom_t(XInternAtom(d, "_NET_WM_SYNC_REQUEST", False)),
                    counter = xcb_atom_t(XInternAtom(d, "_NET_WM_SYNC_REQUEST_COUNTER", False));
  if (!protocols || !request || !counter) return;
  if (auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), nullptr)) {
    if (r->type == XCB_ATOM_ATOM && r->format == 32) {
      const auto* offered = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
      const auto n = size_t(xcb_get_property_value_length(r)) / sizeof(xcb_atom_t);
      std::vector<xcb_atom_t> kept;
      std::copy_if(offered, offered + n, std::back_inserter(kept), [](xcb_atom_t a) { return a != request; });
      if (kept.size() != n)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, uint32_t(kept.size()),
                            kept.data());
    }
    std::free(r);
  }
  xcb_delete_property(c, window, counter);
}

}  // namespace

void SetNormalHints(x11::XWindow window, const TRect* placed) {
  auto& kept = Kept()[window];
  kept = placed ? std::optional<TRect>(*placed) : std::nullopt;
  const WireSizeHints hints = Ours(kept);
  Write(x11::connection(), xcb_window_t(window), &hints);
}

void MapWithHints(x11::XWindow window, const TRect* placed, const std::function<void()>& show) {
  // Ours before Qt's map request, and Qt's own write within show() is ours too.
  SetNormalHints(window, placed);
  if (placed) DropSyncRequest(x11::connection(), xcb_window_t(window));
  show();
  XFlush(x11::display());
}

void ForgetNormalHints(x11::XWindow window) { Kept().erase(window); }

}  // namespace qtbackend

// Qt's xcb plugin writes every window's WM_NORMAL_HINTS through this one
// function of libxcb-icccm. The program defines it and exports it (see
// CMakeLists.txt), so the plugin, loaded later, is bound to this one: a
// form's window gets ours in the very request that would have carried Qt's,
// any other window (a message box) Qt's, written as the library would.
extern "C" xcb_void_cookie_t xcb_icccm_set_wm_normal_hints(xcb_connection_t* c, xcb_window_t window,
                                                           const void* hints) {
  using namespace qtbackend;
  const auto it = Kept().find(window);
  if (it == Kept().end()) return Write(c, window, hints);
  const WireSizeHints ours = Ours(it->second);
  return Write(c, window, &ours);
}
