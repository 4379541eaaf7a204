#pragma once
// Why talking to the compositor failed, in words for the user and a kind the
// program can act on.
#include <string>

struct wl_display;

namespace qg::wayland {

struct WaylandError {
  enum class Kind {
    None,
    NoCompositor,    // no connection could be made
    CompositorGone,  // the connection broke
    ProtocolError,   // the compositor rejected a request of ours
    Unsupported,     // a protocol or pixel format we need is not offered
    OutputGone,      // an output went away (or changed) in the middle
    CopyFailed,      // the compositor declined to copy an output
  };
  Kind kind = Kind::None;
  std::string message;

  explicit operator bool() const { return kind != Kind::None; }
};

// What went wrong with a connection whose dispatch or flush failed.
WaylandError connectionError(wl_display* display);

}  // namespace qg::wayland
