// The application: start-up, the message loop with the forms' key preview,
// the quit request, the error box, the desktop's bounds, the cursor and the
// mouse capture.
#include "Win32.h"
#include "FormWindow.h"

#include <commctrl.h>
#include <windowsx.h>

#include <type_traits>

namespace win32 {

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

HICON MainIcon(int size) {
  // Shared icons belong to the system: nothing to destroy.
  return static_cast<HICON>(::LoadImageW(Instance(), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_SHARED));
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

TShiftState ShiftOf(WPARAM mouseKeys) {
  TShiftState s = 0;
  if (mouseKeys & MK_SHIFT) s |= ssShift;
  if (mouseKeys & MK_CONTROL) s |= ssCtrl;
  if (::GetKeyState(VK_MENU) < 0) s |= ssAlt;
  if (mouseKeys & MK_LBUTTON) s |= ssLeft;
  if (mouseKeys & MK_RBUTTON) s |= ssRight;
  if (mouseKeys & MK_MBUTTON) s |= ssMiddle;
  return s;
}

TPoint MessagePointerPos() {
  const DWORD pos = ::GetMessagePos();
  return {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
}

TShiftState KeyboardShift() {
  WPARAM keys = 0;
  if (::GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (::GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  if (::GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (::GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (::GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  return ShiftOf(keys);
}

}  // namespace win32

namespace win32 {

void Win32Platform::Initialize() {
  // Before any window: DPI awareness applies to windows made after it.
  win32::EnsurePerMonitorAwareness();
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&icc);
  win32::FormClassName();
}

void Win32Platform::Finalize() {}

bool Win32Platform::HandleMessage() {
  MSG msg;
  const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0) return false;  // WM_QUIT
  if (got == -1) return true;
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    // Key preview: the form sees the key first, then the focused control
    // (the track bar) still gets it.
    if (win32::FormWindow* form = win32::FormWindowOf(::GetAncestor(msg.hwnd, GA_ROOT)))
      form->PreviewKey(msg.wParam);
  }
  ::TranslateMessage(&msg);
  ::DispatchMessageW(&msg);
  return true;
}

void Win32Platform::PostQuit() { ::PostQuitMessage(0); }

void Win32Platform::ShowErrorBox(const std::string& title, const std::string& message) {
  HWND active = ::GetActiveWindow();
  HWND owner = win32::FormWindowOf(active) && ::IsWindowVisible(active) ? active : nullptr;
  ::MessageBoxW(owner, win32::Widen(message).c_str(), win32::Widen(title).c_str(), MB_ICONERROR | MB_OK);
}

TRect Win32Platform::VirtualDesktop() {
  const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  return {left, top, left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN), top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

uint64_t Win32Platform::Milliseconds() { return ::GetTickCount64(); }

TPoint Win32Platform::CursorPos() {
  POINT p{};
  if (!::GetCursorPos(&p)) return win32::MessagePointerPos();
  return {p.x, p.y};
}

bool Win32Platform::ReleaseCapture() { return ::ReleaseCapture() != 0; }

}  // namespace win32

backend::Platform& backend::Active() {
  static_assert(std::is_trivially_destructible_v<win32::Win32Platform>);
  static constinit win32::Win32Platform platform;
  return platform;
}
