#include "Keys.h"

#include <QKeyEvent>
#include <QWindow>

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
  if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
  QtForm* form = QtForm::Of(static_cast<QWindow*>(watched));
  if (!form) return false;
  // While the veil holds the keyboard every key is the veil's, whichever
  // window Qt thinks has the focus.
  if (QtForm* owner = QtForm::KeyboardOwner()) form = owner;
  form->KeyDown(VirtualKey(*static_cast<QKeyEvent*>(event)));
  return false;  // never consumed: the control still gets it
}

}  // namespace qtbackend
