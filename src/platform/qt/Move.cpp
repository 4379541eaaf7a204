// The interactive move: the window follows the mouse until the left button
// is up, then the form learns where it ended.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

#include "Form.h"
#include "Forms.h"
#include "wm/NetWm.h"

namespace qtbackend {

void QtForm::StartMove(const TPoint& pressedAt) {
  // A click that is over already moves nothing.
  if (!window_ || !x11::ButtonDown(1)) return;
  moveStartPointer_ = x11::QueryPointer();
  moveStartOrigin_ = x11::RootOrigin(Native());
  moving_ = true;
  // A window manager moves windows best itself; without one (or one that
  // cannot), the window follows the pointer on its own.
  // NOTE: the request names the press's own root position, not the one
  // Qt's startSystemMove works out from its record of the window's place:
  // a reparenting window manager can leave that record stale when the
  // window maps where it belongs from the start (nothing moves it after).
  movedByWindowManager_ = x11::StartWindowManagerMove(Native(), pressedAt);
  if (!movedByWindowManager_) window_->setMouseGrabEnabled(true);

  QEventLoop loop;
  moveLoop_ = &loop;
  // The window manager holds the pointer while it moves the window, so the
  // release may never come here: the button's state tells.
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
    if (!x11::ButtonDown(1)) loop.quit();
  });
  poll.start();
  loop.exec();
  moveLoop_ = nullptr;
  if (!movedByWindowManager_) window_->setMouseGrabEnabled(false);

  const TPoint at = SettledOrigin(movedByWindowManager_);
  moving_ = false;
  settle_.Arrived({at.X, at.Y, at.X + form_.Width(), at.Y + form_.Height()});
  form_.DispatchBoundsChanged(settle_.requested());
}

void QtForm::FollowPointer(QMouseEvent& e, TPoint root) {
  if (movedByWindowManager_) return;
  if (e.type() == QEvent::MouseMove) {
    const TPoint to{moveStartOrigin_.X + root.X - moveStartPointer_.X,
                    moveStartOrigin_.Y + root.Y - moveStartPointer_.Y};
    x11::MoveResize(Native(), {to.X, to.Y, to.X + form_.Width(), to.Y + form_.Height()});
  } else if (e.type() == QEvent::MouseButtonRelease && e.button() == Qt::LeftButton && moveLoop_) {
    moveLoop_->quit();
  }
}

TPoint QtForm::SettledOrigin(bool waitForWindowManager) {
  x11::Sync();
  TPoint last = x11::RootOrigin(Native());
  if (!waitForWindowManager) return last;
  // The window manager may still be working through the last motions when
  // the button comes up: wait until the window has stayed put a little.
  QElapsedTimer elapsed;
  elapsed.start();
  for (int still = 0; still < 3 && elapsed.elapsed() < 300;) {
    QEventLoop pause;
    QTimer::singleShot(10, &pause, &QEventLoop::quit);
    pause.exec();
    const TPoint now = x11::RootOrigin(Native());
    still = now == last ? still + 1 : 0;
    last = now;
  }
  return last;
}

}  // namespace qtbackend
