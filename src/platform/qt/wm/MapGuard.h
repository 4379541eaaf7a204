// When to ask whether a window the window manager placed or sized on mapping
// goes back.
#pragma once
#include <optional>

#include "Types.h"
#include "X11.h"

namespace qtbackend {

// Some window managers still move a mapping window (xfwm4 pushes one that
// crosses a monitor edge onto one monitor) or resize it. Whether it goes
// back is the layer's to say; the X11 part is when to ask: at the first
// showing after a map or placing, once the manager has had its say.
class MapGuard {
 public:
  // The window is being mapped, or moved or resized while mapped: the next
  // showing checks that it got there.
  void Arm() { armed_ = true; }
  // Mapped and not shown yet: a move now is the window manager's placing
  // it, which the first showing settles.
  bool Armed() const { return armed_; }
  // The window shows for the first time since it was mapped or placed:
  // where it now lies, to ask the layer about; nothing otherwise.
  std::optional<TRect> Shown(x11::XWindow window);

 private:
  bool armed_ = false;
};

}  // namespace qtbackend
