/*
 * Keeps the control tree: ownership decides who deletes whom, parentage decides layout, hit
 * testing and where requests go. Calls such as Changed, RunHandler and TakeFocus climb from parent
 * to parent, while AttachNative, ScaleBy and RealignTree go down through FControls. A change of
 * bounds or visibility leads to Realign, which places docked children through SetBounds, and that
 * lays out their own children in turn. TTrackBar pushes its state to its backend control with Sync
 * and takes user input back through DispatchPositionChange.
 */
#include "Controls.h"

#include <algorithm>
#include <cmath>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  // Must come first: each owned component's destructor calls RemoveComponent on this object's
  // list.
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  // Last made, first gone; each one takes itself off the list.
  while (!FComponents.empty()) delete FComponents.back();
}

void TComponent::RemoveComponent(TComponent* c) {
  FComponents.erase(std::remove(FComponents.begin(), FComponents.end(), c), FComponents.end());
}

TControl::TControl(TComponent* AOwner, TControl* AParent) : TComponent(AOwner), FParent(AParent) {
  if (FParent) FParent->FControls.push_back(this);
}

TControl::~TControl() {
  if (FParent) {
    auto& list = FParent->FControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

backend::FormImpl* TControl::NativeWindow() { return FParent ? FParent->NativeWindow() : nullptr; }

TPoint TControl::BorderMetrics() const { return FParent ? FParent->BorderMetrics() : TPoint{1, 1}; }

void TControl::RunHandler(const std::function<void()>& Handler) {
  if (FParent)
    FParent->RunHandler(Handler);
  else
    Handler();
}

void TControl::TakeFocus(TTrackBar* Control) {
  if (FParent) FParent->TakeFocus(Control);
}

void TControl::DropFocus(TTrackBar* Control) {
  if (FParent) FParent->DropFocus(Control);
}

void TControl::Forget(TControl* Control) {
  if (FParent) FParent->Forget(Control);
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  if (FParent) FParent->Realign();
  Changed();
}

void TControl::SetAlign(TAlign Value) {
  FAlign = Value;
  if (FParent) FParent->Realign();
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  TRect r{ALeft, ATop, ALeft + AWidth, ATop + AHeight};
  // Equal bounds end here, which also stops the recursion between a control and the parent that
  // realigns it.
  if (r == FBounds) return;
  FBounds = r;
  BoundsChanged();
  Realign();
  // While the parent is aligning, this call comes from its own pass, so it is not asked to start
  // another.
  if (FParent && FAlign != TAlign::alNone && !FParent->FAligning) FParent->Realign();
  Changed();
}

void TControl::BoundsChanged() {}

void TControl::Changed() {
  if (FParent) FParent->Changed();
}

void TControl::AttachNative(backend::FormImpl& Window) {
  for (TControl* c : FControls) c->AttachNative(Window);
}

TPoint TControl::OriginInForm() const {
  TPoint p;
  // Stops at the control without a parent, whose own Left and Top are left out.
  for (const TControl* c = this; c->FParent; c = c->FParent) {
    p.X += c->Left();
    p.Y += c->Top();
  }
  return p;
}

TControl* TControl::ControlAt(int32_t X, int32_t Y) {
  // Searched from the last child back, so of overlapping siblings the one made last wins.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    if (!c->Visible() || !c->BoundsRect().Contains(X, Y)) continue;
    if (c->IsNative()) return nullptr;  // it takes its own input
    // The point is turned into the child's own coordinates before the search goes deeper.
    return c->ControlAt(X - c->Left(), Y - c->Top());
  }
  return this;
}

void TControl::Realign() {
  if (FAligning) return;
  FAligning = true;
  // What is still free; each docked child cuts its strip off. With 100x80 free, an alTop child 20
  // high gets 0,0,100,20, an alLeft one 30 wide then gets 0,20,30,80, and alClient gets
  // 30,20,100,80.
  TRect r = ClientRect();
  auto place = [](TControl* c, const TRect& b) { c->SetBounds(b.Left, b.Top, b.Width(), b.Height()); };
  // Docking order: top, bottom, left, right, then the client fills the rest.
  for (TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
    for (TControl* c : FControls) {
      if (!c->Visible() || c->Align() != pass) continue;
      switch (pass) {
        case TAlign::alTop:
          place(c, {r.Left, r.Top, r.Right, r.Top + c->Height()});
          r.Top += c->Height();
          break;
        case TAlign::alBottom:
          place(c, {r.Left, r.Bottom - c->Height(), r.Right, r.Bottom});
          r.Bottom -= c->Height();
          break;
        case TAlign::alLeft:
          place(c, {r.Left, r.Top, r.Left + c->Width(), r.Bottom});
          r.Left += c->Width();
          break;
        case TAlign::alRight:
          place(c, {r.Right - c->Width(), r.Top, r.Right, r.Bottom});
          r.Right -= c->Width();
          break;
        default:
          place(c, {r.Left, r.Top, std::max(r.Left, r.Right), std::max(r.Top, r.Bottom)});
          break;
      }
    }
  }
  FAligning = false;
}

// Parents go first, as children are laid out within their size. The walk also reaches children
// whose bounds stayed equal, where SetBounds returns before realigning.
void TControl::RealignTree() {
  Realign();
  for (TControl* c : FControls) c->RealignTree();
}

void TControl::ScaleBy(int numerator, int denominator) {
  // Rounds to nearest, in 64 bits so the product cannot overflow: 75 at 120/96 is (9000 + 48) / 96
  // = 94.
  auto s = [&](int32_t v) { return static_cast<int32_t>((int64_t(v) * numerator + denominator / 2) / denominator); };
  for (TControl* c : FControls) {
    // Written directly, without SetBounds, so no alignment or Sync runs on half-scaled bounds.
    // This control's own bounds are not scaled.
    c->FBounds = {s(c->Left()), s(c->Top()), s(c->Left()) + s(c->Width()), s(c->Top()) + s(c->Height())};
    c->ScaleBy(numerator, denominator);
  }
}

TTrackBar::TTrackBar(TComponent* AOwner, TControl* AParent) : TControl(AOwner, AParent) {
  // Without a window yet, the backend control is made later, when AttachNative comes down the
  // tree.
  if (backend::FormImpl* window = NativeWindow()) AttachNative(*window);
}

TTrackBar::~TTrackBar() { Forget(this); }

void TTrackBar::AttachNative(backend::FormImpl& Window) {
  if (!FImpl) FImpl = backend::Active().CreateTrackBarImpl(*this, Window);
  Sync();
}

void TTrackBar::Sync() {
  // Hidden, it gives up the keys, and takes them again only when pressed.
  if (!Visible() || BoundsRect().IsEmpty()) DropFocus(this);
  if (FImpl) FImpl->Sync();
}

void TTrackBar::SetMin(int32_t Value) {
  FMin = Value;
  // Keeps FMin <= FMax, which the clamp in SetPosition requires.
  if (FMax < FMin) FMax = FMin;
  Sync();
  SetPosition(FPosition);
}

void TTrackBar::SetMax(int32_t Value) {
  FMax = Value;
  if (FMin > FMax) FMin = FMax;
  Sync();
  // Clamps the old position to the new range: at 80, a maximum of 60 moves it to 60 and fires
  // OnChange.
  SetPosition(FPosition);
}

void TTrackBar::SetPosition(int32_t Value) {
  Value = std::clamp(Value, FMin, FMax);
  // Compared after clamping, so a handler that sets the same position again does not loop.
  if (Value == FPosition) return;
  FPosition = Value;
  Sync();
  if (OnChange) OnChange(this);
}

void TTrackBar::SetOrientation(TTrackBarOrientation Value) {
  FOrientation = Value;
  Sync();
}

void TTrackBar::SetVisible(bool Value) {
  TControl::SetVisible(Value);
  Sync();
}

void TTrackBar::BoundsChanged() { Sync(); }

void TTrackBar::DispatchPositionChange(int32_t Value) {
  // At 100 of 0..100, a reported 120 clamps to 100 and SetPosition returns without a Sync, hence
  // the one below.
  RunHandler([&] { SetPosition(Value); });
  // The native control may stand where the rule does not allow.
  Sync();
}

void TTrackBar::DispatchFocus() { TakeFocus(this); }

int32_t TTrackBar::ThumbLength() const {
  const bool vertical = FOrientation == TTrackBarOrientation::trVertical;
  // Half the bar's thickness, no longer than the bar but at least 4: a 200x30 horizontal bar gets
  // 15.
  return std::max(4, std::min(vertical ? Height() : Width(), (vertical ? Width() : Height()) / 2));
}

void TTrackBar::SlideTo(TPoint Point) {
  if (!Visible() || BoundsRect().IsEmpty()) return;
  const bool vertical = FOrientation == TTrackBarOrientation::trVertical;
  const int32_t length = vertical ? Height() : Width(), thumb = ThumbLength();
  // Centres the thumb on the pointer. On that bar with range 0..100, X = 100 gives 93 of 185 free
  // pixels, so position 50.
  const int32_t along = (vertical ? Point.Y : Point.X) - thumb / 2;
  const double t = std::clamp(double(along) / std::max(1, length - thumb), 0.0, 1.0);
  DispatchPositionChange(FMin + static_cast<int32_t>(std::lround(t * (FMax - FMin))));
}

bool TTrackBar::StepByKey(backend::Key Key) {
  using K = backend::Key;
  if (!Visible() || BoundsRect().IsEmpty()) return false;
  int32_t step = 0;
  // Down and Right raise the position, Up and Left lower it, as a slider does.
  if (Key == K::Down || Key == K::Right) step = LineSize;
  if (Key == K::Up || Key == K::Left) step = -LineSize;
  if (Key == K::PageDown) step = PageSize;
  if (Key == K::PageUp) step = -PageSize;
  if (step == 0) return false;
  DispatchPositionChange(FPosition + step);
  // True even at the end of the range, where the position stays put: the key still counts as used.
  return true;
}

TPanel::TPanel(TComponent* AOwner, TControl* AParent) : TControl(AOwner, AParent) {}

void TPanel::SetCaption(const std::string& Value) {
  FCaption = Value;
  Changed();
}

TPoint TPanel::BevelSize() const { return BorderMetrics(); }

TRect TPanel::ClientRect() const {
  TPoint b = BevelSize();
  // A panel narrower than its two bevels gets an empty rectangle, not an inverted one.
  return {b.X, b.Y, std::max(b.X, Width() - b.X), std::max(b.Y, Height() - b.Y)};
}

TImage::TImage(TComponent* AOwner, TControl* AParent) : TControl(AOwner, AParent) {
  FPicture.OnChange = [this] { Changed(); };
}
