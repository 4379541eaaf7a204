/*
 * Stands in for a window system by keeping it all in one State: tests script input into a queue,
 * and HandleMessage plays it back one step at a time. Each form owns a Window record that Commit
 * updates; Windows() gathers the records of the live forms, and pointer and key delivery pick
 * their target from them. Steps the layer posts go into a second queue, which is emptied before
 * the next input is played. Grabs, clipboard copies, error boxes and the last state of destroyed
 * windows are kept for the test to read. Reset starts the State afresh.
 */
#include "NullBackend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "Monitors.h"

namespace nullbackend {

State& Get() {
  static State s;
  return s;
}

// Forms still alive keep their own Window, with its old ShownOrder, while ShowCounter starts again
// at 0; steps they had posted are dropped.
void Reset() { Get() = State{}; }

Window* WindowOf(const TForm* form) {
  for (Window* w : Windows())
    if (w->Form == form) return w;
  return nullptr;
}

// Goes by ShownOrder alone: a raise is counted in Commit but does not change which window is
// active.
Window* ActiveWindow() {
  Window* best = nullptr;
  for (Window* w : Windows())
    if (w->Visible && (!best || w->ShownOrder > best->ShownOrder)) best = w;
  return best;
}

int ShownWindows() {
  const std::vector<Window*> all = Windows();
  return static_cast<int>(std::count_if(all.begin(), all.end(), [](Window* w) { return w->Visible; }));
}

namespace {

class NullForm : public backend::FormImpl {
 public:
  NullForm(TForm& f, const backend::WindowTraits& traits) {
    W.Form = &f;
    W.Traits = traits;
  }
  ~NullForm() override {
    // Steps posted for this form go with it, so RunPosted cannot call into a window that is gone.
    // The record is then copied, since W dies with the form.
    auto& posted = Get().Posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [this](const auto& p) { return p.first == this; }),
                 posted.end());
    Get().Destroyed.push_back(W);
  }
  void Commit(const backend::FormChange& c) override {
    W.Commits.push_back(c);
    // Hide comes first and Show last, so a change that carries both leaves the window visible and
    // newest.
    if (c.Hide) W.Visible = false;
    if (c.Alpha) W.Alpha = *c.Alpha;
    // A failing region leaves the old one in place, and the throw waits until the other steps are
    // done.
    const bool regionFails = c.Region && W.RegionFails;
    if (c.Region && !regionFails) W.Region = *c.Region;
    if (c.Raise) ++W.RaisedCount;
    if (c.Bounds) W.Bounds = *c.Bounds;
    if (c.PutBack) ++W.PutBacks;
    if (c.Show) {
      // Counted up before use: the first show gets 1, above the 0 of a window never shown.
      W.ShownOrder = ++Get().ShowCounter;
      W.Visible = true;
    }
    if (regionFails) throw EPlatformError("The window region could not be made.");
  }
  void HoldPointer(bool hold) override { W.PointerHeld = hold; }
  void OverlayShown() override { ++W.OverlayShows; }
  void DragBegins() override { ++W.DragsBegun; }
  void StartMove(const TPoint& pressedAt) override {
    ++W.SystemMoves;
    W.MovesPressedAt.push_back(pressedAt);
    // The whole move happens within this call: a window with its left edge at 100 and a MoveBy.X
    // of 10 is reported at 110 before StartMove returns.
    W.Bounds = W.Bounds.Offset(Get().MoveBy);
    W.Form->DispatchBoundsChanged(W.Bounds);
  }
  int BorderWidthFor(const TRect& place) override { return BorderFor(place); }
  int BorderHeightFor(const TRect& place) override { return BorderFor(place); }
  int PixelsPerInch() override { return Get().PixelsPerInch; }
  void Post(std::function<void()> step) override { Get().Posted.emplace_back(this, std::move(step)); }

  Window W;
};

}  // namespace

// The list is a snapshot, but its pointers lead into the forms themselves and hold only while
// those live.
std::vector<Window*> Windows() {
  std::vector<Window*> all;
  // Every window the layer holds is a NullForm.
  for (backend::FormImpl* w : backend::LiveWindows()) all.push_back(&static_cast<NullForm*>(w)->W);
  return all;
}

