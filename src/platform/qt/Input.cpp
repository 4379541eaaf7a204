// What the X server reports about a form's window, in the layer's terms:
// the mouse (in physical pixels), keys and close requests.
#include <QEvent>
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
  if (move_) {
    move_->Follow(e.type(), e.button(), root);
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
