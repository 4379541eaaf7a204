// The clipboard: the picture as a device-independent bitmap (CF_DIB, 24
// bits a pixel, which every reader takes; the system makes the other bitmap
// formats from it). The system keeps it once the program has ended.
#include "Win32.h"  // first: see Win32.h

#include <cstring>
#include <string>

#include "Gdi.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  throw EPlatformError(std::string("The picture could not be copied to the clipboard: ") + what + " (error " +
                       std::to_string(::GetLastError()) + ").");
}

// The packed DIB (header, then rows bottom-up, each a multiple of 4 bytes)
// in memory the clipboard can own; nullptr on failure.
HGLOBAL PackedDib(HBITMAP bitmap, int width, int height) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = width;
  header.biHeight = height;  // positive: bottom-up, as every reader expects
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  header.biSizeImage = DWORD(stride * size_t(height));
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(header) + header.biSizeImage);
  if (!memory) return nullptr;
  auto* bytes = static_cast<unsigned char*>(::GlobalLock(memory));
  if (!bytes) {
    ::GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(bytes, &header, sizeof(header));
  win32::WindowDC screen(nullptr);
  // GetDIBits takes a BITMAPINFO; with BI_RGB at 24 bits it has no colour
  // table, so the header alone is one.
  BITMAPINFO info{};
  info.bmiHeader = header;
  const int rows = ::GetDIBits(screen.get(), bitmap, 0, UINT(height), bytes + sizeof(header), &info, DIB_RGB_COLORS);
  ::GlobalUnlock(memory);
  if (rows != height) {
    ::GlobalFree(memory);
    return nullptr;
  }
  return memory;
}

// Another program may hold the clipboard for a moment (a clipboard
// history reading what came before): a few short waits for it.
bool OpenTheClipboard(HWND owner) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (::OpenClipboard(owner)) return true;
    ::Sleep(20);
  }
  return false;
}

}  // namespace

namespace win32 {

void Win32Platform::CopyToClipboard(const backend::BitmapImpl& bitmap, int32_t width, int32_t height) {
  const auto& device = static_cast<const DeviceBitmap&>(bitmap);
  if (!device.Handle() || width <= 0 || height <= 0) return;
  HGLOBAL dib = PackedDib(device.Handle(), width, height);
  if (!dib) Fail("its pixels could not be read");
  // The clipboard needs an owner window for EmptyClipboard to give it to
  // us: the window that took the key.
  if (!OpenTheClipboard(::GetActiveWindow())) {
    ::GlobalFree(dib);
    Fail("the clipboard is held by another program");
  }
  ::EmptyClipboard();
  if (!::SetClipboardData(CF_DIB, dib)) {
    ::GlobalFree(dib);
    ::CloseClipboard();
    Fail("the clipboard did not take it");
  }
  // The clipboard owns the memory now.
  ::CloseClipboard();
}

}  // namespace win32
