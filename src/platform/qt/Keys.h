// Key preview: each key press goes to the form before the control it was
// meant for, as a Windows virtual-key code.
#pragma once
#include <QObject>
#include <cstdint>

class QKeyEvent;

namespace qtbackend {

uint16_t VirtualKey(const QKeyEvent& e);

// Installed on the application: it sees every key event first.
class KeyPreview final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qtbackend
