#include "NormalHints.h"

#include <algorithm>

// Xlib after Qt's headers (X11.h includes none of Xlib).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qtbackend {

void SetNormalHints(x11::XWindow window, const TRect* placed) {
  XSizeHints hints{};
  // The gravity Qt gives its windows too: the position is the client
  // window's own, whatever frame a manager adds.
  hints.flags = PWinGravity;
  hints.win_gravity = StaticGravity;
  if (placed) {
    // The user's place and size as well as the program's: some managers honour
    // only the first when they decide where a new window goes.
    hints.flags |= USPosition | USSize | PPosition | PSize;
    hints.x = placed->Left;
    hints.y = placed->Top;
    hints.width = std::max(1, placed->Width());
    hints.height = std::max(1, placed->Height());
    // Its size is the program's alone, and a window that cannot be resized
    // is one a tiling manager floats instead of making it a tile.
    hints.flags |= PMinSize | PMaxSize;
    hints.min_width = hints.max_width = hints.width;
    hints.min_height = hints.max_height = hints.height;
  }
  XSetWMNormalHints(x11::display(), window, &hints);
}

void MapWithHints(x11::XWindow window, const TRect* placed, const std::function<void()>& show) {
  Display* d = x11::display();
  // Qt writes its hints and maps in one call, with nothing of ours in
  // between; a window manager reads the hints when it gets the map request.
  // Holding the server meanwhile keeps the manager's requests waiting until
  // ours have replaced Qt's, so it never sees Qt's.
  XGrabServer(d);
  show();
  SetNormalHints(window, placed);
  XUngrabServer(d);
  XFlush(d);
}

}  // namespace qtbackend
