// Where a window's mouse event happened, in physical pixels. Qt hands its
// mouse events over in device-independent pixels and after a whole batch of
// native events has been read, so the position is taken from each native
// event to the window as it goes by, and matched to the Qt event made from
// it.
#pragma once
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

class PointerTracker {
 public:
  PointerTracker();
  // A native event to the window (xcb_generic_event_t); pointer events are
  // kept for a while.
  void Saw(const void* xcbEvent);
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

}  // namespace qtbackend
