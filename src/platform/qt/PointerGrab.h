// Left and middle drags keep the pointer until their button is up, so that
// the release reaches the form wherever it happens (in the veil's hole too).
#pragma once
#include "Types.h"

class QWindow;

namespace qtbackend {

class PointerGrab {
 public:
  explicit PointerGrab(QWindow& window) : window_(window) {}
  void Hold(TMouseButton button);
  void LetGo(TMouseButton button);
  // Lets go whatever buttons are held.
  void Drop();

 private:
  static int Bit(TMouseButton button) { return 1 << static_cast<int>(button); }
  QWindow& window_;
  int held_ = 0;  // the buttons being held with the grab
};

}  // namespace qtbackend
