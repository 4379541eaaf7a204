// What each backend (win32, qt, the null test backend) provides. The portable
// layer keeps all state and rules; a backend mirrors that state onto the
// screen and reports user input back through the Dispatch* entry points of
// TForm and TTrackBar.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Types.h"

class TForm;
class TTrackBar;

namespace backend {

// One native top-level window. Static traits (stay-on-top, colour key,
// taskbar button, caption, cursor, colour) are read from the TForm when the
// window is made; the rest arrives through these calls.
class FormImpl {
 public:
  virtual ~FormImpl() = default;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetBounds(const TRect& screenRect) = 0;  // the window has no frame
  virtual void SetAlpha(uint8_t alpha) = 0;
  // nullptr: no region, the whole window is drawn. Otherwise the union of the
  // rectangles, in window coordinates.
  virtual void SetRegion(const std::vector<TRect>* rects) = 0;
  virtual void BringToFront() = 0;
  // Interactive move; returns once the left button is up.
  virtual void SystemMove() = 0;
  virtual int GetSystemMetrics(int index) = 0;  // for this window's DPI
  virtual int PixelsPerInch() = 0;
  // The look of the children (picture, caption, bevel, layout) changed.
  virtual void Invalidate() = 0;
};
std::unique_ptr<FormImpl> CreateFormImpl(TForm& form);

// A native track bar inside a form's window. Sync() mirrors the control's
// whole portable state (range, position, bounds, visibility, orientation).
class TrackBarImpl {
 public:
  virtual ~TrackBarImpl() = default;
  virtual void Sync() = 0;
};
std::unique_ptr<TrackBarImpl> CreateTrackBarImpl(TTrackBar& trackBar, FormImpl& parent);

// Pixels in the display's own format.
class BitmapImpl {
 public:
  virtual ~BitmapImpl() = default;
  virtual std::unique_ptr<BitmapImpl> Clone() const = 0;
};
// The grab: a new device-format bitmap of rect's size, white before the copy,
// then one block transfer from the screen with rop (SRCCOPY or SRCINVERT).
// Raises EPlatformError on failure, after giving back what it took.
std::unique_ptr<BitmapImpl> GrabScreen(const TRect& rect, uint32_t rop);

void Initialize();
void Finalize();
// Waits for at least one message and dispatches what is there. Returns false
// once the quit message has been retrieved.
bool HandleMessage();
void PostQuit();
void ShowErrorBox(const std::string& title, const std::string& message);
TRect VirtualDesktop();
// Screen position of the pointer when the message being dispatched happened.
TPoint CursorPos();
bool ReleaseCapture();

// One veil at a time on a display (X11) or in a session (Windows): a copy
// holds the claim while its modal form runs, and a copy that starts while
// another holds it ends at once. TakeVeilClaim is false when another copy
// holds it.
bool TakeVeilClaim();
void DropVeilClaim();
bool VeilClaimedElsewhere();

}  // namespace backend
