/*
 * Routes the window's events to its owning form; native events are recorded before Qt handles
 * them, so that QtForm::Mouse() can look up a mouse event's physical position.
 */
#include "FormWindow.h"

#include <QEvent>
#include <QExposeEvent>
#include <QMouseEvent>

#include "Form.h"

namespace qtbackend {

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
      // Returns before QWindow::event(), so Qt's own close handling never runs.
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
  // Qt also sends this event when the window stops being exposed; the form hears nothing then.
  if (isExposed()) owner_.Exposed();
}

void FormWindow::mousePressEvent(QMouseEvent* e) { owner_.Mouse(*e); }
void FormWindow::mouseReleaseEvent(QMouseEvent* e) { owner_.Mouse(*e); }
void FormWindow::mouseMoveEvent(QMouseEvent* e) { owner_.Mouse(*e); }

}  // namespace qtbackend
