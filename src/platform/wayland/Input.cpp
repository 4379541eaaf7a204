/*
 * Turns what the compositor reports of the seat into queued events for the forms. The seat's
 * listener makes and drops the pointer and keyboard, whose listeners update the Input passed as
 * their user data (focus, buttons, modifiers, last position) and queue an event stamped with that
 * state. Deliver later empties the queue, to the modal handler while one is set, else to the form
 * that owns the event's surface. The listeners' state therefore runs ahead of what the forms have
 * been told. The cursor image and key repeat are produced here as well, the repeat by a timer that
 * feeds the same queue. No cursor is set until LoadCursors has made its surface.
 */
#include "Input.h"

#include "LayerForm.h"
#include "Session.h"

#include "Forms.h"

#include <QTimer>

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qg::wayland {

namespace {

// Both cases of a letter give one key, so Shift has to be read from the event's shift state. The
// ranges rely on the keysyms being consecutive: XKB_KEY_c is XKB_KEY_a + 2 and gives the key two
// after Key::A.
backend::Key KeyOf(xkb_keysym_t sym) {
  using backend::Key;
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return backend::KeyAt(Key::A, int(sym - XKB_KEY_a));
  if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) return backend::KeyAt(Key::A, int(sym - XKB_KEY_A));
  if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) return backend::KeyAt(Key::Digit0, int(sym - XKB_KEY_0));
  if (sym >= XKB_KEY_F1 && sym < XKB_KEY_F1 + backend::kFunctionKeys) return backend::KeyAt(Key::F1, int(sym - XKB_KEY_F1));
  switch (sym) {
    case XKB_KEY_Escape: return Key::Escape;
    case XKB_KEY_space: return Key::Space;
    case XKB_KEY_BackSpace: return Key::Backspace;
    // With Shift held, common layouts give ISO_Left_Tab in place of Tab.
    case XKB_KEY_Tab: case XKB_KEY_ISO_Left_Tab: return Key::Tab;
    case XKB_KEY_Return: case XKB_KEY_KP_Enter: return Key::Return;
    case XKB_KEY_Shift_L: case XKB_KEY_Shift_R: return Key::Shift;
    case XKB_KEY_Control_L: case XKB_KEY_Control_R: return Key::Control;
    case XKB_KEY_Alt_L: case XKB_KEY_Alt_R: return Key::Alt;
    case XKB_KEY_Prior: return Key::PageUp;
    case XKB_KEY_Next: return Key::PageDown;
    case XKB_KEY_End: return Key::End;
    case XKB_KEY_Home: return Key::Home;
    case XKB_KEY_Left: return Key::Left;
    case XKB_KEY_Up: return Key::Up;
    case XKB_KEY_Right: return Key::Right;
    case XKB_KEY_Down: return Key::Down;
    case XKB_KEY_Insert: return Key::Insert;
    case XKB_KEY_Delete: return Key::Delete;
    default: return Key::Unknown;
  }
}

// Other buttons give nullopt, and onButton then drops the event without touching buttons_.
std::optional<TMouseButton> ButtonOf(uint32_t code) {
  switch (code) {
    case BTN_LEFT: return TMouseButton::mbLeft;
    case BTN_RIGHT: return TMouseButton::mbRight;
    case BTN_MIDDLE: return TMouseButton::mbMiddle;
    default: return std::nullopt;
  }
}

// Whatever is neither left nor right counts as middle, which holds for the three values ButtonOf
// gives.
uint32_t ShiftBit(TMouseButton b) {
  return b == TMouseButton::mbLeft ? ssLeft : b == TMouseButton::mbRight ? ssRight : ssMiddle;
}

Input& Of(void* data) { return *static_cast<Input*>(data); }

// The local position is stored even when no form owns the surface, since Queue copies it into each
// event. seen_ keeps its former value when the surface has no form or the form cannot place the
// point.
void Seen(Input& in, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  in.localX_ = wl_fixed_to_double(x);
  in.localY_ = wl_fixed_to_double(y);
  LayerForm* form = LayerForm::Of(surface);
  if (!form) return;
  if (auto at = form->DesktopPoint(surface, wl_fixed_to_double(x), wl_fixed_to_double(y))) in.seen_ = *at;
}

