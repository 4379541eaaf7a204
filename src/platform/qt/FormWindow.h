// The QWindow of a form: it passes what the X server reports about it
// (input, exposure, moves, close requests) on to its QtForm, and keeps the
// native pointer events it was sent, for their positions.
#pragma once
#include <QWindow>

#include "Pointer.h"

class QEvent;
class QExposeEvent;
class QMouseEvent;

namespace qtbackend {

class QtForm;

class FormWindow final : public QWindow {
 public:
  explicit FormWindow(QtForm& owner) : owner_(owner) {}
  QtForm& Owner() const { return owner_; }
  // The native pointer events this window was sent, for their positions.
  PointerTracker& Pointer() { return pointer_; }

 protected:
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
  bool event(QEvent* e) override;
  void exposeEvent(QExposeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  QtForm& owner_;
  PointerTracker pointer_;
};

}  // namespace qtbackend
