// Per-monitor DPI. The calls came with Windows 10 (1607 and 1703), so they are
// looked up at run time: the program still starts where they are missing, and
// then works in system DPI.
#include "Gdi.h"

namespace win32 {
namespace {

template <class F>
F Load(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (!user32) return nullptr;
  return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
// shcore's GetDpiForMonitor; 0 asks for the effective DPI.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using SetProcessDpiAwarenessContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using GetThreadDpiAwarenessContextFn = DPI_AWARENESS_CONTEXT(WINAPI*)();
using AreDpiAwarenessContextsEqualFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
using GetAwarenessFromDpiAwarenessContextFn = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);

// Plain pointers, set once: no static object whose destruction could come
// before the last window's.
GetDpiForWindowFn gGetDpiForWindow = nullptr;
GetSystemMetricsForDpiFn gGetSystemMetricsForDpi = nullptr;
GetDpiForMonitorFn gGetDpiForMonitor = nullptr;
bool gLoaded = false;

void LoadDpiCalls() {
  if (gLoaded) return;
  gGetDpiForWindow = Load<GetDpiForWindowFn>("GetDpiForWindow");
  gGetSystemMetricsForDpi = Load<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
  // shcore stays loaded for the program's life once there.
  if (HMODULE shcore = ::LoadLibraryW(L"shcore.dll"))
    gGetDpiForMonitor =
        reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")));
  gLoaded = true;
}

}  // namespace

void EnsurePerMonitorAwareness() {
  LoadDpiCalls();
  auto getContext = Load<GetThreadDpiAwarenessContextFn>("GetThreadDpiAwarenessContext");
  auto equal = Load<AreDpiAwarenessContextsEqualFn>("AreDpiAwarenessContextsEqual");
  auto awareness = Load<GetAwarenessFromDpiAwarenessContextFn>("GetAwarenessFromDpiAwarenessContext");
  if (getContext && equal && equal(getContext(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  // The manifest did not take. NOTE: Wine 8 gives per-monitor awareness (v1)
  // for the manifest's PerMonitorV2 and rejects the V2 context
  // (ERROR_INVALID_PARAMETER); v1 then stays, which has the same pixels.
  auto set = Load<SetProcessDpiAwarenessContextFn>("SetProcessDpiAwarenessContext");
  if (set && set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  const bool unaware = !getContext || !awareness || awareness(getContext()) == DPI_AWARENESS_UNAWARE;
  if (!unaware) return;
  if (set && set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) return;
  // Before Windows 10 1703: at least system-aware, never scaled by the system.
  ::SetProcessDPIAware();
}

UINT DpiForWindow(HWND hwnd) {
  LoadDpiCalls();
  if (hwnd && gGetDpiForWindow)
    if (UINT dpi = gGetDpiForWindow(hwnd)) return dpi;
  WindowDC screen(hwnd);
  return screen ? static_cast<UINT>(::GetDeviceCaps(screen.get(), LOGPIXELSY)) : 96;
}

int SystemMetricForPlace(int index, const TRect& place, HWND hwnd) {
  LoadDpiCalls();
  if (!gGetSystemMetricsForDpi) return ::GetSystemMetrics(index);
  // NOTE: a hidden window keeps the DPI of wherever it last was; the place
  // it is going to has its own, which it takes on as it arrives.
  const RECT r{place.Left, place.Top, place.Right, place.Bottom};
  UINT dpiX = 0, dpiY = 0;
  if (gGetDpiForMonitor && gGetDpiForMonitor(::MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), 0, &dpiX, &dpiY) == S_OK &&
      dpiX)
    return gGetSystemMetricsForDpi(index, dpiX);
  if (hwnd && gGetDpiForWindow)
    if (UINT dpi = gGetDpiForWindow(hwnd)) return gGetSystemMetricsForDpi(index, dpi);
  return ::GetSystemMetrics(index);
}

}  // namespace win32
