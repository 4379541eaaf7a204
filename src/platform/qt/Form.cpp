#include "Form.h"

#include <QEvent>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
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
std::vector<QtForm*>& Forms() {
  static auto* forms = new std::vector<QtForm*>;  // outlives every form, even at exit
  return *forms;
}

// Forms with window state not yet sent, in the order of their first request.
std::vector<QtForm*>& Pending() {
  static auto* pending = new std::vector<QtForm*>;
  return *pending;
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

// Physical pixels to Qt's device-independent ones at scale s.
QRect Logical(const TRect& r, double s) {
  return {Round(r.Left / s), Round(r.Top / s), std::max(1, Round(r.Width() / s)), std::max(1, Round(r.Height() / s))};
}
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
  auto& pending = Pending();
  pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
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

double QtForm::Scale() const {
  if (!window_) return 1.0;
  const double now = window_->devicePixelRatio();
  if (!boundsPending_) return now;
  // The screen Qt will give the window once it has the pending bounds.
  const QScreen* to = QGuiApplication::screenAt(Logical(wanted_, now).center());
  return to ? to->devicePixelRatio() : now;
}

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
  wantVisible_ = visible;
  showPending_ = visible;
  if (!visible) {
    // A window on its way out gives up the keyboard and the pointer at once.
    HoldKeyboard(false);
    if (held_) window_->setMouseGrabEnabled(false);
    held_ = 0;
  }
  Defer();
}

void QtForm::Defer() {
  if (pending_) return;
  pending_ = true;
  Pending().push_back(this);
}

void QtForm::FlushAll() {
  auto& pending = Pending();
  bool hid = false;
  // One at a time: a form may be queued again while another is flushed.
  while (!pending.empty()) {
    QtForm* f = pending.front();
    pending.erase(pending.begin());
    hid = f->Flush() || hid;
  }
  // Off the screen, and what it uncovered repainted, before the next
  // request reads the screen.
  if (hid) x11::Sync();
}

bool QtForm::Flush() {
  pending_ = false;
  if (!window_) return false;  // torn down at exit
  bool hid = false;
  if (!wantVisible_ && window_->isVisible()) {
    // Hidden first: a place or size then costs the server nothing.
    window_->setVisible(false);
    hid = true;
  }
  if (boundsPending_ || raisePending_) Place();
  if (wantVisible_ && showPending_) {
    showPending_ = false;
    if (!window_->isVisible() && !veil_ && !form_.ShowInTaskbar)
      x11::AddNetWmStates(Native(), {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    ApplyLook();  // the first frame on the screen is the right one
    window_->setVisible(true);  // mapped once, where it belongs
    if (veil_)
      GrabKeyboard();
    else
      window_->requestActivate();
  } else if (lookDirty_ && window_->isVisible()) {
    ApplyLook();
  }
  return hid;
}

void QtForm::Place() {
  const bool move = boundsPending_ && (!placed_ || wanted_ != requested_);
  const bool raise = raisePending_;
  boundsPending_ = raisePending_ = false;
  if (!move && !raise) return;
  if (move) {
    if (wanted_.Left != requested_.Left || wanted_.Top != requested_.Top) settled_ = false;
    requested_ = wanted_;
    placed_ = true;
  }
  bool told = false;  // Qt's own request already has the exact geometry
  if (move && !window_->isVisible()) {
    // Qt learns the geometry (and that the position is ours, not the window
    // manager's to choose) while it costs nothing: the window is not mapped.
    // A mapped window is moved by the one request below alone; Qt follows
    // the server's report.
    const double s = window_->devicePixelRatio();
    const QRect logical = Logical(requested_, s);
    told = s == 1.0 && window_->geometry() != logical;
    window_->setGeometry(logical);
  }
  // Device-independent pixels cannot hit every physical one: the exact
  // place and size, and the raise, in one request.
  if (!told || raise) x11::Configure(Native(), move && !told ? &requested_ : nullptr, raise);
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
  wanted_ = r;
  boundsPending_ = true;
  Invalidate();
}

void QtForm::SetAlpha(uint8_t alpha) {
  if (window_) x11::SetOpacity(Native(), alpha);
}

void QtForm::SetRegion(const std::vector<TRect>* rects) {
  if (window_) x11::SetShape(Native(), rects);
}

void QtForm::BringToFront() {
  if (!window_) return;
  raisePending_ = true;
  Defer();
}

int QtForm::GetSystemMetrics(int index) {
  if (index == SM_CXBORDER || index == SM_CYBORDER) return std::max(1, Round(Scale()));
  return 0;
}

int QtForm::PixelsPerInch() { return Round(96 * Scale()); }

void QtForm::Invalidate() {
  if (!window_) return;  // torn down at exit
  lookDirty_ = true;
  Defer();  // drawn once, when the handling of the event is over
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

void QtForm::CloseRequested() {
  const EventScope scope;
  form_.DispatchCloseRequest();
}

void QtForm::KeyDown(uint16_t key) {
  const EventScope scope;
  form_.DispatchKeyDown(key, 0);
}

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
  const EventScope event;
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
  if (boundsPending_) return;  // a place of the program's own is on its way
  const TPoint at = x11::RootOrigin(Native());
  if (at.X == requested_.Left && at.Y == requested_.Top) {
    settled_ = true;
    return;
  }
  if (!settled_) return;  // a move of our own still on its way
  // The window manager moved it.
  requested_ = {at.X, at.Y, at.X + form_.Width(), at.Y + form_.Height()};
  const EventScope scope;
  form_.DispatchBoundsChanged(requested_);
}

}  // namespace qtbackend

namespace backend {
std::unique_ptr<FormImpl> CreateFormImpl(TForm& form) { return std::make_unique<qtbackend::QtForm>(form); }
}  // namespace backend
