// The screen grab and copies of grabbed bitmaps.
#include "Win32.h"
#include "Gdi.h"

namespace win32 {
namespace {

[[noreturn]] void Fail(const char* what) {
  throw EPlatformError(std::string("The screen could not be copied: ") + what + " (error " +
                       std::to_string(::GetLastError()) + ").");
}

// A new device-format bitmap of the given size, made by one block transfer
// from source with rop; where the rectangle may reach past the source
// (`beyond`), white in every pixel first, which the transfer leaves where it
// reads nothing. Every handle taken here is given back before an error
// leaves.
std::unique_ptr<DeviceBitmap> CopyFrom(HDC source, int left, int top, int width, int height, DWORD rop,
                                       bool beyond) {
  if (width <= 0 || height <= 0) return std::make_unique<DeviceBitmap>(nullptr, width, height);
  MemoryDC memory(source);
  if (!memory) Fail("no memory device context");
  GdiObject<HBITMAP> bitmap(::CreateCompatibleBitmap(source, width, height));
  if (!bitmap) Fail("no bitmap of that size");
  {
    Selection selected(memory.get(), bitmap.get());
    if (!selected) Fail("the bitmap could not be selected");
    // A second pass over the bitmap only where the screen may not fill it.
    if (beyond && !::PatBlt(memory.get(), 0, 0, width, height, WHITENESS)) Fail("the bitmap could not be cleared");
    if (!::BitBlt(memory.get(), 0, 0, width, height, source, left, top, rop)) Fail("the block transfer failed");
  }
  return std::make_unique<DeviceBitmap>(bitmap.release(), width, height);
}

// With desktop composition (DWM) the screen is the compositor's picture of
// the windows, made a moment after they change: a window just hidden can
// still be read from it. DwmFlush returns once the next picture is on the
// screen. Loaded at run time, as dwmapi.dll is no part of older systems.
void WaitForComposition() {
  using IsEnabledFn = HRESULT(WINAPI*)(BOOL*);
  using FlushFn = HRESULT(WINAPI*)();
  static HMODULE dwm = ::LoadLibraryW(L"dwmapi.dll");
  if (!dwm) return;
  static auto isEnabled =
      reinterpret_cast<IsEnabledFn>(reinterpret_cast<void*>(::GetProcAddress(dwm, "DwmIsCompositionEnabled")));
  static auto flush = reinterpret_cast<FlushFn>(reinterpret_cast<void*>(::GetProcAddress(dwm, "DwmFlush")));
  BOOL enabled = FALSE;
  if (!isEnabled || !flush || FAILED(isEnabled(&enabled)) || !enabled) return;
  flush();
}

}  // namespace

std::unique_ptr<backend::BitmapImpl> DeviceBitmap::Clone() const {
  if (!bitmap_) return std::make_unique<DeviceBitmap>(nullptr, width_, height_);
  WindowDC screen(nullptr);
  if (!screen) Fail("no device context for the screen");
  MemoryDC source(screen.get());
  if (!source) Fail("no memory device context");
  Selection selected(source.get(), bitmap_.get());
  if (!selected) Fail("the bitmap could not be selected");
  auto copy = CopyFrom(source.get(), 0, 0, width_, height_, SRCCOPY, false);
  return copy;
}

}  // namespace win32

namespace win32 {

std::unique_ptr<backend::BitmapImpl> Win32Platform::GrabScreen(const TRect& rect, bool invert) {
  // Screen coordinates are the virtual desktop's: negative left of or above
  // the primary monitor, which is where the screen DC has them too.
  win32::WaitForComposition();
  win32::WindowDC screen(nullptr);
  if (!screen) win32::Fail("no device context for the screen");
  const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN), top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  const bool beyond = rect.Left < left || rect.Top < top ||
                      rect.Right > left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN) ||
                      rect.Bottom > top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // The negative in the transfer's one pass.
  return win32::CopyFrom(screen.get(), rect.Left, rect.Top, rect.Width(), rect.Height(),
                         invert ? NOTSRCCOPY : SRCCOPY, beyond);
}

}  // namespace win32
