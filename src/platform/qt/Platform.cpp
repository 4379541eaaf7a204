#include "X11Backend.h"

namespace backend {

Platform& X11Platform() {
  // Never destroyed: the application object ends after static
  // destructors have begun and still calls Finalize.
  static qtbackend::X11Backend* const platform = new qtbackend::X11Backend;
  return *platform;
}

}  // namespace backend
