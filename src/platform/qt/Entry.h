// The X11 backend's answers to Backend.h, gathered as the X11 platform by
// Platform.cpp: the Linux program holds a second backend beside this one.
#pragma once
#include <memory>
#include <string>

#include "Backend.h"

namespace qtbackend::entry {

std::unique_ptr<backend::FormImpl> CreateFormImpl(TForm& form);
std::unique_ptr<backend::TrackBarImpl> CreateTrackBarImpl(TTrackBar& trackBar, backend::FormImpl& parent);
std::unique_ptr<backend::BitmapImpl> GrabScreen(const TRect& rect, bool invert);
void Initialize();
void Finalize();
bool HandleMessage();
void PostQuit();
void ShowErrorBox(const std::string& title, const std::string& message);
int TextWidth(const std::string& font, int pixels, const std::string& text);
TRect VirtualDesktop();
TPoint CursorPos();
bool ReleaseCapture();
bool TakeVeilClaim();
void DropVeilClaim();
bool VeilClaimedElsewhere();

}  // namespace qtbackend::entry
