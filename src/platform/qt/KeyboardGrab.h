// A desktop overlay's hold on the keyboard: Escape and Space must work at
// once, with no click and no window manager to give the overlay the focus. Another program
// may hold the keyboard for the moment: then the grab is tried again.
#pragma once

class QTimer;
class QWindow;

namespace qtbackend {

class KeyboardGrab {
 public:
  explicit KeyboardGrab(QWindow& window);  // the timer lives as long as the window
  // Grabs the keyboard if the window is shown, retrying until it gets it.
  void Take();
  void Release();
  bool Held() const { return held_; }

 private:
  QWindow& window_;
  QTimer* retry_;
  bool held_ = false;
};

}  // namespace qtbackend
