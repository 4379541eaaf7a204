// A backend with no window system, for in-process tests of the program units:
// it records what the layer asks of it, and plays scripted user input from a
// queue whenever the program waits for a message.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Backend.h"
#include "Forms.h"

namespace nullbackend {

struct Window {
  TForm* Form = nullptr;
  backend::WindowTraits Traits;  // as told when it was made
  bool Visible = false;
  TRect Bounds;
  std::optional<uint8_t> Alpha;
  std::optional<TRegion> Region;
  int RaisedCount = 0;
  int SystemMoves = 0;
  std::vector<TPoint> MovesPressedAt;  // each interactive move's press, on the screen
  uint64_t ShownOrder = 0;  // when it was last shown: the newest is on top
  std::vector<backend::FormChange> Commits;  // in order
  bool PointerHeld = false;
  int OverlayShows = 0;  // times the layer said so
  int DragsBegun = 0;
  int PutBacks = 0;
  // Its regions cannot be made (as a Win32 one may not be): a commit that
  // carries one does its other steps, then raises.
  bool RegionFails = false;
};

struct Grab {
  TRect Rect;
  bool Invert;
  int Shown = 0;  // windows on the screen as it was read
};

struct Bitmap : backend::BitmapImpl {
  explicit Bitmap(Grab g) : Source(g) {}
  std::unique_ptr<backend::BitmapImpl> Clone() const override { return std::make_unique<Bitmap>(Source); }
  Grab Source;
};

// What one copy to the clipboard put there.
struct Copied {
  Grab Source;  // the bitmap's
  int32_t Width, Height;
};

// A monitor with a border metric of its own (a scale of its own).
struct Monitor {
  TRect Rect;
  int Border;
};

struct State {
  TRect Desktop{0, 0, 1920, 1080};
  TPoint Cursor;  // where the pointer is now; scripted input sets it
  // How far the pointer has gone on by the time its event is handled (a
  // fast pointer): the event still reports where it happened.
  TPoint PointerAhead;
  int Border = 1;  // on every monitor, unless Monitors says otherwise
  std::vector<Monitor> Monitors;
  int PixelsPerInch = 96;
  std::deque<std::function<void()>> Input;
  bool QuitPosted = false;
  std::vector<std::string> ErrorBoxes;
  // For each error box, how many windows were on the screen behind it.
  std::vector<int> ShownAtErrorBox;
  std::vector<Grab> Grabs;
  bool GrabFails = false;
  TPoint MoveBy;  // where the interactive move takes a window
  int WindowsBeforeFailure = -1;  // that many more windows are made, then creation fails; -1: never
  std::vector<Window> Destroyed;  // last state of windows that are gone
  uint64_t ShowCounter = 0;
  std::vector<Copied> Clipboard;  // each copy, in order
  bool ClipboardFails = false;
  // Track bars drawn by their forms, which route their input (as on
  // Wayland); else native ones, which take their own.
  bool DrawnTrackBars = false;
  bool VeilClaimed = false;       // by this copy
  bool VeilClaimedByOther = false;  // by another copy
  uint64_t Milliseconds = 0;  // the clock: stands still unless a test moves it on
  // What the layer posted to run after the report being handled, in order.
  std::deque<std::pair<const backend::FormImpl*, std::function<void()>>> Posted;
};

State& Get();
void Reset();

// The windows alive, oldest first.
std::vector<Window*> Windows();
// The live window of a form, or nullptr.
Window* WindowOf(const TForm* form);
// The newest visible window, which has the keyboard.
Window* ActiveWindow();
int ShownWindows();

// The border metric of the monitor that holds place.
int BorderFor(const TRect& place);

// Scripted input, played when the program next waits for a message. Points
// are screen coordinates; each sets the cursor first.
void Press(TMouseButton button, TPoint at);
void Move(TPoint to);
void Release(TMouseButton button, TPoint at);
void Key(backend::Key key, TShiftState shift = 0);
// A window manager places the window at r (as one may just after a show);
// what the layer posts from within the report runs once it is over.
void PlaceByOthers(const TForm* form, TRect r);
// The window system says the window lies where it was last sent.
void PlacedAsAsked(const TForm* form);
// Runs what the layer posted, as the message loop would next.
void RunPosted();
void Do(std::function<void()> step);

}  // namespace nullbackend
