#pragma once
// The native backend's one connection to the compositor, from
// backend::Initialize to backend::Finalize: the globals it binds, the
// outputs, the screen reader and the seat's input.
#include "Outputs.h"
#include "Screencopy.h"
#include "WaylandError.h"

#include "Types.h"

#include <memory>
#include <optional>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct wl_seat;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct wp_viewporter;
struct wl_data_device_manager;

namespace qg::wayland {

class Input;

struct Session {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  wp_viewporter* viewporter = nullptr;
  wl_data_device_manager* dataDevices = nullptr;  // the clipboard's; may be missing
  std::unique_ptr<OutputList> outputs;
  std::unique_ptr<ScreenReader> reader;
  std::unique_ptr<Input> input;
  // The compositor will not let us read the screen (KWin, for a copy it
  // does not know): there is no reader, and the program must not go on.
  WaylandError refused;
  // How the compositor draws a surface's edges (KWin: where they fall).
  Edges edges = Edges::Rounded;
  // While a button is held over a surface that moves, the compositor gives
  // the pointer relative to where the surface lies now (KWin), not to where
  // it lay at the press (sway).
  bool heldPointerFollowsSurface = false;
  // Set while the screen is read: input that arrives meanwhile waits.
  bool reading = false;
  // PrepareAhead has readied the copy; has done all its work.
  bool readying = false;
  bool prepared = false;
};

// nullptr before Initialize and after Finalize.
Session* session();
// Connects to the compositor named by WAYLAND_DISPLAY and binds what the
// backend needs; ends the program with a message when it cannot.
Session& OpenSession();
void CloseSession();

// What the program put on the clipboard goes with the session (Clipboard.cpp).
void DropClipboard();

// The end for a connection that failed, or for a compositor that leaves the
// program nothing to show on: the layer's fatal end, with the reason.
[[noreturn]] void Fail(const WaylandError& error);
// Sends what is queued, and ends the program if the connection broke.
void Flush();

// The forms' surfaces are drawn again where something changed, and sent:
// done before the program waits, and before the screen is read.
void RedrawForms();

// Once the veil is on the screen, done once, while nothing waits for it:
// the screen reader readies each output's copy (ScreenReader::prepare), so
// the grab's read finds its memory in place, and the veil's surfaces get
// their second buffer, so the first frame of a drag paints only what
// changed. True if it did (events may have been read meanwhile).
bool PrepareAhead();

}  // namespace qg::wayland
