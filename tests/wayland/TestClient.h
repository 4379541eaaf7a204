#pragma once
// The tests' own Wayland client: a known pattern on every output's
// background, one long-lived virtual pointer and keyboard (sway 1.7 falls
// over when a device is made per action), and small surfaces that record
// where the pointer meets them.
#include "Outputs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wl_display;

namespace qg::wayland::test {

// The colour the background shows at an output-local physical pixel: the
// position and the output, so any misplaced, rescaled or mixed-up pixel shows.
inline std::uint32_t patternAt(int x, int y, std::size_t output) {
  return 0xff000000u | std::uint32_t(x & 0xff) << 16 | std::uint32_t(y & 0xff) << 8 |
         std::uint32_t(output & 3) << 6 | std::uint32_t((x >> 8) & 7) << 3 | std::uint32_t((y >> 8) & 7);
}

struct PointerSeen {
  bool entered = false;
  double x = -1, y = -1;  // surface-local, logical
};

class TestClient {
 public:
  // Connects to the compositor at this socket path. Check error() afterwards.
  explicit TestClient(const std::string& socket);
  ~TestClient();
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  const std::string& error() const;
  wl_display* display() const;
  OutputList& outputs();
  // One round trip: what the compositor sent until now is handled (the
  // outputs' descriptions among it).
  bool sync();

  // Paints patternAt on every output's background layer, in physical pixels,
  // and waits until each is on screen.
  bool paintBackgrounds();
  // A plain surface on the top layer of an output, at these logical margins
  // from its top-left corner; returns its index for pointerOn.
  // With takesKeyboard it asks for the keyboard (exclusive interactivity).
  int addTarget(std::size_t output, int left, int top, int width, int height, bool takesKeyboard = false);
  // Moves the pointer to a position of the logical layout and waits until the
  // compositor has passed it on.
  bool movePointer(double layoutX, double layoutY);
  PointerSeen pointerOn(int target) const;
  // Presses or releases a button (linux input code, BTN_LEFT ...) on the
  // virtual pointer and waits until the compositor has passed it on.
  bool button(std::uint32_t code, bool down);
  // Presses and releases a key (linux input code) on the virtual keyboard and
  // waits until the compositor has passed it on.
  bool tapKey(std::uint32_t key);
  // Presses or releases a key alone (to hold it), with a round trip.
  bool key(std::uint32_t key, bool down);
  // The modifiers the virtual keyboard reports held: a virtual keyboard's
  // keys do not set them. A mask of the default keymap's (Control: 4).
  bool modifiers(std::uint32_t depressed);
  // Unplugs the virtual keyboard and plugs a new one in: the seat is
  // without a keyboard in between (every client is told), then has one again.
  bool replugKeyboard();
  // The keys pressed while the target had the keyboard, in order.
  std::vector<std::uint32_t> keysOn(int target) const;
  // Sends a request the compositor must reject (a layer that does not exist),
  // without waiting for the answer.
  void sendInvalidRequest();

  struct State;

 private:
  std::unique_ptr<State> s_;
};

}  // namespace qg::wayland::test
