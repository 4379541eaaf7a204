/*
 * Hands out one static X11 backend, constant-initialised, with no destructor run at exit.
 */
#include "X11Backend.h"

#include <type_traits>

namespace backend {

Platform& X11Platform() {
  static_assert(std::is_trivially_destructible_v<qtbackend::X11Backend>);
  static constinit qtbackend::X11Backend platform;
  return platform;
}

}  // namespace backend
