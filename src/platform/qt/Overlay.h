// What a desktop overlay needs beyond a plain window. It bypasses the
// window manager, so nobody gives it the keyboard: it takes it while shown.
// Where no compositing manager blends its opacity, it shows a backdrop. And
// a drag on it ends in a grab, whose buffer gets ready as the drag starts.
#pragma once
#include <QColor>
#include <cstdint>

#include "KeySink.h"
#include "KeyboardGrab.h"
#include "Types.h"
#include "X11.h"
#include "wm/Backdrop.h"

class QWindow;

namespace qtbackend {

class OverlayExtras {
 public:
  explicit OverlayExtras(QWindow& window) : keyboard_(window) {}
  ~OverlayExtras();
  OverlayExtras(const OverlayExtras&) = delete;
  OverlayExtras& operator=(const OverlayExtras&) = delete;

  // Around the map of the window at bounds (root coordinates).
  void BeforeMap(x11::XWindow window, const TRect& bounds, const QColor& colour);
  void AfterMap() { backdrop_.AfterMap(); }
  // The window is off the screen.
  void Hidden() {
    backdrop_.Hide();
    sink_.Hide();
  }
  void SetAlpha(uint8_t alpha) { backdrop_.SetAlpha(alpha); }
  void HoldKeyboard(bool hold);
  bool HoldsKeyboard() const { return keyboard_.Held(); }
  // The pointer is held for a drag.
  void DragStarts();

 private:
  KeyboardGrab keyboard_;
  KeySink sink_;
  Backdrop backdrop_;
};

}  // namespace qtbackend
