/*
 * Turns the error recorded on a failed display into a kind and a message, naming the code,
 * interface and object id when the compositor reported a protocol error.
 */
#include "WaylandError.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace qg::wayland {

WaylandError connectionError(wl_display* display) {
  const int code = wl_display_get_error(display);
  if (code == EPROTO) {
    const wl_interface* iface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t what = wl_display_get_protocol_error(display, &iface, &id);
    return {WaylandError::Kind::ProtocolError,
            "the compositor reported a protocol error " + std::to_string(what) + " on " +
                (iface ? iface->name : std::string("an unknown object")) + "@" + std::to_string(id)};
  }
  // With no error recorded the code is 0, and EPIPE supplies the text instead.
  return {WaylandError::Kind::CompositorGone,
          std::string("the connection to the compositor broke (") + std::strerror(code ? code : EPIPE) + ")"};
}

}  // namespace qg::wayland
