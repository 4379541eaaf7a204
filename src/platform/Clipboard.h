// The system clipboard, for the one thing the program puts there: a
// picture. What becomes of it once the program ends is the system's (kept
// by Windows; on X11 and Wayland kept where a clipboard manager takes it
// over).
#pragma once
#include "Graphics.h"

class TClipboard {
 public:
  // The picture's bitmap, at its full size, becomes the clipboard's content.
  // An empty picture leaves the clipboard as it is. Raises EPlatformError
  // when the clipboard cannot be had.
  void Assign(const TPicture& Source);
};

TClipboard* Clipboard();