// The focus is set before SetCursor, which finds the form, and so the cursor's shape and scale,
// through pointerFocus_. The serial is kept because HideCursorOver must name this enter when it
// later removes the cursor.
void onEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  Input& in = Of(data);
  in.pointerFocus_ = surface;
  in.enterSerial_ = serial;
  Seen(in, surface, x, y);
  in.SetCursor(serial);
  if (LayerForm* form = LayerForm::Of(surface)) form->PointerOver(surface, true);
  in.Queue({Input::Event::Motion, surface, in.seen_});
}
// With the focus cleared, motions and buttons are dropped until the next enter.
void onLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface) {
  Input& in = Of(data);
  in.pointerFocus_ = nullptr;
  // Null when the surface is already gone.
  if (LayerForm* form = surface ? LayerForm::Of(surface) : nullptr) form->PointerOver(surface, false);
  // Buttons released elsewhere are not reported here.
  in.buttons_ = 0;
}
void onMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  Input& in = Of(data);
  if (!in.pointerFocus_) return;
  Seen(in, in.pointerFocus_, x, y);
  in.Queue({Input::Event::Motion, in.pointerFocus_, in.seen_, TMouseButton::mbLeft, backend::Key::Unknown, in.Shift()});
}
void onButton(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t code, uint32_t state) {
  Input& in = Of(data);
  const auto button = ButtonOf(code);
  if (!button || !in.pointerFocus_) return;
  const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
  // Changed before the event is queued, so a press carries its own button in the shift state and a
  // release no longer does. ButtonDown may thus say the button is up while its release still waits
  // in the queue; a loop that watches it has to deliver pending events first, as
  // LayerForm::StartMove does.
  if (down)
    in.buttons_ |= ShiftBit(*button);
  else
    in.buttons_ &= ~ShiftBit(*button);
  in.Queue({down ? Input::Event::Press : Input::Event::Release, in.pointerFocus_, in.seen_, *button,
            backend::Key::Unknown, in.Shift()});
}
// Scrolling is ignored, but the entries must exist: libwayland aborts when an event arrives whose
// listener function is null.
void onAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void onFrame(void*, wl_pointer*) {}
void onAxisSource(void*, wl_pointer*, uint32_t) {}
void onAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void onAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
void onAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}
const wl_pointer_listener kPointer = {onEnter, onLeave, onMotion, onButton, onAxis, onFrame, onAxisSource, onAxisStop,
                                      onAxisDiscrete, onAxisValue120};

void onKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  Input& in = Of(data);
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    // Mapped privately, as the protocol demands of newer wl_keyboard versions.
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      xkb_keymap* keymap = xkb_keymap_new_from_string(in.xkb_, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                      XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
      // A keymap that does not compile leaves the former one in use. The new state starts with no
      // modifiers, until onModifiers fills it.
      if (keymap) {
        if (in.keys_) xkb_state_unref(in.keys_);
        if (in.keymap_) xkb_keymap_unref(in.keymap_);
        in.keymap_ = keymap;
        in.keys_ = xkb_state_new(keymap);
      }
    }
  }
  // The descriptor is ours whatever the format, so it is closed on every path.
  close(fd);
}
// The array of keys already held is ignored: they queue no event on entry.
void onKeyEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) { Of(data).keyboardFocus_ = surface; }
void onKeyLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
  Input& in = Of(data);
  in.keyboardFocus_ = nullptr;
  in.StopRepeat();
}
void onKey(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key, uint32_t state) {
  // Linux input codes are 8 below the keymap's.
  if (state == WL_KEYBOARD_KEY_STATE_PRESSED) {
    Of(data).inputSerial_ = serial;
    Of(data).KeyPressed(key + 8);
  } else {
    Of(data).KeyReleased(key + 8);
  }
}
void onModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                 uint32_t group) {
  Input& in = Of(data);
  // The compositor's group goes in as the locked layout; the depressed and latched layouts stay 0.
  if (in.keys_) xkb_state_update_mask(in.keys_, depressed, latched, locked, 0, 0, group);
}
void onRepeat(void* data, wl_keyboard*, int32_t rate, int32_t delay) { Of(data).Repeats(rate, delay); }
const wl_keyboard_listener kKeyboard = {onKeymap, onKeyEnter, onKeyLeave, onKey, onModifiers, onRepeat};

