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

// The release then pays only for the copy.
void OverlayExtras::DragStarts() { PrepareGrabBuffer(); }

}  // namespace qtbackend
