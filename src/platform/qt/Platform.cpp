#include "Platform.h"

#include "Entry.h"

namespace backend {

namespace {
namespace e = qtbackend::entry;

class X11 final : public Platform {
 public:
  std::unique_ptr<FormImpl> CreateFormImpl(TForm& form) override { return e::CreateFormImpl(form); }
  std::unique_ptr<TrackBarImpl> CreateTrackBarImpl(TTrackBar& trackBar, FormImpl& parent) override {
    return e::CreateTrackBarImpl(trackBar, parent);
  }
  std::unique_ptr<BitmapImpl> GrabScreen(const TRect& rect, bool invert) override {
    return e::GrabScreen(rect, invert);
  }
  void Initialize() override { e::Initialize(); }
  void Finalize() override { e::Finalize(); }
  bool HandleMessage() override { return e::HandleMessage(); }
  void PostQuit() override { e::PostQuit(); }
  void ShowErrorBox(const std::string& title, const std::string& message) override {
    e::ShowErrorBox(title, message);
  }
  int TextWidth(const std::string& font, int pixels, const std::string& text) override {
    return e::TextWidth(font, pixels, text);
  }
  TRect VirtualDesktop() override { return e::VirtualDesktop(); }
  TPoint CursorPos() override { return e::CursorPos(); }
  bool ReleaseCapture() override { return e::ReleaseCapture(); }
  bool TakeVeilClaim() override { return e::TakeVeilClaim(); }
  void DropVeilClaim() override { e::DropVeilClaim(); }
  bool VeilClaimedElsewhere() override { return e::VeilClaimedElsewhere(); }
};
}  // namespace

Platform& X11Platform() {
  // Never destroyed: the application object ends after static
  // destructors have begun and still calls Finalize.
  static X11* const platform = new X11;
  return *platform;
}

}  // namespace backend
