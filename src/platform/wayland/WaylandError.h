#pragma once
// Why talking to the compositor failed, in words for the user and a kind the
// program can act on.
#include "ReadError.h"

struct wl_display;

namespace qg::wayland {

using WaylandError = screen::ReadError;

// What went wrong with a connection whose dispatch or flush failed.
WaylandError connectionError(wl_display* display);

}  // namespace qg::wayland
