/*
 * Grabs the keyboard for a visible window; after a refusal, a 50 ms timer repeats the attempt
 * until it succeeds or the window is hidden.
 */
#include "KeyboardGrab.h"

#include <QTimer>
#include <QWindow>

namespace qtbackend {

KeyboardGrab::KeyboardGrab(QWindow& window) : window_(window), retry_(new QTimer(&window)) {
  retry_->setInterval(50);
  QObject::connect(retry_, &QTimer::timeout, &window, [this] { Take(); });
}

void KeyboardGrab::Take() {
  if (!window_.isVisible()) {
    retry_->stop();
    return;
  }
  held_ = window_.setKeyboardGrabEnabled(true);
  if (held_)
    retry_->stop();
  else if (!retry_->isActive())
    retry_->start();
}

void KeyboardGrab::Release() {
  // Stopped even when nothing is held, or a pending retry would take the keyboard later.
  retry_->stop();
  if (held_) window_.setKeyboardGrabEnabled(false);
  held_ = false;
}

}  // namespace qtbackend
