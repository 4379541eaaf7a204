#include "WaylandBackend.h"

#include "LayerForm.h"
#include "TrackBar.h"

namespace qg::wayland {

std::unique_ptr<backend::FormImpl> WaylandBackend::CreateFormImpl(TForm& form) {
  return std::make_unique<LayerForm>(form);
}

std::unique_ptr<backend::TrackBarImpl> WaylandBackend::CreateTrackBarImpl(TTrackBar& trackBar,
                                                                          backend::FormImpl& parent) {
  return std::make_unique<DrawnTrackBar>(trackBar, static_cast<LayerForm&>(parent));
}

}  // namespace qg::wayland

namespace backend {

Platform& WaylandPlatform() {
  // Never destroyed: the application object ends after static
  // destructors have begun and still calls Finalize.
  static qg::wayland::WaylandBackend* const platform = new qg::wayland::WaylandBackend;
  return *platform;
}

}  // namespace backend
