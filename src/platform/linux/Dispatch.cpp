// Backend.h's free functions, handed to the backend chosen at the first of
// them (Initialize, in the program).
#include <cstdio>
#include <cstdlib>

#include "Backend.h"
#include "Choice.h"
#include "Platform.h"
#include "Probe.h"

namespace backend {

namespace {

// Decide gets the switch and WAYLAND_DISPLAY, each null when unset, and a probe of the compositor
// to call if it needs one. A refusal ends the process with status 1; a note is printed and the
// choice stands.
Platform& Choose() {
  auto probe = [] {
    const qg::wayland::CompositorOffer o = qg::wayland::ProbeCompositor();
    return choice::Offer{o.reached, o.why, o.missing};
  };
  const choice::Decision d = choice::Decide(std::getenv(choice::kSwitch), std::getenv("WAYLAND_DISPLAY"), probe);
  if (!d.refusal.empty()) {
    std::fprintf(stderr, "quillglass: %s\n", d.refusal.c_str());
    // _Exit need not flush streams, so the message is pushed out first. It also runs no static
    // destructors: a Finalize called from one would enter Active() again while its static is still
    // being initialised.
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (!d.note.empty()) std::fprintf(stderr, "quillglass: %s\n", d.note.c_str());
  return d.kind == choice::Kind::Wayland ? WaylandPlatform() : X11Platform();
}

Platform& Active() {
  // Choose runs at the first call and no later one, even if threads arrive together. The static is
  // a reference with nothing to destroy, so calls made while other statics are destroyed still
  // reach the platform.
  static Platform& chosen = Choose();
  return chosen;
}

}  // namespace

std::unique_ptr<FormImpl> CreateFormImpl(TForm& form) { return Active().CreateFormImpl(form); }
std::unique_ptr<TrackBarImpl> CreateTrackBarImpl(TTrackBar& trackBar, FormImpl& parent) {
  return Active().CreateTrackBarImpl(trackBar, parent);
}
std::unique_ptr<BitmapImpl> GrabScreen(const TRect& rect, bool invert) { return Active().GrabScreen(rect, invert); }
void CopyToClipboard(const BitmapImpl& bitmap, int32_t width, int32_t height) {
  Active().CopyToClipboard(bitmap, width, height);
}
void Initialize() { Active().Initialize(); }
void Finalize() { Active().Finalize(); }
bool HandleMessage() { return Active().HandleMessage(); }
void PostQuit() { Active().PostQuit(); }
void ShowErrorBox(const std::string& title, const std::string& message) { Active().ShowErrorBox(title, message); }
int TextWidth(const std::string& font, int pixels, const std::string& text) {
  return Active().TextWidth(font, pixels, text);
}
TRect VirtualDesktop() { return Active().VirtualDesktop(); }
TPoint CursorPos() { return Active().CursorPos(); }
bool ReleaseCapture() { return Active().ReleaseCapture(); }
bool TakeVeilClaim() { return Active().TakeVeilClaim(); }
void DropVeilClaim() { Active().DropVeilClaim(); }
bool VeilClaimedElsewhere() { return Active().VeilClaimedElsewhere(); }

}  // namespace backend
