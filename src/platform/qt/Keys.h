// Key preview: each key press goes to the form before the control it was
// meant for, in the layer's terms.
#pragma once
#include <QObject>
#include <cstdint>

#include "Backend.h"

class QKeyEvent;

namespace qtbackend {

backend::Key KeyOf(const QKeyEvent& e);
// The modifier keys and buttons held, as the layer counts them.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// Installed on the application: it sees every key event first.
class KeyPreview final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qtbackend
