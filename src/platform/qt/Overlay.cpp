#include "Overlay.h"

#include "Grab.h"

namespace qtbackend {

// No grab is coming any more.
OverlayExtras::~OverlayExtras() { ReleaseGrabBuffer(); }

void OverlayExtras::HoldKeyboard(bool hold) {
  if (hold)
    keyboard_.Take();
  else
    keyboard_.Release();
}

// The release then pays only for the copy.
void OverlayExtras::DragStarts() { PrepareGrabBuffer(); }

}  // namespace qtbackend
