#include "Form.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "FormLook.h"
#include "Forms.h"
#include "Geometry.h"
#include "Grab.h"
#include "Icon.h"
#include "Registry.h"

namespace qtbackend {

QtForm::QtForm(TForm& form) : form_(form), window_(new FormWindow(*this)) {
  veil_ = form.TransparentColor;
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  // The veil covers the whole desktop, panels and docks included, whatever a
  // window manager would make of it; without one it is the same.
  if (veil_) flags |= Qt::X11BypassWindowManagerHint;
  if (form.FormStyle == TFormStyle::fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
  window_->setFlags(flags);
  window_->setTitle(QString::fromStdString(form.Caption));
  window_->setIcon(AppIcon());
  if (form.Cursor == TCursor::crCross) window_->setCursor(Qt::CrossCursor);
  // The native window exists from now on, so that its properties (opacity,
  // shape) are there before it first maps.
  window_->create();
  look_ = std::make_unique<Look>(Native());
  keyboard_ = std::make_unique<KeyboardGrab>(*window_);
  pointer_ = std::make_unique<PointerGrab>(*window_);
  registry::Add(this);
}

QtForm::~QtForm() {
  registry::Remove(this);
  flushqueue::Forget(this);
  ReleaseNative();
}

void QtForm::ReleaseNative() {
  if (!window_) return;
  if (moveLoop_) moveLoop_->quit();
  if (veil_) ReleaseGrabBuffer();
  backdrop_.Hide();
  look_.reset();  // its child windows go before the window
  keyboard_.reset();
  pointer_.reset();
  // A track bar's window would go with ours, behind its widget's back.
  const QObjectList children = window_->children();  // a copy: deleting changes the list
  for (QObject* child : children)
    if (auto* w = qobject_cast<QWindow*>(child)) delete QWidget::find(w->winId());
  delete window_;
  window_ = nullptr;
}

x11::XWindow QtForm::Native() const { return static_cast<x11::XWindow>(window_->winId()); }

bool QtForm::Owns(const QWindow* w) const { return w && window_ && (w == window_ || w->parent() == window_); }

double QtForm::Scale() const {
  if (!window_) return 1.0;
  const double now = window_->devicePixelRatio();
  if (!pending_.bounds) return now;
  // The screen Qt will give the window once it has the pending bounds.
  const QScreen* to = QGuiApplication::screenAt(Logical(pending_.wanted, now).center());
  return to ? to->devicePixelRatio() : now;
}

void QtForm::SetVisible(bool visible) {
  if (!window_) return;  // torn down at exit
  pending_.visible = visible;
  pending_.show = visible;
  if (!visible) {
    // A window on its way out gives up the keyboard and the pointer at once.
    HoldKeyboard(false);
    ReleasePointer();
  }
  Defer();
}

bool QtForm::Flush() {
  if (!window_) return false;  // torn down at exit
  bool hid = false;
  if (!pending_.visible && window_->isVisible()) {
    // Hidden first: a place or size then costs the server nothing.
    window_->setVisible(false);
    backdrop_.Hide();
    hid = true;
  }
  if (pending_.bounds || pending_.raise) Place();
  if (pending_.visible && pending_.show) {
    pending_.show = false;
    if (!window_->isVisible() && !veil_ && !form_.ShowInTaskbar)
      x11::AddNetWmStates(Native(), {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    ApplyLook();  // the first frame on the screen is the right one
    if (veil_) backdrop_.BeforeMap(Native(), form_.BoundsRect());
    window_->setVisible(true);  // mapped once, where it belongs
    if (veil_) backdrop_.AfterMap(ColourOf(form_.Color));
    if (veil_)
      keyboard_->Take();
    else
      window_->requestActivate();
  } else if (pending_.look && window_->isVisible()) {
    ApplyLook();
  }
  return hid;
}

void QtForm::Place() {
  const bool move = pending_.bounds && (!placed_ || pending_.wanted != settle_.requested());
  const bool raise = pending_.raise;
  pending_.bounds = pending_.raise = false;
  if (!move && !raise) return;
  if (move) {
    settle_.Requested(pending_.wanted);
    placed_ = true;
  }
  const TRect& requested = settle_.requested();
  bool told = false;  // Qt's own request already has the exact geometry
  if (move && !window_->isVisible()) {
    // Qt learns the geometry (and that the position is ours, not the window
    // manager's to choose) while it costs nothing: the window is not mapped.
    // A mapped window is moved by the one request below alone; Qt follows
    // the server's report.
    const double s = window_->devicePixelRatio();
    const QRect logical = Logical(requested, s);
    told = s == 1.0 && window_->geometry() != logical;
    window_->setGeometry(logical);
  }
  // Device-independent pixels cannot hit every physical one: the exact
  // place and size, and the raise, in one request.
  if (!told || raise) x11::Configure(Native(), move && !told ? &requested : nullptr, raise);
}

void QtForm::HoldKeyboard(bool hold) {
  if (!window_) return;
  if (!hold)
    keyboard_->Release();
  else if (veil_)
    keyboard_->Take();
}

void QtForm::ReleasePointer() {
  if (pointer_) pointer_->Drop();
}

void QtForm::SetBounds(const TRect& r) {
  if (!window_) return;  // torn down at exit
  pending_.wanted = r;
  pending_.bounds = true;
  Invalidate();
}

void QtForm::SetAlpha(uint8_t alpha) {
  if (!window_) return;
  x11::SetOpacity(Native(), alpha);
  backdrop_.SetAlpha(alpha);
}

void QtForm::SetRegion(const std::optional<TRegion>& region) {
  if (window_) x11::SetShape(Native(), region ? &*region : nullptr);
}

void QtForm::BringToFront() {
  if (!window_) return;
  pending_.raise = true;
  Defer();
}

// A border is one device pixel wide, at least one physical pixel.
int QtForm::BorderWidth() { return std::max(1, RoundToInt(Scale())); }
int QtForm::BorderHeight() { return BorderWidth(); }

int QtForm::PixelsPerInch() { return RoundToInt(96 * Scale()); }

void QtForm::Invalidate() {
  if (!window_) return;  // torn down at exit
  pending_.look = true;
  Defer();  // drawn once, when the handling of the event is over
}

void QtForm::ApplyLook() {
  if (!pending_.look) return;
  pending_.look = false;
  look_->Apply(DescribeLook(form_, PixelsPerInch()));
}

}  // namespace qtbackend

namespace backend {
std::unique_ptr<FormImpl> CreateFormImpl(TForm& form) { return std::make_unique<qtbackend::QtForm>(form); }
}  // namespace backend
