// The Linux program's backends, in the order the start-up choice tries
// them, and the platform chosen at the first call.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Backend.h"
#include "Choice.h"
#include "Probe.h"
#include "WaylandBackend.h"
#include "X11Backend.h"

namespace backend {

namespace {

struct Entry {
  choice::Candidate candidate;
  Platform& (*make)();
};

std::vector<Entry> Entries() {
  auto wlroots = [] {
    const qg::wayland::CompositorOffer o = qg::wayland::ProbeCompositor();
    return choice::Offer{o.reached, o.why, o.missing, choice::Reader::Screencopy};
  };
  return {
      {{"wayland", "Wayland", true, wlroots, {}}, WaylandPlatform},
      {{"x11", "X11", false, {}, "through XWayland instead, where the veil may be opaque and the copy black"},
       X11Platform},
  };
}

Platform& Choose() {
  const std::vector<Entry> entries = Entries();
  std::vector<choice::Candidate> candidates;
  for (const Entry& e : entries) candidates.push_back(e.candidate);
  const choice::Decision d = choice::Decide(std::getenv(choice::kSwitch), std::getenv("WAYLAND_DISPLAY"), candidates);
  if (!d.refusal.empty()) {
    std::fprintf(stderr, "quillglass: %s\n", d.refusal.c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (!d.note.empty()) std::fprintf(stderr, "quillglass: %s\n", d.note.c_str());
  return entries[d.chosen].make();
}

}  // namespace

Platform& Active() {
  static Platform& chosen = Choose();
  return chosen;
}

}  // namespace backend