namespace {

class NullTrackBar : public backend::TrackBarImpl {
 public:
  void Sync() override {}
  bool Drawn() const override { return Get().DrawnTrackBars; }
};

// The pointer event goes to the window that holds the pointer, else to the
// one under it, in client coordinates; over no window of the program's it is
// lost, as it would go to another program.
void Deliver(TPoint at, const std::function<void(TForm&, int32_t, int32_t, TPoint)>& send) {
  // With the event at X 100 and PointerAhead.X 5, CursorPos reports 105 while the handler is still
  // told 100.
  Get().Cursor = {at.X + Get().PointerAhead.X, at.Y + Get().PointerAhead.Y};
  Window* target = nullptr;
  const std::vector<Window*> all = Windows();
  // A holder needs to be neither visible nor under the pointer; if several hold it, the last in
  // the list takes the event.
  for (Window* w : all)
    if (w->PointerHeld) target = w;
  for (Window* w : all) {
    if (target && target->PointerHeld) break;  // it takes everything
    if (!w->Visible || !w->Bounds.Contains(at.X, at.Y)) continue;
    // The region is in client coordinates: a window with Left 100 tests a pointer at 130 as 30.
    int32_t x = at.X - w->Bounds.Left, y = at.Y - w->Bounds.Top;
    if (w->Region && !w->Region->Contains(x, y)) continue;  // a hole lets the pointer through
    if (!target || w->ShownOrder > target->ShownOrder) target = w;
  }
  // For a window that holds the pointer, these client coordinates may be negative or beyond its
  // size.
  if (target) send(*target->Form, at.X - target->Bounds.Left, at.Y - target->Bounds.Top, at);
}

}  // namespace

int BorderFor(const TRect& place) {
  std::vector<TRect> rects;
  for (const Monitor& m : Get().Monitors) rects.push_back(m.Rect);
  // A negative index means that no listed monitor was found, as with an empty list; the common
  // Border then applies.
  const int i = MonitorOf(rects, place);
  return i < 0 ? Get().Border : Get().Monitors[static_cast<size_t>(i)].Border;
}

void Press(TMouseButton b, TPoint at) {
  // The values are copied into the step, but the target window is looked up when the step is
  // played, so earlier input may change who receives it.
  Get().Input.push_back([=] {
    Deliver(at, [&](TForm& f, int32_t x, int32_t y, TPoint s) { f.DispatchMouseDown(b, 0, x, y, s); });
  });
}
void Move(TPoint to) {
  Get().Input.push_back(
      [=] { Deliver(to, [&](TForm& f, int32_t x, int32_t y, TPoint s) { f.DispatchMouseMove(0, x, y, s); }); });
}
void Release(TMouseButton b, TPoint at) {
  Get().Input.push_back([=] {
    Deliver(at, [&](TForm& f, int32_t x, int32_t y, TPoint s) { f.DispatchMouseUp(b, 0, x, y, s); });
  });
}
void Key(backend::Key key, TShiftState shift) {
  Get().Input.push_back([=] {
    // With no visible window the key is lost.
    if (Window* w = ActiveWindow()) w->Form->DispatchKeyDown(key, shift);
  });
}
void RunPosted() {
  auto& posted = Get().Posted;
  while (!posted.empty()) {
    // Moved out and popped before it runs, because the step may post more or destroy a form, and
    // both change this queue. Steps posted meanwhile run in this same loop.
    auto step = std::move(posted.front().second);
    posted.pop_front();
    step();
  }
}

void PlaceByOthers(const TForm* form, TRect r) {
  Window* w = WindowOf(form);
  if (!w) return;
  // The record is changed before the report, so code that runs within it already sees the new
  // place.
  w->Bounds = r;
  w->Form->DispatchMovedByOthers(r);
  RunPosted();
}
void PlacedAsAsked(const TForm* form) {
  if (Window* w = WindowOf(form)) w->Form->DispatchPlaced();
}
void Do(std::function<void()> step) { Get().Input.push_back(std::move(step)); }

