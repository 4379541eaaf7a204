#include "Forms.h"

#include <algorithm>
#include <utility>

#include "VirtualKeys.h"
#include "WinConstants.h"

namespace {
TApplication gApplication;
TScreen gScreen;

// How long after a show or placing a move by someone else is a window
// manager's taking the window on, and is undone: long enough for one to
// have done so; a move the user makes later through the manager stands.
constexpr uint64_t kPutBackWindowMs = 1000;

// The pointer's place for the mouse event being handled, for as long as its
// handler runs; a loop nested in the handler has its own events and puts
// the outer one back on its way out.
std::optional<TPoint> gInputAt;

class InputScope {
 public:
  explicit InputScope(TPoint at) : previous_(std::exchange(gInputAt, at)) {}
  ~InputScope() { gInputAt = previous_; }
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;

 private:
  std::optional<TPoint> previous_;
};

// The screen picture a control tree shows, if any.
const TBitmap* ScreenPictureIn(const TControl& c) {
  if (const auto* image = dynamic_cast<const TImage*>(&c))
    if (const TBitmap* b = image->Picture().Bitmap(); b && b->ScreenSource()) return b;
  for (const TControl* child : c.Controls())
    if (const TBitmap* b = ScreenPictureIn(*child)) return b;
  return nullptr;
}

// Never destroyed: the application's forms go as the statics end, after
// any made later.
std::vector<backend::FormImpl*>& Windows() {
  static auto* windows = new std::vector<backend::FormImpl*>;
  return *windows;
}

}  // namespace

const std::vector<backend::FormImpl*>& backend::LiveWindows() { return Windows(); }

bool backend::Lives(const FormImpl* window) {
  return std::find(Windows().begin(), Windows().end(), window) != Windows().end();
}

TPoint InputPointerPos() { return gInputAt ? *gInputAt : backend::Active().CursorPos(); }

bool OverlayUpElsewhere() { return backend::Active().VeilClaimedElsewhere(); }

TApplication* Application = &gApplication;
TScreen* Screen = &gScreen;

// ---- TForm -----------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TControl(AOwner, nullptr) {
  FVisible = false;
  // The first form the application makes is its main form and, so asked,
  // carries the taskbar button itself.
  ShowInTaskbar = AOwner == Application && !Application->MainForm() && Application->MainFormOnTaskBar;
}

TForm::~TForm() {
  changes::Forget(this);
  // The controls' native parts go before the window that holds them.
  DestroyComponents();
  std::erase(Windows(), FImpl.get());
  FImpl.reset();
}

// A handler runs guarded, and what it changed goes to the windows once it is
// over.
template <class F>
void TForm::Handle(F&& f) {
  GuardedDispatch(std::forward<F>(f));
  changes::CommitAll();
}

void TForm::AfterConstruction() {
  if (Scaled) {
    int ppi = Impl().PixelsPerInch();
    if (ppi > 0 && ppi != 96) {
      TRect b = BoundsRect();
      ScaleBy(ppi, 96);
      auto s = [&](int32_t v) { return static_cast<int32_t>((int64_t(v) * ppi + 48) / 96); };
      FBounds = {b.Left, b.Top, b.Left + s(b.Width()), b.Top + s(b.Height())};
      BoundsChanged();
      Realign();
      Changed();
    }
  }
  if (OnCreate) Handle([&] { OnCreate(this); });
}

backend::FormImpl& TForm::Impl() {
  if (!FImpl) {
    FImpl = backend::Active().CreateFormImpl(*this, Traits());
    Windows().push_back(FImpl.get());
    FPending.Bounds = BoundsRect();
    FPending.Look = true;
    if (AlphaBlend) FPending.Alpha = FAlphaBlendValue;
    // A new window has no region.
    FCommittedRegion = backend::WindowRegion{};
    FPending.Region = FRegion;
    Queue();
    UpdateBorderMetrics();
    AttachNative(*FImpl);
  }
  return *FImpl;
}

backend::WindowKind TForm::Kind() const {
  return DefaultMonitor == TDefaultMonitor::dmDesktop ? backend::WindowKind::DesktopOverlay
                                                      : backend::WindowKind::Normal;
}

backend::WindowTraits TForm::Traits() const {
  backend::WindowTraits t;
  t.Kind = Kind();
  t.StayOnTop = FormStyle == TFormStyle::fsStayOnTop;
  t.TaskbarButton = ShowInTaskbar;
  t.TakesKeyboard = t.Kind == backend::WindowKind::DesktopOverlay;
  t.Caption = Caption;
  t.Cursor = Cursor;
  t.Translucent = AlphaBlend;
  if (TransparentColor) t.ColorKey = TransparentColorValue;
  t.Color = Color;
  t.MainIcon = UseMainIcon;
  return t;
}

