// What the program asks of a window while it handles one event (show, hide,
// place, raise, look) is only recorded, and reaches the X server as one
// change once the handling is over (EventScope), before the program waits
// for the next event, and before anything that needs the server up to date
// (a nested loop, the error box, the interactive move, the grab). So the
// server never maps a window where it is about to leave, nor moves a mapped
// window, with all its pixels, once for Left and again for Top.
#pragma once

namespace qtbackend {

class QtForm;

namespace flushqueue {
// Queues the form's pending window state (once, in the order of the first
// request).
void Defer(QtForm* form);
void Forget(QtForm* form);
// Sends every queued form's window state to the X server; returns once the
// server has taken a window off the screen.
void FlushAll();
}  // namespace flushqueue

// The program handles one event while one lives; when it ends, the window
// state its handlers set goes to the X server.
class EventScope {
 public:
  EventScope() = default;
  ~EventScope() { flushqueue::FlushAll(); }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;
};

}  // namespace qtbackend
