// The interactive move of a window: a window manager moves it where one
// can; otherwise the window follows the pointer itself. It lasts until the
// left button is up.
#pragma once
#include <QEvent>

#include "Types.h"
#include "X11.h"

class QEventLoop;
class QWindow;

namespace qtbackend {

class InteractiveMove {
 public:
  InteractiveMove(QWindow& window, x11::XWindow native, TPoint size);
  InteractiveMove(const InteractiveMove&) = delete;
  InteractiveMove& operator=(const InteractiveMove&) = delete;

  // Runs the move of a press at pressedAt (root coordinates); returns the
  // window's root origin where it settled.
  TPoint Run(TPoint pressedAt);
  // A mouse event of the window's while the move runs, at root.
  void Follow(QEvent::Type type, Qt::MouseButton button, TPoint root);
  // The window goes: the move ends at once.
  void Stop();

 private:
  TPoint SettledOrigin();

  QWindow& window_;
  x11::XWindow native_;
  TPoint size_;
  bool byWindowManager_ = false;
  bool stopped_ = false;
  TPoint startPointer_, startOrigin_;
  QEventLoop* loop_ = nullptr;
};

}  // namespace qtbackend
