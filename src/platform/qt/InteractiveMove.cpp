#include "InteractiveMove.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWindow>

#include "ServerMonitors.h"
#include "wm/NetWm.h"

namespace qtbackend {

InteractiveMove::InteractiveMove(QWindow& window, x11::XWindow native, TPoint size)
    : window_(window), native_(native), size_(size) {}

TPoint InteractiveMove::Run(TPoint pressedAt) {
  startPointer_ = x11::QueryPointer();
  startOrigin_ = x11::RootOrigin(native_);
  // A window manager moves windows best itself; without one (or one that
  // cannot), the window follows the pointer on its own.
  // NOTE: the request names the press's own root position, not the one
  // Qt's startSystemMove works out from its record of the window's place:
  // a reparenting window manager can leave that record stale when the
  // window maps where it belongs from the start (nothing moves it after).
  // NOTE: mutter, as a Wayland compositor, keeps such a move of an XWayland
  // window going after the button is up, until a key (Escape: the window
  // goes back) ends it; there the window follows the pointer itself.
  byWindowManager_ = !OnXWayland() && x11::StartWindowManagerMove(native_, pressedAt);
  if (!byWindowManager_) window_.setMouseGrabEnabled(true);

  QEventLoop loop;
  loop_ = &loop;
  // The window manager holds the pointer while it moves the window, so the
  // release may never come here: the button's state tells.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
    if (!x11::ButtonDown(1)) loop.quit();
  });
  poll.start();
  loop.exec();
  loop_ = nullptr;
  if (stopped_) return startOrigin_;
  if (!byWindowManager_) window_.setMouseGrabEnabled(false);
  return SettledOrigin();
}

void InteractiveMove::Follow(QEvent::Type type, Qt::MouseButton button, TPoint root) {
  if (byWindowManager_) return;
  if (type == QEvent::MouseMove) {
    const TPoint to{startOrigin_.X + root.X - startPointer_.X, startOrigin_.Y + root.Y - startPointer_.Y};
    x11::MoveResize(native_, {to.X, to.Y, to.X + size_.X, to.Y + size_.Y});
  } else if (type == QEvent::MouseButtonRelease && button == Qt::LeftButton && loop_) {
    loop_->quit();
  }
}

void InteractiveMove::Stop() {
  stopped_ = true;
  if (loop_) loop_->quit();
}

TPoint InteractiveMove::SettledOrigin() {
  x11::Sync();
  TPoint last = x11::RootOrigin(native_);
  if (!byWindowManager_) return last;
  // The window manager may still be working through the last motions when
  // the button comes up: wait until the window has stayed put a little.
  QElapsedTimer elapsed;
  elapsed.start();
  for (int still = 0; still < 3 && elapsed.elapsed() < 300;) {
    QEventLoop pause;
    QTimer::singleShot(10, &pause, &QEventLoop::quit);
    pause.exec();
    const TPoint now = x11::RootOrigin(native_);
    still = now == last ? still + 1 : 0;
    last = now;
  }
  return last;
}

}  // namespace qtbackend
