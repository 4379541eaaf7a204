#pragma once
// The screen reader of wlroots compositors.
#include "ScreenReader.h"
#include "WaylandError.h"

#include <memory>

struct wl_display;

namespace qg::wayland {

class OutputList;

using screen::Pixels;
using screen::ScreenRead;
using screen::ScreenReader;

// Reads through zwlr_screencopy_manager_v1 into wl_shm buffers. Null, with
// the reason in error, when the compositor does not offer it. The outputs
// must outlive the reader.
std::unique_ptr<ScreenReader> makeScreencopyReader(wl_display* display, OutputList& outputs, WaylandError& error);

}  // namespace qg::wayland
