#include "Form.h"

#include <QCoreApplication>
#include <QEvent>
#include <QExposeEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "Forms.h"
#include "Grab.h"
#include "Icon.h"
#include "Pointer.h"
#include "Session.h"

namespace qtbackend {

namespace {
// A posted request to bring the look up to date once the current burst of
// layout changes is over.
const QEvent::Type kPolish = static_cast<QEvent::Type>(QEvent::User + 11);

std::vector<QtForm*>& Forms() {
  static auto* forms = new std::vector<QtForm*>;  // outlives every form, even at exit
  return *forms;
}

bool ButtonOf(Qt::MouseButton qt, TMouseButton& b, int& bit) {
  switch (qt) {
    case Qt::LeftButton: b = TMouseButton::mbLeft; bit = 1; return true;
    case Qt::MiddleButton: b = TMouseButton::mbMiddle; bit = 2; return true;
    case Qt::RightButton: b = TMouseButton::mbRight; bit = 4; return true;
    default: return false;
  }
}

int Round(double v) { return static_cast<int>(std::lround(v)); }
}  // namespace

// ---- FormWindow -------------------------------------------------------------

bool FormWindow::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Close:
      // The window stays; the form decides what a close means.
      e->ignore();
      owner_.CloseRequested();
      return true;
    case QEvent::Move:
      owner_.Moved();
      break;
    default:
      if (e->type() == kPolish) {
        owner_.Polish();
        return true;
      }
      break;
  }
  return QWindow::event(e);
}

void FormWindow::exposeEvent(QExposeEvent*) {
  if (isExposed()) owner_.Exposed();
}

void FormWindow::mousePressEvent(QMouseEvent* e) { owner_.Mouse(*e); }
void FormWindow::mouseReleaseEvent(QMouseEvent* e) { owner_.Mouse(*e); }
void FormWindow::mouseMoveEvent(QMouseEvent* e) { owner_.Mouse(*e); }

// ---- QtForm -----------------------------------------------------------------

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
  look_ = std::make_unique<Look>(form, Native());
  keyboardRetry_ = new QTimer(window_);
  keyboardRetry_->setInterval(50);
  QObject::connect(keyboardRetry_, &QTimer::timeout, window_, [this] { GrabKeyboard(); });
  Forms().push_back(this);
}

QtForm::~QtForm() {
  auto& forms = Forms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  ReleaseNative();
}

void QtForm::ReleaseNative() {
  if (!window_) return;
  if (moveLoop_) moveLoop_->quit();
  if (veil_) ReleaseGrabBuffer();
  look_.reset();  // its child windows go before the window
  // A track bar's window would go with ours, behind its widget's back.
  const QObjectList children = window_->children();  // a copy: deleting changes the list
  for (QObject* child : children)
    if (auto* w = qobject_cast<QWindow*>(child)) delete QWidget::find(w->winId());
  delete window_;
  window_ = nullptr;
}

void QtForm::ReleaseAllNative() {
  for (QtForm* f : Forms()) f->ReleaseNative();
}

x11::XWindow QtForm::Native() const { return static_cast<x11::XWindow>(window_->winId()); }

double QtForm::Scale() const { return window_ ? window_->devicePixelRatio() : 1.0; }

QtForm* QtForm::Of(const QWindow* w) {
  for (QtForm* f : Forms())
    if (w && (w == f->window_ || w->parent() == f->window_)) return f;
  return nullptr;
}

QtForm* QtForm::KeyboardOwner() {
  for (QtForm* f : Forms())
    if (f->holdsKeyboard_) return f;
  return nullptr;
}

void QtForm::ReleaseAllPointerGrabs() {
  for (QtForm* f : Forms()) {
    if (f->held_ && f->window_) f->window_->setMouseGrabEnabled(false);
    f->held_ = 0;
  }
  // Also the grab the server took by itself when the button went down.
  x11::UngrabPointer();
}