// The seat's devices come and go (a keyboard plugged in after the start, a
// virtual one made per use): a device that goes takes its object with it,
// which the compositor no longer feeds, so one that comes back needs a new
// one.
void onCapabilities(void* data, wl_seat* seat, uint32_t caps) {
  Input& in = Of(data);
  const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER, keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
  // Capabilities are sent as a whole set each time, so the null checks keep a device already held
  // from being made twice.
  if (pointer && !in.pointer_) {
    in.pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(in.pointer_, &kPointer, &in);
  } else if (!pointer && in.pointer_) {
    in.ReleasePointer();
  }
  if (keyboard && !in.keyboard_) {
    in.keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(in.keyboard_, &kKeyboard, &in);
  } else if (!keyboard && in.keyboard_) {
    in.ReleaseKeyboard();
  }
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeat = {onCapabilities, onSeatName};

}  // namespace

Input::Input(Session& session) : session_(session) { xkb_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS); }

void Input::Listen(wl_seat* seat) { wl_seat_add_listener(seat, &kSeat, this); }

// Released where the seat's version has the request (3 and later), else
// only forgotten on our side.
void Input::ReleasePointer() {
  if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION)
    wl_pointer_release(pointer_);
  else
    wl_pointer_destroy(pointer_);
  // Null lets onCapabilities make a new object when the device returns; focus and buttons belonged
  // to the old one.
  pointer_ = nullptr;
  pointerFocus_ = nullptr;
  buttons_ = 0;
}

void Input::ReleaseKeyboard() {
  StopRepeat();
  if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
    wl_keyboard_release(keyboard_);
  else
    wl_keyboard_destroy(keyboard_);
  keyboard_ = nullptr;
  keyboardFocus_ = nullptr;
}

void Input::LoadCursors() {
  const char* size = std::getenv("XCURSOR_SIZE");
  // Text that is no number reads as 0 and leaves the default size.
  if (size && std::atoi(size) > 0) cursorSize_ = std::atoi(size);
  cursorSurface_ = wl_compositor_create_surface(session_.compositor);
}

// A theme that failed to load is remembered as null too, so it is not tried again at that scale.
// At size 24 and scale 2 the theme is loaded at 48.
wl_cursor_theme* Input::ThemeAt(int scale) {
  for (const auto& [s, theme] : themes_)
    if (s == scale) return theme;
  wl_cursor_theme* theme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), cursorSize_ * scale, session_.shm);
  themes_.emplace_back(scale, theme);
  return theme;
}