TRect TForm::MetricsPlace() const {
  // A window that carries a picture of the screen is measured at the spot
  // the picture came from, before it goes there and wherever it is moved
  // after: a frame that changed on a monitor of another scale would slide
  // the picture inside the window and cut off its far edges. A hidden
  // window otherwise lies nowhere yet.
  if (const TBitmap* picture = ScreenPictureIn(*this)) return *picture->ScreenSource();
  return BoundsRect();
}

void TForm::UpdateBorderMetrics() {
  if (!FImpl) return;
  const TRect place = MetricsPlace();
  TPoint m{FImpl->BorderWidthFor(place), FImpl->BorderHeightFor(place)};
  if (m == FBorderMetrics) return;
  FBorderMetrics = m;
  RealignTree();  // the panels' bevels follow the metric
  Changed();
}

void TForm::SetVisible(bool Value) {
  if (Value == FVisible) return;
  if (Value) {
    // OnShow runs before the window appears.
    if (OnShow) OnShow(this);
    FVisible = true;
    Impl();
    FPending.Show = true;
    FPending.Hide = false;
    Queue();
  } else {
    FVisible = false;
    if (!FImpl) return;
    // A window on its way out lets go of the pointer at once.
    if (FHeldButtons) {
      FHeldButtons = 0;
      FImpl->HoldPointer(false);
    }
    FPending.Hide = true;
    FPending.Show = false;
    Queue();
  }
}

void TForm::Queue() { changes::Queue(this); }

void TForm::CommitChange() {
  backend::FormChange change = std::exchange(FPending, {});
  if (!FImpl) return;
  // Only what the window was not given yet: a show of a shown window, a
  // hide of a hidden one, a value it already has are no step.
  if (FCommittedVisible)
    change.Show = false;
  else
    change.Hide = false;
  // A put-back goes out even to where the window was last reported: a
  // window system's report may lag behind where the window lies (Wine
  // reports the place asked for after a manager's move to another).
  if (change.Bounds == FCommittedBounds && !change.PutBack) change.Bounds.reset();
  if (change.Alpha == FCommittedAlpha) change.Alpha.reset();
  if (change.Region == FCommittedRegion) change.Region.reset();
  if (!change.Any()) return;
  if (change.Show || change.Hide) FCommittedVisible = change.Show;
  if (change.Bounds) FCommittedBounds = change.Bounds;
  if (change.Alpha) FCommittedAlpha = change.Alpha;
  if (change.Region) FCommittedRegion = change.Region;
  if (!change.Bounds) change.PutBack = false;  // it is there already
  // A show or a placing of a shown window is watched for a while, and
  // undone once if someone else moves it meanwhile; a hidden window has
  // nothing to undo, and the put-back itself is no placing.
  if (!FCommittedVisible) {
    EndWatch();
  } else if (change.Show || (change.Bounds && !change.PutBack)) {
    FPutBackTo = BoundsRect();
    FWatchedSince = backend::Active().Milliseconds();
  }
  // A step that failed has left the others done.
  std::exception_ptr failed;
  try {
    FImpl->Commit(change);
  } catch (...) {
    failed = std::current_exception();
  }
  if (change.Show && Kind() == backend::WindowKind::DesktopOverlay) FImpl->OverlayShown();
  // The window may now lie on a monitor of another DPI; the metrics asked
  // for meanwhile were measured for the place it was going to.
  if (change.Bounds || change.Show) UpdateBorderMetrics();
  if (failed) std::rethrow_exception(failed);
}

void TForm::CommitFailed(std::exception_ptr Error) {
  // What the commit carried may not have arrived: given again when next set.
  FCommittedAlpha.reset();
  FCommittedRegion.reset();
  GuardedDispatch([&] { std::rethrow_exception(Error); });
}

void TForm::BoundsChanged() {
  if (FImpl) {
    // The program's own place wins over a put-back not yet made.
    FPending.Bounds = BoundsRect();
    FPending.PutBack = false;
    FPutBackDue.reset();
    Queue();
  }
}

void TForm::Changed() {
  if (!FImpl) return;
  FPending.Look = true;
  Queue();
}

void TForm::RunHandler(const std::function<void()>& Handler) { Handle(Handler); }

void TForm::SetAlphaBlendValue(uint8_t Value) {
  FAlphaBlendValue = Value;
  if (!FImpl || !AlphaBlend) return;
  FPending.Alpha = Value;
  Queue();
}

void TForm::BringToFront() {
  Impl();
  FPending.Raise = true;
  Queue();
}

