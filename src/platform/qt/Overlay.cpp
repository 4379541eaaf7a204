#include "Overlay.h"

#include "Grab.h"

namespace qtbackend {

// No grab is coming any more.
OverlayExtras::~OverlayExtras() { ReleaseGrabBuffer(); }

void OverlayExtras::HoldKeyboard(bool hold) {
  if (hold) {
    sink_.Show();
    keyboard_.Take();
  } else {
    keyboard_.Release();
    sink_.Hide();
  }
}

// The grab's segment gets ready while the veil comes up: a capture released
// as soon as the veil shows (from a key binding) finds it (nearly) ready.
void OverlayExtras::BeforeMap(x11::XWindow window, const TRect& bounds, const QColor& colour) {
  PrepareGrabBuffer();
  backdrop_.BeforeMap(window, bounds, colour);
}

// The release then pays only for the copy (a no-op when the veil's map made
// the segment ready).
void OverlayExtras::DragStarts() { PrepareGrabBuffer(); }

}  // namespace qtbackend