// Destroying the surface, themes and devices needs the connection still open, so this must run
// before it is closed.
Input::~Input() {
  if (cursorSurface_) wl_surface_destroy(cursorSurface_);
  for (const auto& [scale, theme] : themes_)
    if (theme) wl_cursor_theme_destroy(theme);
  if (pointer_) wl_pointer_destroy(pointer_);
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  if (keys_) xkb_state_unref(keys_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (xkb_) xkb_context_unref(xkb_);
}

bool Input::ButtonDown(TMouseButton button) const { return buttons_ & ShiftBit(button); }

TShiftState Input::Shift() const {
  TShiftState s = buttons_;
  if (keys_) {
    // Compared with 0 because xkbcommon answers -1 for a modifier the keymap does not have.
    if (xkb_state_mod_name_is_active(keys_, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0) s |= ssShift;
    if (xkb_state_mod_name_is_active(keys_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0) s |= ssCtrl;
    if (xkb_state_mod_name_is_active(keys_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0) s |= ssAlt;
  }
  return s;
}

void Input::SetCursor(uint32_t serial) {
  LayerForm* form = LayerForm::Of(pointerFocus_);
  if (!cursorSurface_ || !form || !pointer_) return;
  // Sharp on a scaled output: the theme's images at the output's scale
  // (rounded up; the compositor scales a fractional one down).
  const int scale = std::clamp(static_cast<int>(std::ceil(form->ScaleOn(pointerFocus_) - 1e-6)), 1, 8);
  // A form scale of 1.5 asks for the theme at 2, and the small subtraction keeps a rounding error
  // just above 2 from asking for 3.
  wl_cursor_theme* theme = ThemeAt(scale);
  if (!theme) return;
  static const char* const kCross[] = {"crosshair", "cross", "tcross", nullptr};
  static const char* const kArrow[] = {"default", "left_ptr", nullptr};
  wl_cursor* cursor = nullptr;
  // Themes differ in their names for a shape: the first one found wins.
  for (const char* const* name = form->Cursor() == TCursor::crCross ? kCross : kArrow; *name && !cursor; ++name)
    cursor = wl_cursor_theme_get_cursor(theme, *name);
  if (!cursor || cursor->image_count == 0) return;
  wl_cursor_image* image = cursor->images[0];
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (!buffer) return;
  // The hotspot is wanted in surface-local units, the image's is in pixels: 23 at scale 2 becomes
  // 11.
  wl_pointer_set_cursor(pointer_, serial, cursorSurface_, int32_t(image->hotspot_x) / scale,
                        int32_t(image->hotspot_y) / scale);
  wl_surface_set_buffer_scale(cursorSurface_, scale);
  wl_surface_attach(cursorSurface_, buffer, 0, 0);
  wl_surface_damage_buffer(cursorSurface_, 0, 0, int32_t(image->width), int32_t(image->height));
  // Scale, buffer and damage are pending state and take effect together here.
  wl_surface_commit(cursorSurface_);
}

void Input::HideCursorOver(const LayerForm& form) {
  // A null surface hides the pointer's image.
  if (pointer_ && pointerFocus_ && form.Owns(pointerFocus_)) wl_pointer_set_cursor(pointer_, enterSerial_, nullptr, 0, 0);
}

void Input::Repeats(int32_t rate, int32_t delay) {
  repeatRate_ = rate;
  repeatDelay_ = delay;
  if (rate <= 0) StopRepeat();
}

void Input::KeyPressed(uint32_t keycode) {
  if (!keys_ || !keyboardFocus_) return;
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(keys_, keycode);
  Queue({Event::Key, keyboardFocus_, seen_, TMouseButton::mbLeft, KeyOf(sym), Shift()});
  // Any new press ends the running repeat, even that of a key which does not repeat itself, such
  // as Shift.
  StopRepeat();
  if (repeatRate_ <= 0 || !xkb_keymap_key_repeats(keymap_, keycode)) return;
  repeating_ = keycode;
  if (!repeat_) {
    repeat_ = std::make_unique<QTimer>();
    QObject::connect(repeat_.get(), &QTimer::timeout, [this] { Repeat(); });
  }
  // The first wait is the delay; Repeat then restarts the timer with the shorter interval. With
  // 600 ms and 25 a second, repeats come after 600 ms and then about every 40 ms.
  repeat_->start(std::max(0, repeatDelay_));
}

void Input::KeyReleased(uint32_t keycode) {
  // Letting go of an earlier key leaves the repeat of a later one running.
  if (keycode == repeating_) StopRepeat();
}

void Input::StopRepeat() {
  repeating_ = 0;
  if (repeat_) repeat_->stop();
}

void Input::Repeat() {
  if (!repeating_ || !keys_ || !keyboardFocus_) return StopRepeat();
  // Queued like the press: the loop that woke for this timer delivers it.
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(keys_, repeating_);
  Queue({Event::Key, keyboardFocus_, seen_, TMouseButton::mbLeft, KeyOf(sym), Shift()});
  // repeatRate_ is above 0 here, since Repeats stops the timer otherwise. Rates over 1000 would
  // divide to 0, hence the floor of 1 ms.
  repeat_->start(std::max(1, 1000 / repeatRate_));
}

void Input::SetModal(wl_surface* surface, std::function<void(const Event&)> handler) {
  modal_ = surface;
  modalHandler_ = std::move(handler);
}

// False while the screen is read, as Deliver would return without emptying the queue and a caller
// looping on this would spin.
bool Input::Pending() const { return !queue_.empty() && !session_.reading; }

void Input::Deliver() {
  // Not while the screen is read (the events wait), nor inside another
  // delivery's handler except through a nested wait, which does deliver.
  if (session_.reading) return;
  while (!queue_.empty()) {
    // Copied and removed before any handler runs, so a nested Deliver carries on with the next
    // event and does not repeat this one.
    const Event e = queue_.front();
    queue_.pop_front();
    // Checked at delivery, so events queued before the modal surface came up are dropped as well.
    // cursor_ and eventSurface_ stay as they were.
    if (modal_) {
      if (e.surface == modal_) modalHandler_(e);
      continue;
    }
    // Looked up now, not when queued: an earlier handler may have closed the form, and its
    // remaining events are then skipped.
    LayerForm* form = LayerForm::Of(e.surface);
    if (!form) continue;
    // Set before the handler, which may ask for them: LayerForm::StartMove takes the pressed
    // surface from EventSurface.
    cursor_ = e.at;
    eventSurface_ = e.surface;
    switch (e.kind) {
      case Event::Motion: form->Motion(e.at, e.shift); break;
      case Event::Press: form->Press(e.at, e.button, e.shift); break;
      case Event::Release: form->Release(e.at, e.button, e.shift); break;
      case Event::Key: form->KeyDown(e.key, e.shift); break;
    }
  }
}

}  // namespace qg::wayland
