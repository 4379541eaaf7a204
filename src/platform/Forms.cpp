#include "Forms.h"

#include <cstdlib>

#include "VirtualKeys.h"
#include "WinApi.h"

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
  // The controls' native parts go before the window that holds them.
  DestroyComponents();
  FImpl.reset();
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
  if (OnCreate) GuardedDispatch([&] { OnCreate(this); });
}

backend::FormImpl& TForm::Impl() {
  if (!FImpl) {
    FImpl = backend::CreateFormImpl(*this);
    FImpl->SetBounds(BoundsRect());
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
    Impl().SetVisible(true);
  } else {
    FVisible = false;
    if (FImpl) FImpl->SetVisible(false);
  }
}

void TForm::BoundsChanged() {
  if (FImpl) {
    FImpl->SetBounds(BoundsRect());
    UpdateBorderMetrics();  // the window may now lie on a monitor of another DPI
  }
}

void TForm::Changed() { ControlChanged(); }

void TForm::ControlChanged() {
  if (FImpl) FImpl->Invalidate();
}

void TForm::SetAlphaBlendValue(uint8_t Value) {
  FAlphaBlendValue = Value;
  if (FImpl && AlphaBlend) FImpl->SetAlpha(Value);
}

void TForm::BringToFront() { Impl().BringToFront(); }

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
  if (Msg == WM_SYSCOMMAND && (WParam & 0xFFF0) == SC_MOVE) Impl().StartMove();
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
  if (KeyPreview && OnKeyDown) GuardedDispatch([&] { OnKeyDown(this, code, Shift); });
}

void TForm::DispatchMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TControl* target = ControlAt(X, Y);
  if (!target) return;
  FMouseControl = target;
  TPoint o = target->OriginInForm();
  if (target->OnMouseDown) GuardedDispatch([&] { target->OnMouseDown(target, Button, Shift, X - o.X, Y - o.Y); });
}

void TForm::DispatchMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TControl* target = FMouseControl ? FMouseControl : ControlAt(X, Y);
  if (!target) return;
  TPoint o = target->OriginInForm();
  if (target->OnMouseMove) GuardedDispatch([&] { target->OnMouseMove(target, Shift, X - o.X, Y - o.Y); });
}

void TForm::DispatchMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TControl* target = FMouseControl ? FMouseControl : ControlAt(X, Y);
  FMouseControl = nullptr;
  if (!target) return;
  TPoint o = target->OriginInForm();
  if (target->OnMouseUp) GuardedDispatch([&] { target->OnMouseUp(target, Button, Shift, X - o.X, Y - o.Y); });
}

void TForm::DispatchCloseRequest() {
  GuardedDispatch([&] { Close(); });
}

void TForm::DispatchBoundsChanged(const TRect& ScreenRect) {
  GuardedDispatch([&] {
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
  while (!FTerminated) HandleMessage();
}

void TApplication::Terminate() {
  FTerminateRequested = true;
  backend::PostQuit();
}

bool TApplication::HandleMessage() {
  if (FTerminated) return false;
  if (!backend::HandleMessage()) FTerminated = true;
  return !FTerminated;
}

void TApplication::HandleException(const std::exception* E) {
  backend::ShowErrorBox(Title, E ? E->what() : "An unknown error occurred.");
}
