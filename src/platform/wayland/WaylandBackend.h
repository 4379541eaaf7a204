#pragma once
// The native Wayland backend's Platform. Each function is defined in the
// file of its concern: forms and track bars (Platform.cpp), the grab
// (Grab.cpp), the veil's claim (VeilClaim.cpp), and the application object
// with the rest (App.cpp).
#include "Backend.h"

namespace qg::wayland {

class WaylandBackend final : public backend::Platform {
 public:
  std::unique_ptr<backend::FormImpl> CreateFormImpl(TForm& form, const backend::WindowTraits& traits) override;
  std::unique_ptr<backend::TrackBarImpl> CreateTrackBarImpl(TTrackBar& trackBar, backend::FormImpl& parent) override;
  std::unique_ptr<backend::BitmapImpl> GrabScreen(const TRect& rect, bool invert) override;
  void CopyToClipboard(const backend::BitmapImpl& bitmap, int32_t width, int32_t height) override;
  void Initialize() override;
  void Finalize() override;
  bool HandleMessage() override;
  void PostQuit() override;
  void ShowErrorBox(const std::string& title, const std::string& message) override;
  int TextWidth(const std::string& font, int pixels, const std::string& text) override;
  TRect VirtualDesktop() override;
  TPoint CursorPos() override;
  uint64_t Milliseconds() override;
  bool ReleaseCapture() override;
  bool TakeVeilClaim() override;
  void DropVeilClaim() override;
  bool VeilClaimedElsewhere() override;
};

}  // namespace qg::wayland

namespace backend {
// Made at compile time and never destroyed.
Platform& WaylandPlatform();
}  // namespace backend
