#pragma once
// The seat's pointer and keyboard. Events are queued as they arrive and
// handed to the forms afterwards (Deliver), never from inside the
// connection's dispatch: a handler may wait, read the screen or close.
#include "Backend.h"
#include "Types.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;
struct wl_cursor_theme;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace qg::wayland {

class LayerForm;
struct Session;

class Input {
 public:
  // Made before the globals are bound: the seat's first events come with
  // its binding.
  explicit Input(Session& session);
  ~Input();
  void Listen(wl_seat* seat);
  // Once wl_shm and wl_compositor are there: the cursor theme.
  void LoadCursors();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Where the pointer was (desktop pixels) at the event being delivered,
  // or last seen.
  TPoint Cursor() const { return cursor_; }
  // The surface of the event being delivered, or of the last one: where the
  // compositor sent it, which may no longer be where the pointer is.
  wl_surface* EventSurface() const { return eventSurface_; }
  bool ButtonDown(TMouseButton button) const;
  // Hands the queued events to the forms they are for.
  void Deliver();
  // Whether events wait that Deliver would hand on now.
  bool Pending() const;

  // For the listeners.
  struct Event {
    enum Kind { Motion, Press, Release, Key } kind;
    wl_surface* surface;
    TPoint at;
    TMouseButton button = TMouseButton::mbLeft;
    backend::Key key = backend::Key::Unknown;
    TShiftState shift = 0;
    double localX = 0, localY = 0;  // surface-local logical pixels (pointer events)
  };
  void Queue(Event e) {
    e.localX = localX_;
    e.localY = localY_;
    queue_.push_back(e);
  }
  // While a modal surface is up, its events go to `handler` and no form
  // takes any; nullptr ends it.
  void SetModal(wl_surface* surface, std::function<void(const Event&)> handler);
  Session& session_;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  wl_surface* pointerFocus_ = nullptr;
  wl_surface* keyboardFocus_ = nullptr;
  TPoint seen_;
  double localX_ = 0, localY_ = 0;  // where in the pointer's surface it was last seen
  uint32_t buttons_ = 0;  // ssLeft, ssRight, ssMiddle
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* keys_ = nullptr;
  wl_surface* cursorSurface_ = nullptr;
  uint32_t enterSerial_ = 0;
  // The last key press's: what the clipboard is set with, as the user's act.
  uint32_t inputSerial_ = 0;
  TShiftState Shift() const;
  void SetCursor(uint32_t serial);
  // A held key repeats on our side, at the compositor's rate and delay.
  void Repeats(int32_t rate, int32_t delay);
  void KeyPressed(uint32_t keycode);  // xkb keycode
  void KeyReleased(uint32_t keycode);
  void StopRepeat();
  // The seat no longer has the device.
  void ReleasePointer();
  void ReleaseKeyboard();

 public:
  // A form that has the pointer is leaving the screen: its cursor goes first,
  // so a read of the screen that follows does not show it where the
  // compositor draws the cursor into the picture (a software cursor).
  void HideCursorOver(const LayerForm& form);

 private:
  // The cursor theme at this output scale (loaded once per scale); none if
  // there is none.
  struct wl_cursor_theme* ThemeAt(int scale);
  void Repeat();

  TPoint cursor_;
  wl_surface* eventSurface_ = nullptr;
  std::deque<Event> queue_;
  int cursorSize_ = 24;  // logical pixels
  std::vector<std::pair<int, struct wl_cursor_theme*>> themes_;
  int32_t repeatRate_ = 25, repeatDelay_ = 600;  // keys a second; ms
  uint32_t repeating_ = 0;                        // the held key's xkb keycode; 0: none
  std::unique_ptr<QTimer> repeat_;
  wl_surface* modal_ = nullptr;
  std::function<void(const Event&)> modalHandler_;
};

}  // namespace qg::wayland
