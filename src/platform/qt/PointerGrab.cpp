/*
 * Grabs the mouse while at least one button's bit is set, so letting go of one of two buttons
 * keeps it.
 */
#include "PointerGrab.h"

#include <QWindow>

namespace qtbackend {

void PointerGrab::Hold(TMouseButton button) {
  held_ |= Bit(button);
  window_.setMouseGrabEnabled(true);
}

void PointerGrab::LetGo(TMouseButton button) {
  if (!(held_ & Bit(button))) return;
  held_ &= ~Bit(button);
  if (!held_) window_.setMouseGrabEnabled(false);
}

void PointerGrab::Drop() {
  if (held_) window_.setMouseGrabEnabled(false);
  held_ = 0;
}

}  // namespace qtbackend
