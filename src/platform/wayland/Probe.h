#pragma once
// Whether the compositor named by WAYLAND_DISPLAY offers what the native
// backend needs, asked over a connection of its own that is closed again.
#include <string>
#include <vector>

namespace qg::wayland {

struct CompositorOffer {
  bool reached = false;
  std::string why;                   // when not reached
  std::vector<std::string> missing;  // each: the interface and what it is for (a screen reader aside)
  bool screencopy = false;           // wlroots' way to read the screen
};

CompositorOffer ProbeCompositor();

}  // namespace qg::wayland
