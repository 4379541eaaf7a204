// NOTE: XWayland hears the keyboard only while the Wayland compositor gives
// one of its windows the focus, and compositors focus no override-redirect
// window: the veil's keyboard grab would hold a keyboard that never types.
// So under XWayland, while the veil holds the keyboard, a managed window of
// a single pixel lies beneath it and asks for the focus; the keys then reach
// XWayland, and its grab hands them to the veil.
#pragma once

namespace qtbackend {

class KeySink {
 public:
  KeySink() = default;
  ~KeySink() { Hide(); }
  KeySink(const KeySink&) = delete;
  KeySink& operator=(const KeySink&) = delete;

  // Nothing off XWayland.
  void Show();
  void Hide();

 private:
  unsigned long window_ = 0;
};

}  // namespace qtbackend
