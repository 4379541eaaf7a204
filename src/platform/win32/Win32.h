// What the files of the Win32 backend share.
#pragma once
#include <windows.h>

#include <string>

#include "Backend.h"
#include "Controls.h"
#include "Forms.h"
#include "Types.h"

namespace win32 {

// The backend's Platform. Each function is defined in the file of its
// concern: forms (FormWindow.cpp), track bars (TrackBar.cpp), the grab
// (Grab.cpp), the text width (Paint.cpp), the veil's claim (VeilClaim.cpp),
// and the application with the rest (App.cpp).
class Win32Platform final : public backend::Platform {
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

// The module's instance and the main icon (resource 1).
HINSTANCE Instance();
HICON MainIcon(int size);

// The forms' window class; registered once, on first need.
const wchar_t* FormClassName();

// UTF-8 (the layer's strings) to UTF-16 (the system's).
std::wstring Widen(const std::string& text);

// The native form window, when hwnd is one of ours.
class FormWindow;
FormWindow* FormWindowOf(HWND hwnd);

// Per-window DPI, loaded at run time so that older systems still start.
void EnsurePerMonitorAwareness();
UINT DpiForWindow(HWND hwnd);
// A metric at the DPI of the monitor that holds place (the one Windows
// gives a window there); at hwnd's DPI where monitors have no DPI of their
// own.
int SystemMetricForPlace(int index, const TRect& place, HWND hwnd);

// The system colour index of a layer colour.
int SystemColorOf(TColor color);

// Draws the form's client area (its look) on dc. paintRect is in client
// coordinates; dc's origin is the client's.
void PaintForm(const TForm& form, HWND hwnd, HDC dc, const RECT& paintRect);

// The modifier keys and buttons held, from a mouse message's wParam (the
// keyboard's state where there is none).
TShiftState ShiftOf(WPARAM mouseKeys);
TShiftState KeyboardShift();
// Where the pointer was when the message being handled was sent.
TPoint MessagePointerPos();

// The track bar child that sent a WM_HSCROLL or WM_VSCROLL.
void TrackBarScrolled(HWND trackBar);

}  // namespace win32
