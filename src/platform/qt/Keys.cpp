#include "Keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>
#include <memory>

#include "Form.h"

namespace qtbackend {

uint16_t VirtualKey(const QKeyEvent& e) {
  const int k = e.key();
  if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) return static_cast<uint16_t>(k);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<uint16_t>(0x70 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;  // no key the program knows
  }
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
  // A key reaches a window once (then, inside it, its widgets): take it there.
  const bool press = event->type() == QEvent::KeyPress;
  if ((!press && event->type() != QEvent::KeyRelease) || !watched->isWindowType()) return false;
  auto* window = static_cast<QWindow*>(watched);
  QtForm* form = QtForm::Of(window);
  if (!form) return false;
  // While the veil holds the keyboard every key is the veil's, whichever
  // window Qt thinks has the focus.
  if (QtForm* owner = QtForm::KeyboardOwner()) form = owner;
  if (press) form->KeyDown(VirtualKey(*static_cast<QKeyEvent*>(event)));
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
