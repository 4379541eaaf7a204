#pragma once
// Reading the screen: one small seam, so each kind of desktop plugs in its own
// way (wlroots' screencopy in the Wayland backend; a portal or KWin's
// interface, over the bus, for either Linux backend). Neither backend's
// headers: both may include it.
#include "Picture.h"
#include "PixelRect.h"
#include "ReadError.h"

#include <cstdint>

namespace qg::screen {

struct ScreenRead {
  Pixels pixels;
  ReadError error;
};

class ScreenReader {
 public:
  virtual ~ScreenReader() = default;
  // The pixels of a rectangle of the physical desktop (see
  // wayland/Placement.h), from every output it touches, without the cursor,
  // opaque; negative inverts the colours of what was read. Pixels that no
  // output shows are `outside`.
  virtual ScreenRead read(PixelRect desktop, bool negative, std::uint32_t outside = 0) = 0;
  // Readies what reads will need (the memory of each output's copy, in
  // place here and in the compositor): the first read of a 4K output
  // otherwise costs several times the next. It waits only until the copies
  // are asked for; a read waits for them to finish.
  virtual void prepare() {}
};

}  // namespace qg::screen
