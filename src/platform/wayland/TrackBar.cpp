/*
 * Keeps a track bar registered with its form and paints it from the control's current state. No
 * position or range is stored here, so Sync only invalidates the form and a later Paint reads
 * everything afresh.
 */
#include "TrackBar.h"

#include "LayerForm.h"

#include "Controls.h"
#include "LookPaint.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qg::wayland {

DrawnTrackBar::DrawnTrackBar(TTrackBar& trackBar, LayerForm& form) : trackBar_(trackBar), form_(form) {
  form_.AddTrackBar(this);
}

DrawnTrackBar::~DrawnTrackBar() {
  // The form's window may go first, at the end.
  if (backend::Lives(&form_)) form_.RemoveTrackBar(this);
}

void DrawnTrackBar::Sync() { form_.Invalidate(); }

TRect DrawnTrackBar::Rect() const {
  if (!trackBar_.Visible()) return {};
  const TPoint at = trackBar_.OriginInForm();
  return {at.X, at.Y, at.X + trackBar_.Width(), at.Y + trackBar_.Height()};
}

void DrawnTrackBar::Paint(QPainter& p) const {
  const TRect r = Rect();
  if (r.IsEmpty()) return;
  const bool vertical = trackBar_.Orientation() == TTrackBarOrientation::trVertical;
  p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), qtcommon::ColourOf(TColor::clBtnFace));
  const int length = vertical ? r.Height() : r.Width(), across = vertical ? r.Width() : r.Height();
  // At least 1, so equal Max and Min do not divide by zero below. With length 200, thumb 20 and
  // position 5 of 0 to 10, the thumb starts at 180 * 5 / 10 = 90.
  const int thumb = trackBar_.ThumbLength(), span = std::max(1, trackBar_.Max() - trackBar_.Min());
  // A vertical track bar has its minimum at the top, as on Windows.
  const int at = (length - thumb) * (trackBar_.Position() - trackBar_.Min()) / span;
  const int groove = std::max(2, across / 8);
  const QColor shadow = qtcommon::ColourOf(TColor::clBtnShadow), light = qtcommon::ColourOf(TColor::clBtnHighlight);
  if (vertical) {
    // Inset by half a thumb at each end, the groove spans the path of the thumb's centre.
    p.fillRect(QRect(r.Left + (across - groove) / 2, r.Top + thumb / 2, groove, length - thumb), shadow);
    const QRect t(r.Left + across / 4, r.Top + at, across - across / 2, thumb);
    p.fillRect(t, light);
    p.setPen(shadow);
    p.drawRect(t.adjusted(0, 0, -1, -1));
  } else {
    p.fillRect(QRect(r.Left + thumb / 2, r.Top + (across - groove) / 2, length - thumb, groove), shadow);
    const QRect t(r.Left + at, r.Top + across / 4, thumb, across - across / 2);
    p.fillRect(t, light);
    p.setPen(shadow);
    // Qt's one-pixel outline reaches a pixel past the rectangle's right and bottom, so it is
    // shrunk to stay on the fill.
    p.drawRect(t.adjusted(0, 0, -1, -1));
  }
}

}  // namespace qg::wayland
