#include "Platform.h"

#include "App.h"
#include "LayerForm.h"
#include "TrackBar.h"

namespace backend {

namespace {
namespace a = qg::wayland::app;

class Wayland final : public Platform {
 public:
  std::unique_ptr<FormImpl> CreateFormImpl(TForm& form) override {
    return std::make_unique<qg::wayland::LayerForm>(form);
  }
  std::unique_ptr<TrackBarImpl> CreateTrackBarImpl(TTrackBar& trackBar, FormImpl& parent) override {
    return std::make_unique<qg::wayland::DrawnTrackBar>(trackBar, static_cast<qg::wayland::LayerForm&>(parent));
  }
  std::unique_ptr<BitmapImpl> GrabScreen(const TRect& rect, bool invert) override { return a::GrabScreen(rect, invert); }
  void Initialize() override { a::Initialize(); }
  void Finalize() override { a::Finalize(); }
  bool HandleMessage() override { return a::HandleMessage(); }
  void PostQuit() override { a::PostQuit(); }
  void ShowErrorBox(const std::string& title, const std::string& message) override {
    a::ShowErrorBox(title, message);
  }
  int TextWidth(const std::string& font, int pixels, const std::string& text) override {
    return a::TextWidth(font, pixels, text);
  }
  TRect VirtualDesktop() override { return a::VirtualDesktop(); }
  TPoint CursorPos() override { return a::CursorPos(); }
  bool ReleaseCapture() override { return a::ReleaseCapture(); }
  bool TakeVeilClaim() override { return a::TakeVeilClaim(); }
  void DropVeilClaim() override { a::DropVeilClaim(); }
  bool VeilClaimedElsewhere() override { return a::VeilClaimedElsewhere(); }
};
}  // namespace

Platform& WaylandPlatform() {
  // Never destroyed: the application object ends after static
  // destructors have begun and still calls Finalize.
  static Wayland* const platform = new Wayland;
  return *platform;
}

}  // namespace backend
