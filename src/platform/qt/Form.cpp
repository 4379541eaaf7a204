#include "Form.h"

#include <QScreen>
#include <QSurfaceFormat>
#include <algorithm>

#include "FormLook.h"
#include "Grab.h"
#include "Forms.h"
#include "Icon.h"
#include "LookPaint.h"
#include "wm/NetWm.h"
#include "wm/NormalHints.h"
#include "ServerMonitors.h"
#include "X11Backend.h"

namespace qtbackend {

QtForm::QtForm(TForm& form, const backend::WindowTraits& traits)
    : form_(form), window_(new FormWindow(*this)), taskbarButton_(traits.TaskbarButton), colour_(traits.Color) {
  const bool overlay = traits.Kind == backend::WindowKind::DesktopOverlay;
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  // An overlay covers the whole desktop, panels and docks included, whatever
  // a window manager would make of it; without one it is the same.
  if (overlay) flags |= Qt::X11BypassWindowManagerHint;
  if (traits.StayOnTop) flags |= Qt::WindowStaysOnTopHint;
  window_->setFlags(flags);
  window_->setTitle(QString::fromStdString(traits.Caption));
  // The veil is on the screen before the program's loop first runs, with
  // its icon; the other windows get the application's from then on (App.cpp).
  if (overlay) window_->setIcon(AppIcon());
  if (traits.Cursor == TCursor::crCross) window_->setCursor(Qt::CrossCursor);
  // Where the window lies is the program's to say, not a window manager's
  // to choose: Qt's size hints say so once a position has been set. The
  // places themselves go to the server in physical pixels (Place()).
  window_->setPosition(0, 0);
  // NOTE: Wayland compositors draw no _NET_WM_WINDOW_OPACITY on XWayland's
  // windows (mutter shows the veil and the pin opaque), but they all blend a
  // window's own alpha: there a form lays its pixels at its opacity itself.
  if (OnXWayland()) {
    QSurfaceFormat format = window_->format();
    format.setAlphaBufferSize(8);
    window_->setFormat(format);
  }
  // The native window exists from now on, so that its properties (opacity,
  // shape) are there before it first maps.
  window_->create();
  look_ = std::make_unique<Look>(Native());
  ownAlpha_ = x11::VisualOf(Native()).depth == 32;
  if (overlay) overlay_ = std::make_unique<OverlayExtras>(*window_);
}

QtForm::~QtForm() { ReleaseNative(); }

void QtForm::ReleaseNative() {
  if (!window_) return;
  if (move_) move_->Stop();
  overlay_.reset();
  look_.reset();  // its child windows go before the window
  ForgetNormalHints(Native());
  // A track bar's window would go with ours, behind its widget's back.
  const QObjectList children = window_->children();  // a copy: deleting changes the list
  for (QObject* child : children)
    if (auto* w = qobject_cast<QWindow*>(child)) delete QWidget::find(w->winId());
  delete window_;
  window_ = nullptr;
}

x11::XWindow QtForm::Native() const { return static_cast<x11::XWindow>(window_->winId()); }

bool QtForm::Owns(const QWindow* w) const { return w && window_ && (w == window_ || w->parent() == window_); }

double QtForm::DevicePixelRatio() const { return window_ ? window_->devicePixelRatio() : 1.0; }

void QtForm::Commit(const backend::FormChange& change) {
  if (!window_) return;  // torn down at exit
  const bool hide = change.Hide && window_->isVisible();
  if (change.Hide) HoldKeyboard(false);  // a window on its way out gives up the keyboard
  if (hide) {
    window_->setVisible(false);
    if (overlay_) overlay_->Hidden();
  }
  if (change.Alpha) SetAlpha(*change.Alpha);
  if (change.Region) x11::SetShape(Native(), *change.Region ? &**change.Region : nullptr);
  if (change.Bounds && change.PutBack)
    // Back to where it was sent: the place, hints and settling kept for it stand.
    x11::Configure(Native(), &*change.Bounds, change.Raise);
  else if (change.Raise || change.Bounds)
    Place(change.Bounds, change.Raise);  // raised and placed in one request
  if (change.Show)
    Show();
  else if ((change.Look || change.Bounds || (change.Alpha && ownAlpha_)) && window_->isVisible())
    ApplyLook();
  // Off the screen, and what it uncovered repainted, before the program
  // goes on (it may read the screen next).
  if (hide) x11::Sync();
}

void QtForm::Show() {
  if (!window_->isVisible() && !overlay_ && !taskbarButton_)
    x11::AddNetWmStates(Native(), {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
  ApplyLook();  // the first frame on the screen is the right one
  if (!window_->isVisible()) {
    mapGuard_.Arm();
    if (overlay_) {
      const std::string why = PortalDesktopForVeil();
      if (!why.empty()) X11Backend::EndForUnreadableScreen(why);
      overlay_->BeforeMap(Native(), form_.BoundsRect(), qtcommon::ColourOf(colour_));
    }
    MapWithHints(Native(), placed_ ? &settle_.requested() : nullptr,
                 [this] { window_->setVisible(true); });  // mapped once, where it belongs
    if (overlay_) overlay_->AfterMap();
  }
  if (overlay_)
    overlay_->HoldKeyboard(true);
  else
    window_->requestActivate();
}

void QtForm::StartMove(const TPoint& pressedAt) {
  // A click that is over already moves nothing.
  if (!window_ || !x11::ButtonDown(1)) return;
  InteractiveMove move(*window_, Native(), {form_.Width(), form_.Height()});
  move_ = &move;
  const TPoint at = move.Run(pressedAt);
  move_ = nullptr;
  if (!window_) return;  // torn down meanwhile
  settle_.Arrived({at.X, at.Y, at.X + form_.Width(), at.Y + form_.Height()});
  form_.DispatchBoundsChanged(settle_.requested());
}

void QtForm::HoldKeyboard(bool hold) {
  if (window_ && overlay_) overlay_->HoldKeyboard(hold);
}

void QtForm::HoldPointer(bool hold) {
  if (!window_) return;
  window_->setMouseGrabEnabled(hold);
}

void QtForm::DragBegins() {
  if (window_ && overlay_) overlay_->DragStarts();
}

void QtForm::ReleasePointer() {
  if (!window_) return;
  window_->setMouseGrabEnabled(false);
  form_.DispatchPointerLost();
}

void QtForm::Post(std::function<void()> step) {
  // Dropped with the window, should it go first.
  if (window_) QMetaObject::invokeMethod(window_, std::move(step), Qt::QueuedConnection);
}

void QtForm::SetAlpha(uint8_t alpha) {
  // In its pixels, laid with its look; else the window's property.
  if (ownAlpha_) {
    look_->SetAlpha(alpha);
    return;
  }
  x11::SetOpacity(Native(), alpha);
  if (overlay_) overlay_->SetAlpha(alpha);
}

// A border is one device pixel of the place's monitor wide, at least one
// physical pixel.
int QtForm::BorderWidthFor(const TRect& place) { return std::max(1, RoundToInt(ScaleOfMonitorFor(place))); }
int QtForm::BorderHeightFor(const TRect& place) { return BorderWidthFor(place); }

int QtForm::PixelsPerInch() { return RoundToInt(96 * ScaleOfMonitorFor(form_.BoundsRect())); }

void QtForm::ApplyLook() { look_->Apply(DescribeLook(form_, PixelsPerInch())); }

QWidget* QtForm::FocusedControl() const {
  const TTrackBar* focused = form_.FocusedControl();
  QWidget* slider = focused ? SliderOf(*focused) : nullptr;
  return slider && slider->isVisible() ? slider : nullptr;
}

namespace {
// Every window the layer holds is this backend's.
QtForm* AsQt(backend::FormImpl* window) { return static_cast<QtForm*>(window); }
}  // namespace

QtForm* QtForm::Of(const QWindow* window) {
  for (backend::FormImpl* w : backend::LiveWindows())
    if (AsQt(w)->Owns(window)) return AsQt(w);
  return nullptr;
}

QtForm* QtForm::KeyboardOwner() {
  for (backend::FormImpl* w : backend::LiveWindows())
    if (AsQt(w)->HoldsKeyboard()) return AsQt(w);
  return nullptr;
}

void QtForm::ReleaseAllPointerGrabs() {
  for (backend::FormImpl* w : backend::LiveWindows()) AsQt(w)->ReleasePointer();
  // Also the grab the server took by itself when the button went down.
  x11::UngrabPointer();
}

void QtForm::ReleaseAllNative() {
  for (backend::FormImpl* w : backend::LiveWindows()) AsQt(w)->ReleaseNative();
}

std::unique_ptr<backend::FormImpl> X11Backend::CreateFormImpl(TForm& form, const backend::WindowTraits& traits) {
  return std::make_unique<QtForm>(form, traits);
}

}  // namespace qtbackend
