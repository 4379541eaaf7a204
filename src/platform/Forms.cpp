#include "Forms.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "VirtualKeys.h"
#include "WinConstants.h"

namespace {
TApplication gApplication;
TScreen gScreen;

}  // namespace

TApplication* Application = &gApplication;
TScreen* Screen = &gScreen;

void HandleEscapedError(const std::exception* E) { Application->HandleException(E); }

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
    FImpl = backend::CreateFormImpl(*this);
    FPending.Bounds = BoundsRect();
    FPending.Look = true;
    Queue();
    if (AlphaBlend) FImpl->SetAlpha(FAlphaBlendValue);
    if (FRegion) FImpl->SetRegion(FRegion);
    UpdateBorderMetrics();
    AttachNative(*FImpl);
  }
  return *FImpl;
}

void TForm::UpdateBorderMetrics() {
  if (!FImpl) return;
  TPoint m{FImpl->BorderWidth(), FImpl->BorderHeight()};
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
    FPending.Visible = true;
    Queue();
  } else {
    FVisible = false;
    if (!FImpl) return;
    // A window on its way out lets go of the pointer at once.
    if (FHeldButtons) {
      FHeldButtons = 0;
      FImpl->HoldPointer(false);
    }
    FPending.Visible = false;
    Queue();
  }
}

void TForm::Queue() { changes::Queue(this); }

void TForm::CommitChange() {
  backend::FormChange change = std::exchange(FPending, {});
  if (!FImpl) return;
  if (change.Bounds && change.Bounds == FCommittedBounds) change.Bounds.reset();
  if (change.Visible && *change.Visible == FCommittedVisible && !*change.Visible) change.Visible.reset();
  if (!change.Any()) return;
  const bool showing = change.Visible && *change.Visible && !FCommittedVisible;
  if (change.Visible) FCommittedVisible = *change.Visible;
  if (change.Bounds) FCommittedBounds = change.Bounds;
  // A show or a placing of a shown window is undone once if someone else
  // moves it meanwhile; a hidden window has nothing to undo.
  if (!FCommittedVisible)
    FPutBackTo.reset();
  else if (showing || change.Bounds)
    FPutBackTo = BoundsRect();
  FImpl->Commit(change);
  if (change.Bounds) UpdateBorderMetrics();  // the window may now lie on a monitor of another DPI
}

void TForm::BoundsChanged() {
  if (FImpl) {
    FPending.Bounds = BoundsRect();
    Queue();
    UpdateBorderMetrics();
  }
}

void TForm::Changed() { ControlChanged(); }

void TForm::ControlChanged() {
  if (!FImpl) return;
  FPending.Look = true;
  Queue();
}

void TForm::RunHandler(const std::function<void()>& Handler) { Handle(Handler); }


void TForm::SetAlphaBlendValue(uint8_t Value) {
  FAlphaBlendValue = Value;
  if (FImpl && AlphaBlend) FImpl->SetAlpha(Value);
}

void TForm::BringToFront() {
  Impl();
  FPending.Raise = true;
  Queue();
}

TModalResult TForm::ShowModal() {
  struct ModalScope {
    TForm& f;
    bool claimed;
    ~ModalScope() {
      f.FModal = false;
      if (claimed) backend::DropVeilClaim();
    }
  } scope{*this, backend::TakeVeilClaim()};
  // Another copy's veil came up since this one started: this one shows
  // nothing.
  if (!scope.claimed) return mrCancel;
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
    FPutBackTo.reset();
    FImpl->StartMove();
  }
  return 0;
}

int TForm::GetSystemMetrics(int Index) {
  if (Index == SM_CXBORDER) return Impl().BorderWidth();
  if (Index == SM_CYBORDER) return Impl().BorderHeight();
  return 0;
}

void TForm::SetWindowRegion(std::optional<TRegion> Region, bool) {
  FRegion = std::move(Region);
  if (FImpl) FImpl->SetRegion(FRegion);
}

void TForm::DispatchKeyDown(backend::Key Key, TShiftState Shift) {
  uint16_t code = VirtualKeyOf(Key);
  Handle([&] {
    if (KeyPreview && OnKeyDown) OnKeyDown(this, code, Shift);
  });
}

namespace {
int ButtonBit(TMouseButton Button) { return 1 << static_cast<int>(Button); }
}  // namespace

void TForm::DispatchMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Left and middle drags hold the pointer, so that moves and the release
  // reach the form also over the hole cut into it.
  if (Button != TMouseButton::mbRight) {
    if (!FHeldButtons) Impl().HoldPointer(true);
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

void TForm::DispatchMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  Handle([&] {
    TControl* target = FMouseControl ? FMouseControl : ControlAt(X, Y);
    if (!target) return;
    TPoint o = target->OriginInForm();
    if (target->OnMouseMove) target->OnMouseMove(target, Shift, X - o.X, Y - o.Y);
  });
}

void TForm::DispatchMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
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

std::optional<TRect> TForm::DispatchPlacedByOthers(const TRect& Now) {
  if (!FPutBackTo || Now == *FPutBackTo) return std::nullopt;  // not watched, or only restacked
  return std::exchange(FPutBackTo, std::nullopt);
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
  if (FInitialized) backend::Finalize();
}

void TApplication::Initialize() {
  if (FInitialized) return;
  backend::Initialize();
  FInitialized = true;
  // A second start while a veil is up (a double-tapped shortcut) would lay
  // a second veil over the first: it ends before showing anything.
  if (backend::VeilClaimedElsewhere()) {
    FInitialized = false;
    backend::Finalize();
    std::exit(0);
  }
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
  backend::PostQuit();
}

bool TApplication::HandleMessage() {
  if (FTerminated) return false;
  changes::CommitAll();  // what the handlers left goes out before the wait
  if (!backend::HandleMessage()) FTerminated = true;
  return !FTerminated;
}

void TApplication::HandleException(const std::exception* E) {
  changes::CommitAll();  // the windows as the program left them, behind the box
  backend::ShowErrorBox(Title, E ? E->what() : "An unknown error occurred.");
}