namespace {

using namespace backend;

// Every operation in the one class: nothing here is worth a file of its own.
class NullPlatform final : public Platform {
 public:
  std::unique_ptr<FormImpl> CreateFormImpl(TForm& form, const WindowTraits& traits) override {
    // Set to 2, it lets two windows through and is then 0: the third throws, and so does each one
    // after it until the test changes the count. A negative value is never counted down.
    int& left = Get().WindowsBeforeFailure;
    if (left == 0) throw EPlatformError("The window could not be made.");
    if (left > 0) --left;
    return std::make_unique<NullForm>(form, traits);
  }
  std::unique_ptr<TrackBarImpl> CreateTrackBarImpl(TTrackBar&, FormImpl&) override { return std::make_unique<NullTrackBar>(); }

  std::unique_ptr<BitmapImpl> GrabScreen(const TRect& rect, bool invert) override {
    if (Get().GrabFails) throw EPlatformError("The screen could not be read.");
    // The count of visible windows is taken at the moment of the grab, so a test can tell whether
    // the program had hidden its own first.
    Get().Grabs.push_back({rect, invert, ShownWindows()});
    return std::make_unique<Bitmap>(Get().Grabs.back());
  }

  void CopyToClipboard(const BitmapImpl& bitmap, int32_t width, int32_t height) override {
    if (Get().ClipboardFails) throw EPlatformError("Cannot open clipboard");
    // The cast holds for bitmaps from GrabScreen or their clones, which are all of type Bitmap.
    Get().Clipboard.push_back({static_cast<const Bitmap&>(bitmap).Source, width, height});
  }

  void Initialize() override {}
  void Finalize() override {}

  bool HandleMessage() override {
    State& s = Get();
    // Posted steps come first, then one input step, then the quit. Input already queued when
    // PostQuit is called is therefore still played before this returns false.
    if (!s.Posted.empty()) {
      RunPosted();
      return true;
    }
    if (!s.Input.empty()) {
      auto step = std::move(s.Input.front());
      s.Input.pop_front();
      step();
      return true;
    }
    if (s.QuitPosted) {
      s.QuitPosted = false;
      return false;
    }
    // Nothing is left that could wake the program, so the test stops here rather than hang.
    std::fprintf(stderr, "null backend: the program waits for input that the test did not script\n");
    std::abort();
  }

  void PostQuit() override { Get().QuitPosted = true; }
  void ShowErrorBox(const std::string&, const std::string& message) override {
    Get().ErrorBoxes.push_back(message);
    Get().ShownAtErrorBox.push_back(ShownWindows());
  }
  TRect VirtualDesktop() override { return Get().Desktop; }
  int TextWidth(const std::string&, int pixels, const std::string& text) override {
    // Every character a third as wide as it is high.
    const auto chars = std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
    // letter counts once. Four characters at 10 pixels give 40 / 3 = 13.
    return static_cast<int>(chars) * pixels / 3;
  }
  TPoint CursorPos() override { return Get().Cursor; }
  uint64_t Milliseconds() override { return Get().Milliseconds; }
  bool ReleaseCapture() override {
    for (Window* w : Windows()) {
      if (!w->PointerHeld) continue;
      // Cleared before the report, so a handler that looks finds the pointer already free.
      w->PointerHeld = false;
      w->Form->DispatchPointerLost();
    }
    return true;
  }

  bool TakeVeilClaim() override {
    if (Get().VeilClaimedByOther) return false;
    Get().VeilClaimed = true;
    return true;
  }

  void DropVeilClaim() override { Get().VeilClaimed = false; }

  bool VeilClaimedElsewhere() override { return Get().VeilClaimedByOther; }
};

}  // namespace
}  // namespace nullbackend

backend::Platform& backend::Active() {
  static_assert(std::is_trivially_destructible_v<nullbackend::NullPlatform>);
  // Initialised at compile time and trivially destructible, so it can be used before main and
  // while statics are destroyed.
  static constinit nullbackend::NullPlatform platform;
  return platform;
}
