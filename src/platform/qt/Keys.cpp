#include "Keys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>
#include <memory>

#include "Form.h"

namespace qtbackend {

backend::Key KeyOf(const QKeyEvent& e) {
  using backend::Key;
  const int k = e.key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return backend::KeyAt(Key::A, k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return backend::KeyAt(Key::Digit0, k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k < Qt::Key_F1 + backend::kFunctionKeys) return backend::KeyAt(Key::F1, k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_Space: return Key::Space;
    case Qt::Key_Backspace: return Key::Backspace;
    case Qt::Key_Tab: case Qt::Key_Backtab: return Key::Tab;
    case Qt::Key_Return: case Qt::Key_Enter: return Key::Return;
    case Qt::Key_Shift: return Key::Shift;
    case Qt::Key_Control: return Key::Control;
    case Qt::Key_Alt: return Key::Alt;
    case Qt::Key_PageUp: return Key::PageUp;
    case Qt::Key_PageDown: return Key::PageDown;
    case Qt::Key_End: return Key::End;
    case Qt::Key_Home: return Key::Home;
    case Qt::Key_Left: return Key::Left;
    case Qt::Key_Up: return Key::Up;
    case Qt::Key_Right: return Key::Right;
    case Qt::Key_Down: return Key::Down;
    case Qt::Key_Insert: return Key::Insert;
    case Qt::Key_Delete: return Key::Delete;
    default: return Key::Unknown;
  }
}

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
  // A key reaches a window once (then, inside it, its widgets): take it there.
  const bool press = event->type() == QEvent::KeyPress;
  if ((!press && event->type() != QEvent::KeyRelease) || !watched->isWindowType()) return false;
  auto* window = static_cast<QWindow*>(watched);
  QtForm* form = QtForm::Of(window);
  if (!form) return false;
  // While an overlay holds the keyboard every key is the overlay's, whichever
  // window Qt thinks has the focus.
  if (QtForm* owner = QtForm::KeyboardOwner()) form = owner;
  if (press) {
    const auto& key = *static_cast<QKeyEvent*>(event);
    form->KeyDown(KeyOf(key), ShiftOf(key.modifiers(), QGuiApplication::mouseButtons()));
  }
  // The form never consumes a key: the control with the focus gets it next
  // (the form's handler may have hidden it).
  QWidget* focused = form->FocusedControl();
  if (!focused) return window != &form->Window();  // a control without the focus gets no keys
  if (window == focused->windowHandle()) return false;  // it is on its way there
  std::unique_ptr<QEvent> copy(event->clone());
  QCoreApplication::sendEvent(focused, copy.get());
  return true;
}

}  // namespace qtbackend
