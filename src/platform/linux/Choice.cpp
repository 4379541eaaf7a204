/*
 * Settles the backend from the two variables' values and, where they leave it open, one probe of
 * the compositor. The first check that decides returns, so the probe runs only inside a Wayland
 * session that is not switched to X11. A shortfall found there becomes a refusal when Wayland was
 * forced, and X11 with a note when it was not.
 */
#include "Choice.h"

#include <string_view>

namespace backend::choice {

namespace {

std::string Lacks(const Offer& offer) {
  std::string text;
  for (const std::string& m : offer.missing) text += (text.empty() ? "" : "; ") + m;
  return text;
}

}  // namespace

Decision Decide(const char* forced, const char* waylandDisplay, const std::function<Offer()>& probe) {
  // An empty switch counts as unset, and so does an empty WAYLAND_DISPLAY below.
  const std::string_view want = forced ? forced : "";
  const bool session = waylandDisplay && *waylandDisplay;
  if (want == "x11") return {Kind::X11, {}, {}};
  if (!want.empty() && want != "wayland")
    return {Kind::X11, {}, std::string(kSwitch) + "=" + std::string(want) + " is not a backend: use x11 or wayland"};
  if (!session) {
    if (want == "wayland")
      return {Kind::Wayland, {}, std::string(kSwitch) + "=wayland, but WAYLAND_DISPLAY names no compositor"};
    return {Kind::X11, {}, {}};
  }

  const Offer offer = probe();
  const std::string where = std::string("the Wayland compositor \"") + waylandDisplay + "\"";
  if (!offer.reached) {
    if (want == "wayland") return {Kind::Wayland, {}, "cannot reach " + where + ": " + offer.why};
    return {Kind::X11, "cannot reach " + where + " (" + offer.why + "); running on X11 instead", {}};
  }
  if (!offer.missing.empty()) {
    if (want == "wayland") return {Kind::Wayland, {}, where + " lacks " + Lacks(offer)};
    return {Kind::X11,
            where + " lacks " + Lacks(offer) +
                "; running through XWayland instead, where the veil may be opaque and the copy black",
            {}};
  }
  return {Kind::Wayland, {}, {}};
}

}  // namespace backend::choice
