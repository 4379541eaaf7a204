// The Linux program links two backends, X11 (Qt) and native Wayland, and
// picks one when it starts (Choice.h). Each implements this interface
// directly (qt/X11Backend.h, wayland/WaylandBackend.h); every function is
// the free function of Backend.h of the same name, which Dispatch.cpp hands
// to the backend chosen.
#pragma once
#include <memory>
#include <string>

#include "Backend.h"

namespace backend {

class Platform {
 public:
  virtual std::unique_ptr<FormImpl> CreateFormImpl(TForm& form) = 0;
  virtual std::unique_ptr<TrackBarImpl> CreateTrackBarImpl(TTrackBar& trackBar, FormImpl& parent) = 0;
  virtual std::unique_ptr<BitmapImpl> GrabScreen(const TRect& rect, bool invert) = 0;
  virtual void CopyToClipboard(const BitmapImpl& bitmap, int32_t width, int32_t height) = 0;
  virtual void Initialize() = 0;
  virtual void Finalize() = 0;
  virtual bool HandleMessage() = 0;
  virtual void PostQuit() = 0;
  virtual void ShowErrorBox(const std::string& title, const std::string& message) = 0;
  virtual int TextWidth(const std::string& font, int pixels, const std::string& text) = 0;
  virtual TRect VirtualDesktop() = 0;
  virtual TPoint CursorPos() = 0;
  virtual bool ReleaseCapture() = 0;
  virtual bool TakeVeilClaim() = 0;
  virtual void DropVeilClaim() = 0;
  virtual bool VeilClaimedElsewhere() = 0;

 protected:
  // Never deleted through this interface: a backend's platform is an object
  // with nothing to destroy (its state lies in the backend's own globals), so
  // it is there from before main until the process is gone, for the
  // application object that still calls Finalize as statics are destroyed.
  constexpr Platform() = default;
  ~Platform() = default;
};

// The backends' platforms; each is made at compile time and never destroyed.
Platform& X11Platform();
Platform& WaylandPlatform();

}  // namespace backend
