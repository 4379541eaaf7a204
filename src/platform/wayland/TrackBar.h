#pragma once
// A track bar drawn by its form (there is no native control here): a groove
// and a thumb from the layer's state. The layer routes the pointer and keys
// to it.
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
  bool Drawn() const override { return true; }

  // In the form's client coordinates; empty while hidden.
  TRect Rect() const;
  void Paint(QPainter& painter) const;

 private:
  TTrackBar& trackBar_;
  LayerForm& form_;
};

}  // namespace qg::wayland
