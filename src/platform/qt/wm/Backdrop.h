// Without a compositing manager the X server draws no window opacity, and
// the veil would be an opaque sheet over a desktop the user cannot see.
// There the veil shows, beneath everything else in it, the desktop as it was
// the moment before the veil appeared, with the veil's colour laid over it
// at the veil's opacity: the look a compositing manager gives it. The X
// server blends (XRender); the pixels never come to the program. The veil's
// shape cuts this picture too, so a hole still shows the live screen.
#pragma once
#include <QColor>
#include <cstdint>

#include "Types.h"
#include "X11.h"

namespace qtbackend {

class Backdrop {
 public:
  Backdrop() = default;
  ~Backdrop() { Hide(); }
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;

  // Just before the veil maps at bounds (root coordinates). Nothing where a
  // compositing manager runs (it draws the window's opacity itself) or the
  // server cannot blend.
  void BeforeMap(x11::XWindow veil, const TRect& bounds);
  // Just after: takes the desktop of this moment and lays colour over it.
  void AfterMap(const QColor& colour);
  // The veil's opacity (255 opaque); while shown, blended again at once.
  void SetAlpha(uint8_t alpha);
  // The veil is off the screen: its pictures go.
  void Hide();
  bool Shown() const { return window_ != 0; }

 private:
  // The blend as the window's background; repaint: on the screen too.
  void Blend(bool repaint);

  uint8_t alpha_ = 255;
  QColor colour_;
  x11::XWindow window_ = 0;  // a child of the veil with the blend as its background
  bool beacon_ = false;      // the compositor's beacon went up with this window
  unsigned long desktop_ = 0, blended_ = 0;  // pixmaps
  unsigned long desktopPicture_ = 0, blendedPicture_ = 0;
  int width_ = 0, height_ = 0, depth_ = 0;
  TPoint origin_;
  const void* format_ = nullptr;  // XRender's format of the veil's visual
};

}  // namespace qtbackend