void QtForm::SetVisible(bool visible) {
  if (!window_) return;  // torn down at exit
  if (visible) {
    if (!veil_ && !form_.ShowInTaskbar)
      x11::AddNetWmStates(Native(), {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    ApplyLook();  // the first frame on the screen is the right one
    window_->setVisible(true);
    if (veil_)
      GrabKeyboard();
    else
      window_->requestActivate();
    return;
  }
  HoldKeyboard(false);
  if (held_) window_->setMouseGrabEnabled(false);
  held_ = 0;
  window_->setVisible(false);
  // Off the screen before the next request reads it.
  x11::Sync();
}

QWidget* QtForm::FocusedControl() const { return focused_ && focused_->isVisible() ? focused_.data() : nullptr; }

void QtForm::SetFocusedControl(QWidget* control) { focused_ = control; }

void QtForm::DropFocus(const QWidget* control) {
  if (focused_ == control) focused_ = nullptr;
}

bool QtForm::Exists(const QtForm* form) {
  return std::find(Forms().begin(), Forms().end(), form) != Forms().end();
}

void QtForm::HoldKeyboard(bool hold) {
  if (!window_) return;
  if (hold) {
    if (veil_) GrabKeyboard();
    return;
  }
  keyboardRetry_->stop();
  if (holdsKeyboard_) window_->setKeyboardGrabEnabled(false);
  holdsKeyboard_ = false;
}

void QtForm::GrabKeyboard() {
  if (!window_->isVisible()) {
    keyboardRetry_->stop();
    return;
  }
  // Escape and Space must work at once, with no click and no window manager
  // to give the veil the focus.
  holdsKeyboard_ = window_->setKeyboardGrabEnabled(true);
  if (holdsKeyboard_)
    keyboardRetry_->stop();
  else if (!keyboardRetry_->isActive())
    keyboardRetry_->start();  // another program holds it for the moment
}

void QtForm::SetBounds(const TRect& r) {
  if (!window_) return;  // torn down at exit
  if (r.Left != requested_.Left || r.Top != requested_.Top) settled_ = false;
  requested_ = r;
  const double s = Scale();
  const QRect logical(Round(r.Left / s), Round(r.Top / s), std::max(1, Round(r.Width() / s)),
                      std::max(1, Round(r.Height() / s)));
  // Qt learns the geometry (and that the position is ours, not the window
  // manager's to choose) ...
  window_->setGeometry(logical);
  // ... but its device-independent pixels cannot hit every physical one.
  if (s != 1.0) x11::MoveResize(Native(), r);
  Invalidate();
}

void QtForm::SetAlpha(uint8_t alpha) {
  if (window_) x11::SetOpacity(Native(), alpha);
}

void QtForm::SetRegion(const std::vector<TRect>* rects) {
  if (window_) x11::SetShape(Native(), rects);
}

void QtForm::BringToFront() {
  if (window_) window_->raise();
}

int QtForm::GetSystemMetrics(int index) {
  if (index == SM_CXBORDER || index == SM_CYBORDER) return std::max(1, Round(Scale()));
  return 0;
}

int QtForm::PixelsPerInch() { return Round(96 * Scale()); }

void QtForm::Invalidate() {
  if (!window_) return;  // torn down at exit
  lookDirty_ = true;
  if (window_->isVisible() && !polishPosted_) {
    polishPosted_ = true;
    QCoreApplication::postEvent(window_, new QEvent(kPolish));
  }
}

void QtForm::Polish() {
  if (!window_) return;  // torn down at exit
  polishPosted_ = false;
  if (window_->isVisible()) ApplyLook();
}

void QtForm::ApplyLook() {
  if (!lookDirty_) return;
  lookDirty_ = false;
  look_->Apply(PixelsPerInch());
}

void QtForm::Exposed() {
  // Mapped where the layer put it: from now on a move we did not ask for is
  // the window manager's.
  if (!settled_) {
    const TPoint at = x11::RootOrigin(Native());
    settled_ = at.X == requested_.Left && at.Y == requested_.Top;
  }
  if (lookDirty_)
    ApplyLook();
  else
    look_->Redraw(PixelsPerInch());
}

void QtForm::CloseRequested() { form_.DispatchCloseRequest(); }

void QtForm::KeyDown(uint16_t key) { form_.DispatchKeyDown(key, 0); }

void QtForm::Hold(int bit) {
  held_ |= bit;
  window_->setMouseGrabEnabled(true);
}

void QtForm::LetGo(int bit) {
  if (!(held_ & bit)) return;
  held_ &= ~bit;
  if (!held_) window_->setMouseGrabEnabled(false);
}

void QtForm::Mouse(QMouseEvent& e) {
  PointerTracker* tracker = Session::Tracker();
  const auto native = tracker ? tracker->Take(e, Native(), Scale()) : std::nullopt;
  TPoint client, root;
  if (native) {
    client = native->local;
    root = native->root;
  } else {
    // One Qt made itself: its own point, back in physical pixels.
    const QPointF p = e.position() * Scale();
    client = {Round(p.x()), Round(p.y())};
    const TPoint o = x11::RootOrigin(Native());
    root = {o.X + client.X, o.Y + client.Y};
  }
  if (moving_) {
    FollowPointer(e, root);
    return;
  }
  const CursorScope scope(root);
  TMouseButton button;
  int bit = 0;
  switch (e.type()) {
    case QEvent::MouseButtonPress:
      if (!ButtonOf(e.button(), button, bit)) return;
      // Left and middle drags keep the pointer until their button is up, so
      // that the release comes here wherever it happens (in the veil's hole
      // too).
      if (button != TMouseButton::mbRight) {
        Hold(bit);
        // A selection starts: the grab's buffer gets ready now, so that the
        // release pays only for the copy.
        if (veil_) PrepareGrabBuffer();
      }
      form_.DispatchMouseDown(button, 0, client.X, client.Y);
      break;
    case QEvent::MouseButtonRelease:
      if (!ButtonOf(e.button(), button, bit)) return;
      LetGo(bit);
      form_.DispatchMouseUp(button, 0, client.X, client.Y);
      break;
    case QEvent::MouseMove:
      form_.DispatchMouseMove(0, client.X, client.Y);
      break;
    default:
      break;
  }
}

void QtForm::Moved() {
  if (moving_ || !window_->isVisible()) return;  // the interactive move reports at its end
  const TPoint at = x11::RootOrigin(Native());
  if (at.X == requested_.Left && at.Y == requested_.Top) {
    settled_ = true;
    return;
  }
  if (!settled_) return;  // a move of our own still on its way
  // The window manager moved it.
  requested_ = {at.X, at.Y, at.X + form_.Width(), at.Y + form_.Height()};
  form_.DispatchBoundsChanged(requested_);
}

}  // namespace qtbackend

namespace backend {
std::unique_ptr<FormImpl> CreateFormImpl(TForm& form) { return std::make_unique<qtbackend::QtForm>(form); }
}  // namespace backend
