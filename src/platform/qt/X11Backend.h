// The X11 backend's Platform. Each function is defined in the file of its
// concern: the forms (Form.cpp), track bars (TrackBar.cpp), the grab
// (Grab.cpp), the text width (Look.cpp), the veil's claim (VeilClaim.cpp),
// and the application object with the rest (App.cpp).
#pragma once
#include "Backend.h"

namespace qtbackend {

class X11Backend final : public backend::Platform {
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

  // The screen cannot be read (the portal gave no picture): says why on
  // stderr and in a box, and ends the program with status 1.
  [[noreturn]] static void EndForUnreadableScreen(const std::string& why);
};

}  // namespace qtbackend

namespace backend {
// Made at compile time and never destroyed.
Platform& X11Platform();
}  // namespace backend