TModalResult TForm::ShowModal() {
  // One desktop overlay at a time: it holds the claim while it runs.
  const bool overlay = Kind() == backend::WindowKind::DesktopOverlay;
  struct ModalScope {
    TForm& f;
    bool claimed;
    ~ModalScope() {
      f.FModal = false;
      if (claimed) backend::Active().DropVeilClaim();
    }
  } scope{*this, overlay && backend::Active().TakeVeilClaim()};
  // Another copy's overlay came up since this one started: this one shows
  // nothing.
  if (overlay && !scope.claimed) return mrCancel;
  FModalResult = mrNone;
  FModal = true;
  SetVisible(true);
  while (FModalResult == mrNone) {
    if (!Application->HandleMessage()) FModalResult = mrCancel;  // quit retrieved
  }
  SetVisible(false);
  return FModalResult;
}

void TForm::Close() {
  TCloseAction Action = TCloseAction::caHide;
  if (OnClose) OnClose(this, Action);
  if (Action == TCloseAction::caNone) return;
  if (Application->MainForm() == this)
    Application->Terminate();
  else if (FModal)
    FModalResult = mrCancel;
  else
    SetVisible(false);
}

intptr_t TForm::Perform(uint32_t Msg, uintptr_t WParam, intptr_t) {
  if (Msg == WM_SYSCOMMAND && (WParam & 0xFFF0) == SC_MOVE) {
    Impl();
    // The move starts from where the program has put the window, and where
    // the user takes it stands.
    changes::CommitAll();
    EndWatch();
    FImpl->StartMove(InputPointerPos());
  }
  return 0;
}

int TForm::GetSystemMetrics(int Index) {
  if (Index == SM_CXBORDER) return Impl().BorderWidthFor(MetricsPlace());
  if (Index == SM_CYBORDER) return Impl().BorderHeightFor(MetricsPlace());
  return 0;
}

void TForm::SetWindowRegion(std::optional<TRegion> Region, bool) {
  FRegion = std::move(Region);
  if (!FImpl) return;
  FPending.Region = FRegion;
  Queue();
}

void TForm::DropFocus(TTrackBar* Control) {
  if (FFocused == Control) FFocused = nullptr;
}

void TForm::Forget(TControl* Control) {
  if (FFocused == Control) FFocused = nullptr;
  if (FMouseControl == Control) FMouseControl = nullptr;
}

namespace {
bool Shows(const TTrackBar& t) { return t.Visible() && !t.BoundsRect().IsEmpty(); }

TTrackBar* FirstDrawnShown(const TControl& c) {
  for (TControl* child : c.Controls()) {
    if (auto* t = dynamic_cast<TTrackBar*>(child); t && t->Drawn() && Shows(*t)) return t;
    if (TTrackBar* t = FirstDrawnShown(*child)) return t;
  }
  return nullptr;
}
}  // namespace

TTrackBar* TForm::FocusedControl() const {
  if (FFocused && Shows(*FFocused)) return FFocused;
  return FirstDrawnShown(*this);
}

TTrackBar* TForm::DrawnTrackBarAt(int32_t X, int32_t Y) {
  // A native control is nobody's here: ControlAt does not go into it.
  auto* t = dynamic_cast<TTrackBar*>(ControlAt(X, Y));
  return t && t->Drawn() ? t : nullptr;
}

void TForm::DispatchKeyDown(backend::Key Key, TShiftState Shift) {
  uint16_t code = VirtualKeyOf(Key);
  const backend::FormImpl* window = FImpl.get();
  Handle([&] {
    if (KeyPreview && OnKeyDown) OnKeyDown(this, code, Shift);
  });
  if (!backend::Lives(window)) return;  // the handler ended the form
  // Then a drawn track bar with the focus takes the arrows and pages.
  if (TTrackBar* t = FocusedControl(); t && t->Drawn()) t->StepByKey(Key);
}

namespace {
int ButtonBit(TMouseButton Button) { return 1 << static_cast<int>(Button); }
}  // namespace

void TForm::DispatchMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y, TPoint At) {
  const InputScope scope(At);
  // A press on a drawn track bar is its own: the left button takes its
  // thumb to the pointer, and it follows until the release.
  if (TTrackBar* t = DrawnTrackBarAt(X, Y)) {
    if (Button == TMouseButton::mbLeft) {
      FMouseControl = FFocused = t;
      const TPoint o = t->OriginInForm();
      t->SlideTo({X - o.X, Y - o.Y});
    }
    return;
  }
  // Left and middle drags hold the pointer, so that moves and the release
  // reach the form also over the hole cut into it.
  if (Button != TMouseButton::mbRight) {
    if (!FHeldButtons) {
      Impl().HoldPointer(true);
      if (Kind() == backend::WindowKind::DesktopOverlay) FImpl->DragBegins();
    }
    FHeldButtons |= ButtonBit(Button);
  }
  Handle([&] {
    TControl* target = ControlAt(X, Y);
    if (!target) return;
    FMouseControl = target;
    TPoint o = target->OriginInForm();
    if (target->OnMouseDown) target->OnMouseDown(target, Button, Shift, X - o.X, Y - o.Y);
  });
}

