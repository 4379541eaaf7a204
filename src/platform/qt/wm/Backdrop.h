// Without a compositing manager the X server draws no window opacity, and
// a desktop overlay would be an opaque sheet over a desktop the user cannot see.
// There the overlay shows, beneath everything else in it, the desktop as it was
// the moment before the overlay appeared, with the overlay's colour laid over it
// at the overlay's opacity: the look a compositing manager gives it. The X
// server blends (XRender); the pixels never come to the program. The overlay's
// shape cuts this picture too, so a hole still shows the live screen.
#pragma once
#include <QColor>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "Types.h"
#include "X11.h"

struct _XDisplay;  // Xlib's Display

namespace qtbackend {

class Backdrop {
 public:
  // At the program's start, once Qt has connected: the server readies the
  // memory of the first desktop copy while the program starts, on a
  // connection of the program's own (taken over), which goes once that
  // copy is done with.
  static void StartEarly(_XDisplay* own);

  Backdrop() = default;
  ~Backdrop();
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;

  // Just before the overlay maps at bounds (root coordinates). Nothing where a
  // compositing manager runs (it draws the window's opacity itself) or the
  // server cannot blend.
  void BeforeMap(x11::XWindow overlay, const TRect& bounds, const QColor& colour);
  // Just after: takes the desktop of this moment and lays the colour over it.
  void AfterMap();
  // The overlay's opacity (255 opaque); while shown, blended again at once.
  void SetAlpha(uint8_t alpha);
  // The overlay is off the screen: its pictures go.
  void Hide();
  bool Shown() const { return window_ != 0; }

 private:
  // The blend as the window's background; repaint: on the screen too.
  void Blend(bool repaint);
  // Sets the overlay's opacity again once the compositing manager has heard
  // of the overlay.
  void RetellOpacityOnceHeard();

  uint8_t alpha_ = 255;
  QColor colour_;
  x11::XWindow window_ = 0;  // a child of the overlay with the blend as its background
  bool beacon_ = false;      // the compositor's beacon went up with this window
  x11::XWindow overlay_ = 0;
  bool composited_ = false;  // a compositing manager ran as the overlay mapped
  std::unique_ptr<QTimer> retell_;
  int retellTries_ = 0;
  unsigned long desktop_ = 0, blended_ = 0;  // pixmaps
  unsigned long desktopPicture_ = 0, blendedPicture_ = 0;
  int width_ = 0, height_ = 0, depth_ = 0;
  TPoint origin_;
  _XDisplay* early_ = nullptr;  // the connection that made desktop_, if another
  const void* format_ = nullptr;  // XRender's format of the overlay's visual
};

}  // namespace qtbackend
