// Waiting for the screen to show the desktop without the overlay, before it
// is read.
#include <algorithm>
#include <optional>
#include <utility>

#include "Gdi.h"

namespace win32 {
namespace {

// With desktop composition (DWM) DwmFlush returns once the next picture is
// on the screen. Loaded at run time, as dwmapi.dll is no part of older
// systems.
struct Dwm {
  using IsEnabledFn = HRESULT(WINAPI*)(BOOL*);
  using FlushFn = HRESULT(WINAPI*)();
  IsEnabledFn isEnabled = nullptr;
  FlushFn flush = nullptr;
};

const Dwm& TheDwm() {
  static const Dwm dwm = [] {
    Dwm d;
    if (HMODULE m = ::LoadLibraryW(L"dwmapi.dll")) {
      d.isEnabled = reinterpret_cast<Dwm::IsEnabledFn>(reinterpret_cast<void*>(::GetProcAddress(m, "DwmIsCompositionEnabled")));
      d.flush = reinterpret_cast<Dwm::FlushFn>(reinterpret_cast<void*>(::GetProcAddress(m, "DwmFlush")));
    }
    return d;
  }();
  return dwm;
}

bool DwmComposes() {
  const Dwm& d = TheDwm();
  BOOL enabled = FALSE;
  return d.isEnabled && d.flush && SUCCEEDED(d.isEnabled(&enabled)) && enabled;
}

// Where DWM does not compose (Wine reports it off, and an X compositor may
// still draw the screen there), a window of two pixels lies over the overlay
// at the virtual screen's corner while it is up: the beacon. It goes right
// after the overlay, so the first picture of the screen without the beacon
// is one without the overlay, and reading that corner shows when it is.
constexpr COLORREF kBeacon[2] = {RGB(0x03, 0xFC, 0x05), RGB(0xFA, 0x06, 0xF9)};

struct Beacon {
  HWND hwnd = nullptr;
  bool shown = false;
  // The moment it went while the screen showed it; none: it did not.
  std::optional<ULONGLONG> goneAt;
};
Beacon gBeacon;

LRESULT CALLBACK BeaconProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = ::BeginPaint(hwnd, &ps)) {
        for (int i = 0; i < 2; ++i) ::SetPixelV(dc, i, 0, kBeacon[i]);
        ::EndPaint(hwnd, &ps);
      }
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

TPoint Corner() { return {::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN)}; }

HWND BeaconWindow() {
  if (gBeacon.hwnd) return gBeacon.hwnd;
  static constexpr wchar_t kClass[] = L"QuillglassBeacon";
  static ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &BeaconProc;
    wc.hInstance = Instance();
    wc.lpszClassName = kClass;
    return ::RegisterClassExW(&wc);
  }();
  if (!atom) return nullptr;
  // A tool window off the taskbar that never takes the focus: nothing for a
  // window manager to take on.
  const TPoint at = Corner();
  gBeacon.hwnd = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClass, L"", WS_POPUP, at.X,
                                   at.Y, 2, 1, nullptr, nullptr, Instance(), nullptr);
  return gBeacon.hwnd;
}

// The two pixels at the beacon's place as the screen shows them; none if
// they cannot be read.
std::optional<std::pair<COLORREF, COLORREF>> ReadSpot() {
  WindowDC screen(nullptr);
  if (!screen) return std::nullopt;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = -1;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  GdiObject<HBITMAP> dib(::CreateDIBSection(screen.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  MemoryDC memory(screen.get());
  if (!dib || !memory || !bits) return std::nullopt;
  const TPoint at = Corner();
  {
    Selection selected(memory.get(), dib.get());
    if (!selected || !::BitBlt(memory.get(), 0, 0, 2, 1, screen.get(), at.X, at.Y, SRCCOPY)) return std::nullopt;
  }
  ::GdiFlush();
  const auto* px = static_cast<const DWORD*>(bits);
  // The DIB's pixels are 0x00RRGGBB; COLORREF is 0x00BBGGRR.
  auto ref = [](DWORD p) { return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF); };
  return std::pair{ref(px[0]), ref(px[1])};
}

bool IsBeacon(const std::optional<std::pair<COLORREF, COLORREF>>& px) {
  return px && px->first == kBeacon[0] && px->second == kBeacon[1];
}

// One frame of the display.
double FrameMs() {
  WindowDC screen(nullptr);
  const int hz = screen ? ::GetDeviceCaps(screen.get(), VREFRESH) : 0;
  return hz > 1 ? 1000.0 / hz : 1000.0 / 60;
}

// Once the beacon has gone from the screen's picture and the picture has
// settled (a compositor may fade a window out over many frames), or at the
// bound.
void WaitBeaconGone(ULONGLONG start) {
  const double frame = FrameMs();
  const ULONGLONG cap = 1000;
  const ULONGLONG quiet = ULONGLONG(std::max(3 * frame, 50.0));
  std::optional<std::pair<COLORREF, COLORREF>> last;
  ULONGLONG changed = 0;
  bool gone = false;
  for (;;) {
    const auto px = ReadSpot();
    if (!px) return;
    const ULONGLONG now = ::GetTickCount64();
    if (!gone) gone = !IsBeacon(px);
    if (px != last)
      changed = now;
    else if (gone && now - changed >= quiet)
      return;
    last = px;
    if (now - start >= cap) return;
    ::Sleep(2);
  }
}

}  // namespace

void ShowBeacon() {
  if (DwmComposes()) return;
  HWND hwnd = BeaconWindow();
  if (!hwnd) return;
  const TPoint at = Corner();
  // Above the overlay, which is shown already.
  ::SetWindowPos(hwnd, HWND_TOPMOST, at.X, at.Y, 2, 1, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  ::UpdateWindow(hwnd);
  gBeacon.shown = true;
  gBeacon.goneAt.reset();
}

void HideBeacon() {
  if (!gBeacon.shown) return;
  gBeacon.shown = false;
  // The overlay has been hidden already: whatever the screen shows once the
  // beacon has gone from it was drawn after that.
  const bool seen = IsBeacon(ReadSpot());
  ::ShowWindow(gBeacon.hwnd, SW_HIDE);
  if (seen) gBeacon.goneAt = ::GetTickCount64();
}

void WaitForComposition() {
  if (gBeacon.goneAt) {
    const ULONGLONG start = *gBeacon.goneAt;
    gBeacon.goneAt.reset();
    WaitBeaconGone(start);
    return;
  }
  if (DwmComposes()) TheDwm().flush();
}

}  // namespace win32
