// A track bar: a QSlider in a small native window of its own inside the
// form's window (the form's window has no widgets and no backing store).
// The layer's state is mirrored onto it; the user's changes go back.
#include <QMouseEvent>
#include <QPointer>
#include <QSlider>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "Controls.h"
#include "Form.h"
#include "Geometry.h"
#include "X11.h"
#include "X11Backend.h"

namespace qtbackend {

namespace {
// A click gives the track bar the focus, as on Windows (no tab stop only
// keeps Tab away): the layer keeps it, since Qt's own focus cannot follow
// a slider that lives in a window of its own.
class Slider final : public QSlider {
 public:
  explicit Slider(TTrackBar& trackBar) : trackBar_(trackBar) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    trackBar_.DispatchFocus();
    QSlider::mousePressEvent(e);
  }

 private:
  TTrackBar& trackBar_;
};

class QtTrackBar final : public backend::TrackBarImpl {
 public:
  QtTrackBar(TTrackBar& trackBar, QtForm& form) : trackBar_(trackBar), form_(form), slider_(new Slider(trackBar)) {
    slider_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    slider_->setAttribute(Qt::WA_ShowWithoutActivating);
    // Keys come through the form, which previews them (see Keys.cpp).
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setTickPosition(QSlider::NoTicks);
    slider_->winId();
    slider_->windowHandle()->setParent(&form.Window());
    QObject::connect(slider_, &QSlider::valueChanged, slider_, [this](int value) {
      if (syncing_) return;
      trackBar_.DispatchPositionChange(value);
    });
  }
  ~QtTrackBar() override { delete slider_.data(); }
  QWidget* Widget() const { return slider_.data(); }

  void Sync() override {
    if (!slider_) return;  // gone with its form's window at exit
    syncing_ = true;  // what the layer sets is no user's change
    const bool vertical = trackBar_.Orientation() == TTrackBarOrientation::trVertical;
    slider_->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    // A vertical track bar has its minimum at the top, and Down raises it.
    slider_->setInvertedAppearance(vertical);
    slider_->setInvertedControls(vertical);
    slider_->setRange(trackBar_.Min(), trackBar_.Max());
    slider_->setSingleStep(trackBar_.LineSize);
    slider_->setPageStep(trackBar_.PageSize);
    slider_->setValue(trackBar_.Position());

    const TPoint o = trackBar_.OriginInForm();
    const TRect r{o.X, o.Y, o.X + trackBar_.Width(), o.Y + trackBar_.Height()};
    const bool shown = trackBar_.Visible() && !r.IsEmpty();
    const double s = form_.DevicePixelRatio();
    if (shown && r != placed_) {
      slider_->setGeometry(Logical(r, s));
      placed_ = r;
    }
    slider_->setVisible(shown);
    // Device-independent pixels cannot hit every physical one; showing it
    // puts Qt's own geometry back, so this comes last.
    if (shown && s != 1.0) x11::MoveResize(static_cast<x11::XWindow>(slider_->winId()), r);
    syncing_ = false;
  }

 private:
  TTrackBar& trackBar_;
  QtForm& form_;
  QPointer<QSlider> slider_;
  TRect placed_;
  bool syncing_ = false;
};
}  // namespace

QWidget* SliderOf(const TTrackBar& trackBar) {
  // Every track bar's part is this backend's.
  const auto* native = static_cast<const QtTrackBar*>(trackBar.NativeControl());
  return native ? native->Widget() : nullptr;
}

std::unique_ptr<backend::TrackBarImpl> X11Backend::CreateTrackBarImpl(TTrackBar& trackBar,
                                                                      backend::FormImpl& parent) {
  return std::make_unique<QtTrackBar>(trackBar, static_cast<QtForm&>(parent));
}

}  // namespace qtbackend
