// Where the mouse event being dispatched happened, in physical root
// coordinates. Qt hands its mouse events over in device-independent pixels
// and after a whole batch of native events has been read, so the position is
// taken from each native event as it goes by, and matched to the Qt event
// made from it.
#pragma once
#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <deque>
#include <optional>

#include "Types.h"

class QMouseEvent;

namespace qtbackend {

struct NativePointerEvent {
  enum Kind { Press, Release, Motion } kind = Motion;
  int button = 0;  // the X button number; 0 for a motion
  uint32_t time = 0;
  unsigned long window = 0;  // the window the event was reported to
  TPoint root;
  TPoint local;  // relative to that window
};

class PointerTracker : public QAbstractNativeEventFilter {
 public:
  PointerTracker();
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
  // The native event Qt made this mouse event from, if it is known (and then
  // forgotten). window is where Qt delivers it and scale its device pixel
  // ratio: the position must agree too, since Qt makes events of its own (a
  // move to a press's point) with the time of a native one.
  std::optional<NativePointerEvent> Take(const QMouseEvent& event, unsigned long window, double scale);

 private:
  void Record(const NativePointerEvent& e);
  uint8_t xinputOpcode_ = 0;
  std::deque<NativePointerEvent> recent_;
};

// While one lives (a mouse event's dispatch), CursorPos() reports its point.
class CursorScope {
 public:
  explicit CursorScope(TPoint at);
  ~CursorScope();
  CursorScope(const CursorScope&) = delete;
  CursorScope& operator=(const CursorScope&) = delete;
  static std::optional<TPoint> Current();

 private:
  std::optional<TPoint> previous_;
};

}  // namespace qtbackend
