// What each backend (Win32; X11 and native Wayland on Linux; the null test
// backend) provides, in the layer's own terms: one Platform, the layer calling
// through the one running (Active). The portable layer keeps all state and
// rules; a backend mirrors that state onto the screen and reports user input
// back through the Dispatch* entry points of TForm and TTrackBar, translated
// into these terms.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Types.h"

class TForm;
class TTrackBar;

namespace backend {

// The keys a backend reports. Letters, digits and function keys run in
// blocks: Key::A + 2 is C (see KeyAt).
enum class Key : uint16_t {
  Unknown,
  Escape,
  Space,
  Backspace,
  Tab,
  Return,
  Shift,
  Control,
  Alt,
  PageUp,
  PageDown,
  End,
  Home,
  Left,
  Up,
  Right,
  Down,
  Insert,
  Delete,
  A = 0x100,
  Digit0 = 0x200,
  F1 = 0x300,
};
constexpr int kLetters = 26, kDigits = 10, kFunctionKeys = 24;
// The n-th key of the block that starts at first (A, Digit0, F1).
constexpr Key KeyAt(Key first, int n) { return static_cast<Key>(static_cast<uint16_t>(first) + n); }

// A window region: the pixels that show, in window coordinates; nullopt: no
// region, the whole window is drawn.
using WindowRegion = std::optional<TRegion>;

// What handlers changed about a form's window, handed to the backend in one
// piece once the handler is over (and before anything that needs the screen
// up to date: a wait, the grab, the error box, the interactive move), so
// that a window never shows for a frame where it is about to leave, nor
// moves once for Left and again for Top. Only what differs from what the
// window was last given is there. The steps are listed in the order a
// backend carries them out, steps next to each other in one request where
// its window system wants them so: off the screen first (what follows then
// costs the screen nothing), its opacity and region, raised, placed, and
// shown last, where it belongs and as it should look.
struct FormChange {
  bool Hide = false;  // a shown window goes off the screen
  std::optional<uint8_t> Alpha;  // the window's one opacity
  std::optional<WindowRegion> Region;
  bool Raise = false;
  std::optional<TRect> Bounds;  // the window has no frame
  bool Show = false;  // a hidden window comes onto the screen
  bool Look = false;  // the form's look (DescribeLook) changed
  // Bounds undoes a move by someone else: the window goes back to where it
  // was sent, which is no new placing (nothing kept for one changes).
  bool PutBack = false;
  bool Any() const { return Hide || Alpha || Region || Raise || Bounds || Show || Look; }
};

// What a window is for, beyond its look.
enum class WindowKind {
  Normal,
  // Covers the whole desktop, above panels and docks, whatever a window
  // manager would make of it, and takes the keyboard while it is shown. A
  // drag on it picks a piece of the screen, which is read as the drag ends.
  DesktopOverlay,
};

// What a window is, told the backend once, as the window is made; what
// changes later arrives through FormImpl's calls.
struct WindowTraits {
  WindowKind Kind = WindowKind::Normal;
  bool StayOnTop = false;
  bool TaskbarButton = false;
  // Takes the keyboard whenever it is shown, without waiting to be given it.
  bool TakesKeyboard = false;
  std::string Caption;
  TCursor Cursor = TCursor::crDefault;
  // Its opacity is set (FormImpl::SetAlpha): it blends with what lies below.
  bool Translucent = false;
  // The colour that shows what lies below instead; none: every colour shows.
  std::optional<TColor> ColorKey;
  // What shows of it before its look is drawn.
  TColor Color = TColor::clBtnFace;
  bool MainIcon = false;  // carries the program's icon
  bool operator==(const WindowTraits&) const = default;
};

// One native top-level window, described by its WindowTraits when made; the
// rest arrives through these calls.
class FormImpl {
 public:
  virtual ~FormImpl() = default;
  // Carries out one commit, its steps in their order. A step that fails
  // (a region that cannot be made) raises EPlatformError once the others
  // are done.
  virtual void Commit(const FormChange& change) = 0;
  // The pointer goes to this window alone (a left or middle drag is on), or
  // is free again. A backend whose hold is taken away reports it through
  // TForm::DispatchPointerLost.
  virtual void HoldPointer(bool hold) = 0;
  // Told by the layer, for a backend that gets ready for what follows: a
  // desktop overlay was just shown, and a drag on it (which ends in a grab
  // of the screen) begins.
  virtual void OverlayShown() {}
  virtual void DragBegins() {}
  // The interactive move of the window with the pointer, whose left button
  // went down at pressedAt (screen pixels); returns once the button is up.
  virtual void StartMove(const TPoint& pressedAt) = 0;
  // The width and height of a window border, in pixels at the DPI of the
  // monitor that holds place (screen pixels): where the window is, or where
  // it is about to be.
  virtual int BorderWidthFor(const TRect& place) = 0;
  virtual int BorderHeightFor(const TRect& place) = 0;
  // The DPI of the window where it is.
  virtual int PixelsPerInch() = 0;
  // Runs step from the message loop, once the message being handled and
  // what the window system does with it are over; never once the window is
  // gone. For a request that a window system would not take from within
  // its own report.
  virtual void Post(std::function<void()> step) = 0;
};

// A track bar inside a form's window. Sync() mirrors the control's whole
// portable state (range, position, bounds, visibility, orientation).
class TrackBarImpl {
 public:
  virtual ~TrackBarImpl() = default;
  virtual void Sync() = 0;
  // Drawn by its form's window, with no input of its own: the layer routes
  // the pointer and keys to it (TTrackBar's thumb). A native control gets
  // them from the system.
  virtual bool Drawn() const { return false; }
};

// Pixels in the display's own format.
class BitmapImpl {
 public:
  virtual ~BitmapImpl() = default;
  virtual std::unique_ptr<BitmapImpl> Clone() const = 0;
};
// The operations of a backend. Each backend is one final class that
// implements all of them, its functions defined in the files of their concern.
class Platform {
 public:
  // form: where the window's input goes, and its look is read from.
  virtual std::unique_ptr<FormImpl> CreateFormImpl(TForm& form, const WindowTraits& traits) = 0;
  virtual std::unique_ptr<TrackBarImpl> CreateTrackBarImpl(TTrackBar& trackBar, FormImpl& parent) = 0;
  // The grab: a new device-format bitmap of rect's size holding the screen's
  // pixels there as they are, or their negative when invert is set. Raises
  // EPlatformError on failure, after giving back what it took.
  virtual std::unique_ptr<BitmapImpl> GrabScreen(const TRect& rect, bool invert) = 0;
  // Puts the bitmap's pixels (width x height) on the system clipboard as a
  // picture, there until something else is copied, or the program ends
  // (the backend does what the system allows to keep it past then). Raises
  // EPlatformError when the clipboard cannot be had.
  virtual void CopyToClipboard(const BitmapImpl& bitmap, int32_t width, int32_t height) = 0;
  virtual void Initialize() = 0;
  virtual void Finalize() = 0;
  // Waits for at least one message and dispatches what is there. Returns
  // false once the quit message has been retrieved.
  virtual bool HandleMessage() = 0;
  virtual void PostQuit() = 0;
  virtual void ShowErrorBox(const std::string& title, const std::string& message) = 0;
  // The width in pixels of text (UTF-8) on one line in the font named, its
  // characters pixels high.
  virtual int TextWidth(const std::string& font, int pixels, const std::string& text) = 0;
  virtual TRect VirtualDesktop() = 0;
  // Screen position of the pointer now. (Input reports its own position
  // with the event.)
  virtual TPoint CursorPos() = 0;
  // Milliseconds since a moment of the backend's choosing, never going back:
  // how long ago something happened.
  virtual uint64_t Milliseconds() = 0;
  virtual bool ReleaseCapture() = 0;
  // One desktop overlay (the veil) at a time on a display (X11) or in a
  // session (Windows): a copy holds the claim while its overlay runs.
  // TakeVeilClaim is false when another copy holds it.
  virtual bool TakeVeilClaim() = 0;
  virtual void DropVeilClaim() = 0;
  virtual bool VeilClaimedElsewhere() = 0;

 protected:
  // Never deleted through this interface: a backend's platform is an object
  // with nothing to destroy (its state lies in the backend's own globals),
  // made at compile time and there until the process is gone, for the
  // application object that still calls Finalize as statics are destroyed.
  constexpr Platform() = default;
  ~Platform() = default;
};

// The windows that live, oldest first, as the layer keeps them: each one
// made by the running backend, so of its own type.
const std::vector<FormImpl*>& LiveWindows();
// Whether window still lives (a handler run meanwhile may have destroyed it).
bool Lives(const FormImpl* window);

// The platform the program runs on: the one backend linked (Windows, the
// tests' null backend), or the one chosen at the first call (Linux).
Platform& Active();

}  // namespace backend
