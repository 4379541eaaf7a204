/*
 * Supplies the Wayland implementations of forms and track bars, and the single backend object that
 * creates them.
 */
#include "WaylandBackend.h"

#include "LayerForm.h"
#include "TrackBar.h"

#include <type_traits>

namespace qg::wayland {

std::unique_ptr<backend::FormImpl> WaylandBackend::CreateFormImpl(TForm& form, const backend::WindowTraits& traits) {
  return std::make_unique<LayerForm>(form, traits);
}

std::unique_ptr<backend::TrackBarImpl> WaylandBackend::CreateTrackBarImpl(TTrackBar& trackBar,
                                                                          backend::FormImpl& parent) {
  // The cast is unchecked: parent must be a LayerForm, the type CreateFormImpl makes.
  return std::make_unique<DrawnTrackBar>(trackBar, static_cast<LayerForm&>(parent));
}

}  // namespace qg::wayland

namespace backend {

Platform& WaylandPlatform() {
  static_assert(std::is_trivially_destructible_v<qg::wayland::WaylandBackend>);
  // Constant-initialised and trivially destructible, so it is usable during static construction
  // and until exit.
  static constinit qg::wayland::WaylandBackend platform;
  return platform;
}

}  // namespace backend
