#pragma once
// A track bar drawn by its form (there is no native control here): a groove
// and a thumb from the layer's state; a press or drag on it moves the thumb
// to the pointer, and the arrow keys step it.
#include "Backend.h"
#include "Types.h"

class QPainter;
class TTrackBar;

namespace qg::wayland {

class LayerForm;

class DrawnTrackBar final : public backend::TrackBarImpl {
 public:
  DrawnTrackBar(TTrackBar& trackBar, LayerForm& form);
  ~DrawnTrackBar() override;
  void Sync() override;

  // In the form's client coordinates; empty while hidden.
  TRect Rect() const;
  void Paint(QPainter& painter) const;
  // The thumb to the position under the pointer.
  void Slide(TPoint formPoint);
  // An arrow, Page Up or Page Down key: true when it was the track bar's.
  bool Key(backend::Key key);

 private:
  int Thumb() const;  // the thumb's length along the groove
  TTrackBar& trackBar_;
  LayerForm& form_;
};

}  // namespace qg::wayland
