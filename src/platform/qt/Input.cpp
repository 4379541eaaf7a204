// What the X server reports about a form's window, in the layer's terms:
// the mouse (in physical pixels), keys, close requests, exposure and moves.
#include <QEvent>
#include <QExposeEvent>
#include <QMouseEvent>

#include "Form.h"
#include "Forms.h"
#include "Keys.h"

namespace qtbackend {

namespace {
bool ButtonOf(Qt::MouseButton qt, TMouseButton& b) {
  switch (qt) {
    case Qt::LeftButton: b = TMouseButton::mbLeft; return true;
    case Qt::MiddleButton: b = TMouseButton::mbMiddle; return true;
    case Qt::RightButton: b = TMouseButton::mbRight; return true;
    default: return false;
  }
}
}  // namespace

bool FormWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  if (eventType == "xcb_generic_event_t") pointer_.Saw(message);
  return QWindow::nativeEvent(eventType, message, result);
}

bool FormWindow::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Close:
      // The window stays; the form decides what a close means.
      e->ignore();
      owner_.CloseRequested();
      return true;
    case QEvent::Move:
      owner_.Moved();
      break;
    default:
      break;
  }
  return QWindow::event(e);
}

void FormWindow::exposeEvent(QExposeEvent*) {
  if (isExposed()) owner_.Exposed();
}

void FormWindow::mousePressEvent(QMouseEvent* e) { owner_.Mouse(*e); }
void FormWindow::mouseReleaseEvent(QMouseEvent* e) { owner_.Mouse(*e); }
void FormWindow::mouseMoveEvent(QMouseEvent* e) { owner_.Mouse(*e); }

void QtForm::Exposed() {
  // The first showing since a map or placing: the window manager has had
  // its say, and the layer decides whether the window goes back. From now
  // on a move we did not ask for is the window manager's.
  if (const auto now = mapGuard_.Shown(Native()))
    if (const auto back = form_.DispatchPlacedByOthers(*now)) x11::Configure(Native(), &*back, false);
  settle_.Exposed(x11::RootOrigin(Native()));
  if (pending_.look)
    ApplyLook();
  else
    look_->Redraw(DescribeLook(form_, PixelsPerInch()));
}

void QtForm::Moved() {
  if (moving_ || !window_->isVisible()) return;  // the interactive move reports at its end
  if (mapGuard_.Armed()) return;  // placed by the window manager as it maps: settled once shown
  const auto byWindowManager = settle_.Moved(x11::RootOrigin(Native()), {form_.Width(), form_.Height()});
  if (!byWindowManager) return;
  form_.DispatchBoundsChanged(*byWindowManager);
}

void QtForm::CloseRequested() { form_.DispatchCloseRequest(); }

void QtForm::KeyDown(backend::Key key, TShiftState shift) { form_.DispatchKeyDown(key, shift); }

void QtForm::Mouse(QMouseEvent& e) {
  const auto native = window_->Pointer().Take(e, Native(), DevicePixelRatio());
  TPoint client, root;
  if (native) {
    client = native->local;
    root = native->root;
  } else {
    // One Qt made itself: its own point, back in physical pixels.
    const QPointF p = e.position() * DevicePixelRatio();
    client = {RoundToInt(p.x()), RoundToInt(p.y())};
    const TPoint o = x11::RootOrigin(Native());
    root = {o.X + client.X, o.Y + client.Y};
  }
  if (moving_) {
    FollowPointer(e, root);
    return;
  }
  const TShiftState shift = ShiftOf(e.modifiers(), e.buttons());
  TMouseButton button;
  switch (e.type()) {
    case QEvent::MouseButtonPress:
      if (!ButtonOf(e.button(), button)) return;
      form_.DispatchMouseDown(button, shift, client.X, client.Y, root);
      break;
    case QEvent::MouseButtonRelease:
      if (!ButtonOf(e.button(), button)) return;
      form_.DispatchMouseUp(button, shift, client.X, client.Y, root);
      break;
    case QEvent::MouseMove:
      form_.DispatchMouseMove(shift, client.X, client.Y, root);
      break;
    default:
      break;
  }
}

}  // namespace qtbackend
