/*
 * Remembers recent native pointer events so that a Qt mouse event can be traced back to the exact
 * pixel the server reported. Saw reduces core and XInput 2 events to one record and queues it;
 * Take later searches the queue for the record that fits a Qt event. Both sides must describe kind
 * and button alike, or nothing matches.
 */
#include "Pointer.h"

#include <QMouseEvent>
#include <cmath>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include "X11.h"

namespace qtbackend {

namespace {
// Records that no Qt event claims would pile up, so the oldest go beyond this number.
constexpr size_t kKept = 64;

// 16.16 fixed point: 98304 is 1.5 and rounds to 2.
int32_t FromFixed1616(xcb_input_fp1616_t v) { return static_cast<int32_t>(std::lround(v / 65536.0)); }

// X has no double-click event, just another press, so Qt's double click has to look for a press.
NativePointerEvent::Kind KindOf(const QMouseEvent& e) {
  switch (e.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return NativePointerEvent::Press;
    case QEvent::MouseButtonRelease:
      return NativePointerEvent::Release;
    default:
      return NativePointerEvent::Motion;
  }
}

// X uses buttons 4 to 7 for scrolling, hence the jump to 8. The -1 matches no recorded button.
int XButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    case Qt::BackButton: return 8;
    case Qt::ForwardButton: return 9;
    default: return -1;
  }
}
}  // namespace

PointerTracker::PointerTracker() {
  // Qt reads the pointer through XInput 2 where the server has it.
  if (xcb_connection_t* c = x11::connection()) {
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    // Without the extension this stays 0, and Saw skips generic events.
    if (xi && xi->present) xinputOpcode_ = xi->major_opcode;
  }
}

void PointerTracker::Record(const NativePointerEvent& e) {
  recent_.push_back(e);
  while (recent_.size() > kKept) recent_.pop_front();
}

void PointerTracker::Saw(const void* xcbEvent) {
  const auto* ev = static_cast<const xcb_generic_event_t*>(xcbEvent);
  NativePointerEvent r;
  // The top bit marks events sent by another client; masking it off leaves the type.
  switch (ev->response_type & 0x7F) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(ev);
      r.kind = (ev->response_type & 0x7F) == XCB_BUTTON_PRESS ? NativePointerEvent::Press : NativePointerEvent::Release;
      r.button = b->detail;
      r.time = b->time;
      r.window = b->event;
      r.root = {b->root_x, b->root_y};
      r.local = {b->event_x, b->event_y};
      Record(r);
      break;
    }
    case XCB_MOTION_NOTIFY: {
      const auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(ev);
      r.time = m->time;
      r.window = m->event;
      r.root = {m->root_x, m->root_y};
      r.local = {m->event_x, m->event_y};
      Record(r);
      break;
    }
    case XCB_GE_GENERIC: {
      const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
      // Extensions share the generic event type, so event_type means something only once the
      // opcode is known to be XInput's.
      if (!xinputOpcode_ || ge->extension != xinputOpcode_) break;
      // Button presses, releases and motions share one layout.
      const auto* d = reinterpret_cast<const xcb_input_button_press_event_t*>(ev);
      switch (d->event_type) {
        case XCB_INPUT_BUTTON_PRESS: r.kind = NativePointerEvent::Press; break;
        case XCB_INPUT_BUTTON_RELEASE: r.kind = NativePointerEvent::Release; break;
        case XCB_INPUT_MOTION: r.kind = NativePointerEvent::Motion; break;
        default: return;
      }
      // Take looks for motions with button 0, so detail is not kept for them.
      r.button = r.kind == NativePointerEvent::Motion ? 0 : static_cast<int>(d->detail);
      r.time = d->time;
      r.window = d->event;
      r.root = {FromFixed1616(d->root_x), FromFixed1616(d->root_y)};
      r.local = {FromFixed1616(d->event_x), FromFixed1616(d->event_y)};
      Record(r);
      break;
    }
    default:
      break;
  }
}

std::optional<NativePointerEvent> PointerTracker::Take(const QMouseEvent& e, unsigned long window, double scale) {
  const auto kind = KindOf(e);
  const int button = kind == NativePointerEvent::Motion ? 0 : XButtonOf(e.button());
  // Cut to 32 bits, the width of the server's time stamps.
  const auto time = static_cast<uint32_t>(e.timestamp());
  const QPointF local = e.position() * scale;
  // Newest first, so that of several fitting records the latest wins.
  for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
    if (it->kind != kind || it->time != time || it->button != button || it->window != window) continue;
    // Allows for rounding: at scale 1.5, a Qt x of 100.5 becomes 150.75 and fits a recorded 150 or
    // 151, but not 152.
    if (std::abs(local.x() - it->local.X) > 1 || std::abs(local.y() - it->local.Y) > 1) continue;
    NativePointerEvent found = *it;
    // The base of a reverse iterator lies one element further on; stepping once first makes it
    // point at the match itself.
    recent_.erase(std::next(it).base());
    return found;
  }
  return std::nullopt;
}

}  // namespace qtbackend
