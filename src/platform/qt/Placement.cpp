// Where a form's window lies: the program's place sent to the server in
// physical pixels, the size hints it keeps, and what a window manager does
// with it (told to the layer after a map or placing, which may have it put
// back; or settled where it went).
#include "Form.h"
#include "FormLook.h"
#include "Forms.h"
#include "wm/NormalHints.h"

namespace qtbackend {

void QtForm::Place(const std::optional<TRect>& bounds, bool raise) {
  if (bounds) {
    settle_.Requested(*bounds);
    placed_ = true;
    // A manager may push a mapped window it is asked to move or resize back
    // onto one monitor (xfwm4 does) as it would a mapping one.
    // Its fixed size goes with it: a manager holds a window to the size
    // its hints allow.
    if (window_->isVisible()) {
      mapGuard_.Arm();
      SetNormalHints(Native(), &settle_.requested());
    }
  }
  // Physical pixels, straight to the server: Qt's device-independent ones
  // cannot hit every physical pixel, and Qt maps them through the scale of
  // whichever screen it reckons the window is on. Qt then follows the
  // server's report of the window's geometry.
  x11::Configure(Native(), bounds ? &settle_.requested() : nullptr, raise);
}

void QtForm::Exposed() {
  // The first showing since a map or placing: the window manager has had
  // its say, and the layer decides whether the window goes back. From now
  // on a move we did not ask for is the window manager's.
  if (const auto now = mapGuard_.Shown(Native())) {
    form_.DispatchShown();
    if (*now == settle_.requested())
      form_.DispatchPlaced();
    else
      form_.DispatchMovedByOthers(*now);
  }
  settle_.Exposed(x11::RootOrigin(Native()));
  look_->Redraw(DescribeLook(form_, PixelsPerInch()));
}

void QtForm::Moved() {
  if (move_ || !window_->isVisible()) return;  // the interactive move reports at its end
  if (mapGuard_.Armed()) return;  // placed by the window manager as it maps: settled once shown
  const auto byWindowManager = settle_.Moved(x11::RootOrigin(Native()), {form_.Width(), form_.Height()});
  if (!byWindowManager) return;
  form_.DispatchMovedByOthers(*byWindowManager);
}

}  // namespace qtbackend
