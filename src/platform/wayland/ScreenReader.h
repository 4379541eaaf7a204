#pragma once
// Reading the screen: one small seam, so each kind of desktop plugs in its own
// way (wlroots' screencopy here; a portal or KWin's interface later).
#include "Pixels.h"
#include "Placement.h"
#include "WaylandError.h"

#include <cstdint>
#include <memory>

struct wl_display;

namespace qg::wayland {

class OutputList;

struct ScreenRead {
  Pixels pixels;
  WaylandError error;
};

class ScreenReader {
 public:
  virtual ~ScreenReader() = default;
  // The pixels of a rectangle of the physical desktop (see Placement.h), from
  // every output it touches, without the cursor, opaque; negative inverts the
  // colours of what was read. Pixels that no output shows are `outside`.
  virtual ScreenRead read(PixelRect desktop, bool negative, std::uint32_t outside = 0) = 0;
  // Readies what reads will need (the memory of each output's copy, in
  // place here and in the compositor): the first read of a 4K output
  // otherwise costs several times the next. It waits only until the copies
  // are asked for; a read waits for them to finish.
  virtual void prepare() {}
};

// Reads through zwlr_screencopy_manager_v1 into wl_shm buffers. Null, with
// the reason in error, when the compositor does not offer it. The outputs
// must outlive the reader.
std::unique_ptr<ScreenReader> makeScreencopyReader(wl_display* display, OutputList& outputs, WaylandError& error);

}  // namespace qg::wayland
