// The X11 requests the backend makes itself. They go through Qt's own
// connection, so that they reach the server in order with Qt's requests (an
// unmap before the grab that follows it). Everything here is in physical
// pixels, the way the server counts them.
#pragma once
#include <cstdint>
#include <vector>

#include "Types.h"

typedef struct _XDisplay Display;
struct xcb_connection_t;
class QColor;

namespace qtbackend::x11 {

using XWindow = unsigned long;

Display* display();
xcb_connection_t* connection();
XWindow Root();

// The root window spans every monitor.
TRect RootGeometry();
// The live pointer in root coordinates.
TPoint QueryPointer();
// 1 left, 2 middle, 3 right.
bool ButtonDown(int button);
// Where the window's top-left pixel lies on the root, through any frame.
TPoint RootOrigin(XWindow window);
// r in the parent's coordinates; a size below 1 becomes 1.
void MoveResize(XWindow window, const TRect& r);
// One request: to r (when given, as MoveResize) and above its siblings
// (when raise).
void Configure(XWindow window, const TRect* r, bool raise);
// _NET_WM_WINDOW_OPACITY: 255 is opaque.
void SetOpacity(XWindow window, uint8_t alpha);
// Bounding and input shape; nullptr removes both.
void SetShape(XWindow window, const TRegion* region);
// An empty input region: clicks go to whatever lies beneath the window.
void PassInputThrough(XWindow window);
void UngrabPointer();
// Returns once the server has handled every request sent so far.
void Sync();

// The pixel value of a colour in a window's visual.
// In a visual with alpha (depth 32) the colour is laid at alpha, premultiplied,
// as a compositor blends it.
struct Visual {
  int depth = 24;
  unsigned long redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
  uint8_t alpha = 255;
  unsigned long Pixel(const QColor& c) const;
};
Visual VisualOf(XWindow window);

}  // namespace qtbackend::x11