void TForm::DispatchMouseMove(TShiftState Shift, int32_t X, int32_t Y, TPoint At) {
  const InputScope scope(At);
  if (auto* t = dynamic_cast<TTrackBar*>(FMouseControl)) {  // only a drawn one is ever pressed here
    const TPoint o = t->OriginInForm();
    t->SlideTo({X - o.X, Y - o.Y});
    return;
  }
  Handle([&] {
    TControl* target = FMouseControl ? FMouseControl : ControlAt(X, Y);
    if (!target) return;
    TPoint o = target->OriginInForm();
    if (target->OnMouseMove) target->OnMouseMove(target, Shift, X - o.X, Y - o.Y);
  });
}

void TForm::DispatchMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y, TPoint At) {
  const InputScope scope(At);
  // The slide ends with the left button; no release reaches the form meanwhile.
  if (dynamic_cast<TTrackBar*>(FMouseControl)) {
    if (Button == TMouseButton::mbLeft) FMouseControl = nullptr;
    return;
  }
  if (FHeldButtons & ButtonBit(Button)) {
    FHeldButtons &= ~ButtonBit(Button);
    if (!FHeldButtons && FImpl) FImpl->HoldPointer(false);
  }
  // The handler may hide the form, or run a whole modal loop.
  Handle([&] {
    TControl* target = FMouseControl ? FMouseControl : ControlAt(X, Y);
    FMouseControl = nullptr;
    if (!target) return;
    TPoint o = target->OriginInForm();
    if (target->OnMouseUp) target->OnMouseUp(target, Button, Shift, X - o.X, Y - o.Y);
  });
}

void TForm::DispatchPointerLost() { FHeldButtons = 0; }

void TForm::DispatchCloseRequest() {
  Handle([&] { Close(); });
}

void TForm::EndWatch() {
  FPutBackTo.reset();
  FPutBackDue.reset();
}

void TForm::DispatchPlaced() { EndWatch(); }

void TForm::DispatchShown() {
  if (FPutBackTo) FWatchedSince = backend::Active().Milliseconds();
}

void TForm::DispatchMovedByOthers(const TRect& Now) {
  if (FPutBackDue) {
    FCommittedBounds = Now;  // on its way back already
    return;
  }
  if (FPutBackTo && backend::Active().Milliseconds() - FWatchedSince > kPutBackWindowMs) FPutBackTo.reset();
  if (!FPutBackTo) {
    DispatchBoundsChanged(Now);
    return;
  }
  if (Now == *FPutBackTo) return;  // only restacked
  FPutBackDue = std::exchange(FPutBackTo, std::nullopt);
  FCommittedBounds = Now;  // where the window is: going back is a change
  // NOTE: a window system may not pass on a request made from within its
  // report of a move (Wine does not): the put-back goes out after it.
  FImpl->Post([this] { Handle([this] { PutBackDue(); }); });
}

void TForm::PutBackDue() {
  // Nothing, if the program or the user has placed it since, or hidden it.
  if (!FPutBackDue) return;
  FPending.Bounds = *std::exchange(FPutBackDue, std::nullopt);
  FPending.PutBack = true;
  Queue();
}

void TForm::DispatchBoundsChanged(const TRect& ScreenRect) {
  // Where the window now is counts as given: the program placing it back
  // where it was is a change.
  FCommittedBounds = ScreenRect;
  Handle([&] {
    // Only recorded: the window is there already.
    if (ScreenRect != FBounds) {
      const bool resized = ScreenRect.Width() != Width() || ScreenRect.Height() != Height();
      FBounds = ScreenRect;
      if (resized) {
        Realign();
        Changed();
      }
    }
    UpdateBorderMetrics();
  });
}

// ---- TApplication ----------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  DestroyComponents();
  if (FInitialized) backend::Active().Finalize();
}

void TApplication::Initialize() {
  if (FInitialized) return;
  backend::Active().Initialize();
  FInitialized = true;
}

void TApplication::Run() {
  // A start whose first capture brought nothing has already asked for the
  // end: the empty window is not worth a flash on the screen.
  if (FMainForm && ShowMainForm && !FTerminateRequested) GuardedDispatch([&] { FMainForm->SetVisible(true); });
  changes::CommitAll();
  while (!FTerminated) HandleMessage();
}

void TApplication::Terminate() {
  FTerminateRequested = true;
  backend::Active().PostQuit();
}

bool TApplication::HandleMessage() {
  if (FTerminated) return false;
  changes::CommitAll();  // what the handlers left goes out before the wait
  if (!backend::Active().HandleMessage()) FTerminated = true;
  return !FTerminated;
}

void TApplication::HandleException(const std::exception* E) {
  changes::CommitAll();  // the windows as the program left them, behind the box
  backend::Active().ShowErrorBox(Title, E ? E->what() : "An unknown error occurred.");
}
