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
  return {
      {{"wayland", "Wayland", true, wayland, {}}, WaylandPlatform},
      {{"x11", "X11", false, {}, "through XWayland instead, where the veil may be opaque and the copy black"},
       X11Platform},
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
