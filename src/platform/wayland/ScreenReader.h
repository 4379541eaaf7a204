#pragma once
// Reading the screen: one small seam, so each kind of desktop plugs in its own
// way (wlroots' screencopy here; a portal or KWin's interface later).
#include "Placement.h"
#include "WaylandError.h"

#include <cstdint>
#include <memory>
#include <vector>

struct wl_display;

namespace qg::wayland {

class OutputList;

// 0xAARRGGBB, rows top to bottom, width * height of them. Pixels that no
// output shows are 0 (transparent).
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
  std::uint32_t at(int x, int y) const { return argb[std::size_t(y) * width + x]; }
};

struct ScreenRead {
  Pixels pixels;
  WaylandError error;
};

class ScreenReader {
 public:
  virtual ~ScreenReader() = default;
  // The pixels of a rectangle of the physical desktop (see Placement.h), from
  // every output it touches, without the cursor; negative inverts the colours
  // of what was read.
  virtual ScreenRead read(PixelRect desktop, bool negative) = 0;
};

// Reads through zwlr_screencopy_manager_v1 into wl_shm buffers. Null, with
// the reason in error, when the compositor does not offer it. The outputs
// must outlive the reader.
std::unique_ptr<ScreenReader> makeScreencopyReader(wl_display* display, OutputList& outputs, WaylandError& error);

}  // namespace qg::wayland
