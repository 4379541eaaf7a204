// The Linux program's backends, in the order the start-up choice tries
// them, and the platform chosen at the first call.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Backend.h"
#include "Choice.h"
#include "Fatal.h"
#include "Probe.h"
#include "ScreenShot2.h"
#include "WaylandBackend.h"
#include "X11Backend.h"

namespace backend {

namespace {

struct Entry {
  choice::Candidate candidate;
  Platform& (*make)();
};

std::vector<Entry> Entries() {
  // Screencopy (wlroots), else KWin's screenshot interface on the session
  // bus, reads the screen.
  auto wayland = [] {
    const qg::wayland::CompositorOffer o = qg::wayland::ProbeCompositor();
    return choice::WaylandOffer(o.reached, o.why, o.missing, o.screencopy, [] {
      std::string why;
      return qg::wayland::screenShotOffered("", why);
    });
  };
  // Where the compositor cannot place our surfaces or be read (GNOME), X11
  // windows through XWayland are placed where they ask and kept above, and
  // the screen comes from the desktop's screenshot portal.
  auto xwayland = [] {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return choice::Offer{true, {}, {}, choice::Reader::Portal};
    return choice::Offer{true, {}, {"an XWayland display (DISPLAY is not set)"}, choice::Reader::None};
  };
  return {
      {{"wayland", "Wayland", true, wayland, {}}, WaylandPlatform},
      {{"xwayland", "X11 through XWayland", true, xwayland,
        "X11 through XWayland instead, with the screen read through the desktop's screenshot portal"},
       X11Platform},
      {{"x11", "X11", false, {}, "on X11 instead"}, X11Platform},
  };
}

Platform& Choose() {
  const std::vector<Entry> entries = Entries();
  std::vector<choice::Candidate> candidates;
  for (const Entry& e : entries) candidates.push_back(e.candidate);
  const choice::Decision d = choice::Decide(std::getenv(choice::kSwitch), std::getenv("WAYLAND_DISPLAY"), candidates);
  if (!d.refusal.empty()) Fatal(d.refusal);
  if (!d.note.empty()) std::fprintf(stderr, "quillglass: %s\n", d.note.c_str());
  return entries[d.chosen].make();
}

}  // namespace

Platform& Active() {
  static Platform& chosen = Choose();
  return chosen;
}

}  // namespace backend
