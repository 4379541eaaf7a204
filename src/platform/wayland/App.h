#pragma once
// The native backend's answers to Backend.h, gathered as the Wayland
// platform by Platform.cpp.
#include <memory>
#include <string>

#include "Backend.h"

namespace qg::wayland::app {

void Initialize();
void Finalize();
bool HandleMessage();
void PostQuit();
void ShowErrorBox(const std::string& title, const std::string& message);
int TextWidth(const std::string& font, int pixels, const std::string& text);
TRect VirtualDesktop();
TPoint CursorPos();
bool ReleaseCapture();
std::unique_ptr<backend::BitmapImpl> GrabScreen(const TRect& rect, bool invert);
bool TakeVeilClaim();
void DropVeilClaim();
bool VeilClaimedElsewhere();

}  // namespace qg::wayland::app
