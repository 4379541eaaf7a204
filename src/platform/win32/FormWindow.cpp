#include "Win32.h"
#include "FormWindow.h"

#include <windowsx.h>

#include <algorithm>
#include <exception>

#include "Gdi.h"
#include "VirtualKeys.h"

namespace win32 {
namespace {

ATOM gFormClass = 0;

}  // namespace

const wchar_t* FormClassName() {
  static constexpr wchar_t kName[] = L"QuillglassForm";
  if (!gFormClass) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // No CS_DBLCLKS: a quick second press stays a press.
    wc.lpfnWndProc = &FormWindow::WindowProc;
    wc.hInstance = Instance();
    wc.lpszClassName = kName;
    gFormClass = ::RegisterClassExW(&wc);
    if (!gFormClass) throw EPlatformError("The window class could not be registered.");
  }
  return kName;
}

FormWindow* FormWindowOf(HWND hwnd) {
  if (!hwnd || !gFormClass || ::GetClassLongPtrW(hwnd, GCW_ATOM) != gFormClass) return nullptr;
  return reinterpret_cast<FormWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

FormWindow::FormWindow(TForm& form, const backend::WindowTraits& traits)
    : form_(form),
      keyed_(traits.ColorKey.has_value()),
      colorKey_(keyed_ ? ::GetSysColor(SystemColorOf(*traits.ColorKey)) : 0),
      stayOnTop_(traits.StayOnTop),
      cross_(traits.Cursor == TCursor::crCross) {
  // NOTE: no tool-window style for the others: Wine makes a tool window a
  // skip-taskbar window that some window managers (openbox) give the keyboard
  // only once clicked, and the overlay must answer Escape at once.
  DWORD exStyle = traits.TaskbarButton ? WS_EX_APPWINDOW : 0;
  if (stayOnTop_) exStyle |= WS_EX_TOPMOST;
  const bool layered = traits.Translucent || keyed_;
  if (layered) exStyle |= WS_EX_LAYERED;
  const TRect b = form.BoundsRect();
  // Hidden at first; the layer shows it.
  ::CreateWindowExW(exStyle, FormClassName(), Widen(traits.Caption).c_str(), WS_POPUP | WS_CLIPCHILDREN, b.Left, b.Top,
                    b.Width(), b.Height(), nullptr, nullptr, Instance(), this);
  if (!hwnd_) throw EPlatformError("The window could not be created (error " + std::to_string(::GetLastError()) + ").");
  // A layered window shows nothing until it has its attributes; the form's
  // own opacity comes with the first commit.
  if (layered) SetAlpha(255);
  if (traits.MainIcon) {
    ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(MainIcon(::GetSystemMetrics(SM_CXICON))));
    ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(MainIcon(::GetSystemMetrics(SM_CXSMICON))));
  }
}

FormWindow::~FormWindow() {
  // No message of the window's last moments may reach a form being destroyed.
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  ::DestroyWindow(hwnd_);
}

void FormWindow::Commit(const backend::FormChange& c) {
  if (c.Hide) ::ShowWindow(hwnd_, SW_HIDE);
  if (c.Alpha) SetAlpha(*c.Alpha);
  // A region that cannot be made keeps none of the other steps from the
  // screen: its error is raised once they are done.
  std::exception_ptr regionFailed;
  if (c.Region) {
    try {
      SetRegion(*c.Region);
    } catch (...) {
      regionFailed = std::current_exception();
    }
  }
  if (c.Raise) Raise();
  if (c.Show) {
    Show(c.Bounds);
  } else if (c.Bounds) {
    Place(*c.Bounds);
    if (c.PutBack)
      ReportBounds();  // the manager may still insist, and then this says so
    else
      form_.DispatchPlaced();  // a manager takes a window on as it maps, not as the program moves it
  }
  if (c.Look) ::InvalidateRect(hwnd_, nullptr, FALSE);
  if (regionFailed) std::rethrow_exception(regionFailed);
}

void FormWindow::Place(const TRect& r) {
  settingBounds_ = true;
  ::SetWindowPos(hwnd_, nullptr, r.Left, r.Top, r.Width(), r.Height(),
                 SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
  settingBounds_ = false;
}

void FormWindow::Show(const std::optional<TRect>& bounds) {
  // Place and show in one step: the window appears where it belongs.
  UINT flags = SWP_SHOWWINDOW | SWP_NOOWNERZORDER;
  TRect r;
  if (bounds) {
    r = *bounds;
  } else {
    flags |= SWP_NOMOVE | SWP_NOSIZE;
  }
  settingBounds_ = true;
  ::SetWindowPos(hwnd_, nullptr, r.Left, r.Top, r.Width(), r.Height(), flags);
  settingBounds_ = false;
}

void FormWindow::Post(std::function<void()> step) {
  posted_.push_back(std::move(step));
  ::PostMessageW(hwnd_, kPostedMessage, 0, 0);
}

void FormWindow::SetAlpha(uint8_t alpha) {
  const DWORD flags = LWA_ALPHA | (keyed_ ? LWA_COLORKEY : 0);
  ::SetLayeredWindowAttributes(hwnd_, colorKey_, alpha, flags);
}

void FormWindow::SetRegion(const backend::WindowRegion& rgn) {
  if (!rgn) {
    ::SetWindowRgn(hwnd_, nullptr, FALSE);
    // What a region left out may hold the key colour (below): painted anew.
    if (keyed_) ::InvalidateRect(hwnd_, nullptr, FALSE);
    return;
  }
  GdiObject<HRGN> region(::CreateRectRgn(0, 0, 0, 0));
  if (!region) throw EPlatformError("The window region could not be made.");
  for (const TRect& r : rgn->Rects) {
    GdiObject<HRGN> part(::CreateRectRgn(r.Left, r.Top, r.Right, r.Bottom));
    if (!part || ::CombineRgn(region.get(), region.get(), part.get(), RGN_OR) == ERROR)
      throw EPlatformError("The window region could not be made.");
  }
  // NOTE: Wine without a compositor shapes a colour-keyed window from its
  // pixels whenever it repaints, and that shape replaces the region's: a part
  // cut out that still holds the fill came back at the next repaint (a hole
  // that shrinks makes one), so the overlay lost its hole mid-drag. Painted in
  // the key colour before it is cut out, a part stays out either way.
  // What the region takes back from the old one is painted at once, for the
  // same reason: until then it holds the key colour.
  GdiObject<HRGN> regained;
  if (keyed_) {
    PaintKeyOutside(region.get());
    regained.reset(RegainedBy(region.get()));
  }
  // The window owns the region once it has taken it.
  if (::SetWindowRgn(hwnd_, region.get(), FALSE)) region.release();
  if (regained) {
    ::InvalidateRgn(hwnd_, regained.get(), FALSE);
    ::UpdateWindow(hwnd_);
  }
}

HRGN FormWindow::RegainedBy(HRGN region) {
  GdiObject<HRGN> before(::CreateRectRgn(0, 0, 0, 0));
  GdiObject<HRGN> regained(::CreateRectRgn(0, 0, 0, 0));
  // No region yet: the whole window shows, nothing comes back.
  if (!before || !regained || ::GetWindowRgn(hwnd_, before.get()) == ERROR) return nullptr;
  const int kind = ::CombineRgn(regained.get(), region, before.get(), RGN_DIFF);
  return kind == ERROR || kind == NULLREGION ? nullptr : regained.release();
}

void FormWindow::PaintKeyOutside(HRGN region) {
  RECT r;
  if (!::GetClientRect(hwnd_, &r)) return;
  // A borderless window: its client and window coordinates are the same.
  GdiObject<HRGN> outside(::CreateRectRgn(r.left, r.top, r.right, r.bottom));
  if (!outside || ::CombineRgn(outside.get(), outside.get(), region, RGN_DIFF) == ERROR) return;
  WindowDC dc(hwnd_);
  GdiObject<HBRUSH> key(::CreateSolidBrush(colorKey_));
  if (dc && key) ::FillRgn(dc.get(), outside.get(), key.get());
}

void FormWindow::Raise() {
  const HWND band = stayOnTop_ ? HWND_TOPMOST : HWND_TOP;
  ::SetWindowPos(hwnd_, band, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void FormWindow::StartMove(const TPoint&) {
  // The system's move loop, as when a caption is dragged (HTCAPTION = 2); it
  // returns when the button is up.
  ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
  ReportBounds();
}

int FormWindow::BorderWidthFor(const TRect& place) { return SystemMetricForPlace(SM_CXBORDER, place, hwnd_); }
int FormWindow::BorderHeightFor(const TRect& place) { return SystemMetricForPlace(SM_CYBORDER, place, hwnd_); }

int FormWindow::PixelsPerInch() { return static_cast<int>(DpiForWindow(hwnd_)); }

void FormWindow::PreviewKey(WPARAM virtualKey) {
  form_.DispatchKeyDown(KeyOfVirtualKey(static_cast<uint16_t>(virtualKey)), KeyboardShift());
}

void FormWindow::ReportBounds() {
  RECT r;
  if (::GetWindowRect(hwnd_, &r)) form_.DispatchBoundsChanged({r.left, r.top, r.right, r.bottom});
}

void FormWindow::HoldPointer(bool hold) {
  if (hold)
    ::SetCapture(hwnd_);
  else if (::GetCapture() == hwnd_)
    ::ReleaseCapture();
}

void FormWindow::ButtonDown(TMouseButton button, WPARAM wParam, LPARAM lParam) {
  // The message's own pointer position: a fast pointer must not shift the
  // anchor of a drag.
  form_.DispatchMouseDown(button, ShiftOf(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), MessagePointerPos());
}

void FormWindow::ButtonUp(TMouseButton button, WPARAM wParam, LPARAM lParam) {
  // The form may hide, or run a whole modal loop, in here: nothing of this
  // object is used afterwards.
  form_.DispatchMouseUp(button, ShiftOf(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), MessagePointerPos());
}

void FormWindow::Paint() {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(hwnd_, &ps);
  if (!dc) return;
  const RECT& p = ps.rcPaint;
  const int w = p.right - p.left, h = p.bottom - p.top;
  if (w > 0 && h > 0) {
    // Drawn off screen first, then copied in one go: no flicker.
    MemoryDC buffer(dc);
    GdiObject<HBITMAP> pixels(buffer ? ::CreateCompatibleBitmap(dc, w, h) : nullptr);
    if (pixels) {
      Selection selected(buffer.get(), pixels.get());
      ::SetViewportOrgEx(buffer.get(), -p.left, -p.top, nullptr);
      PaintForm(form_, hwnd_, buffer.get(), p);
      ::SetViewportOrgEx(buffer.get(), 0, 0, nullptr);
      ::BitBlt(dc, p.left, p.top, w, h, buffer.get(), 0, 0, SRCCOPY);
    } else {
      PaintForm(form_, hwnd_, dc, p);
    }
  }
  ::EndPaint(hwnd_, &ps);
}

LRESULT CALLBACK FormWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (auto* self = reinterpret_cast<FormWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
    // No error may unwind through the system's frames: the layer's guard
    // takes what the backend itself raises (a paint that fails).
    LRESULT result = 0;
    GuardedDispatch([&] { result = self->Handle(msg, wParam, lParam); });
    return result;
  }
  return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT FormWindow::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers everything
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) == hwnd_ && LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(::LoadCursorW(nullptr, cross_ ? IDC_CROSS : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      form_.DispatchCloseRequest();  // the form decides; no DestroyWindow here
      return 0;
    case WM_LBUTTONDOWN:
      ButtonDown(TMouseButton::mbLeft, wParam, lParam);
      return 0;
    case WM_MBUTTONDOWN:
      ButtonDown(TMouseButton::mbMiddle, wParam, lParam);
      return 0;
    case WM_RBUTTONDOWN:
      ButtonDown(TMouseButton::mbRight, wParam, lParam);
      return 0;
    case WM_LBUTTONUP:
      ButtonUp(TMouseButton::mbLeft, wParam, lParam);
      return 0;
    case WM_MBUTTONUP:
      ButtonUp(TMouseButton::mbMiddle, wParam, lParam);
      return 0;
    case WM_RBUTTONUP:
      ButtonUp(TMouseButton::mbRight, wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      form_.DispatchMouseMove(ShiftOf(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), MessagePointerPos());
      return 0;
    case WM_CAPTURECHANGED:
      form_.DispatchPointerLost();
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (lParam) {
        TrackBarScrolled(reinterpret_cast<HWND>(lParam));
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED:
      // Moved by someone else (the system's move loop, a window manager).
      // NOTE: a window manager may place a window just shown elsewhere, and
      // Wine may report a place the window passed through while one takes
      // it on (its frame's corner, under openbox).
      if (!settingBounds_) {
        RECT r;
        if (::GetWindowRect(hwnd_, &r)) form_.DispatchMovedByOthers({r.left, r.top, r.right, r.bottom});
      }
      break;
    case kPostedMessage:
      if (!posted_.empty()) {
        // The step may destroy this window: nothing of it is used after.
        const std::function<void()> step = std::move(posted_.front());
        posted_.pop_front();
        step();
      }
      return 0;
    case WM_DPICHANGED:
      // The picture stays unscaled, pixel for pixel: keep the bounds, and let
      // the layer read the border metrics of the new DPI.
      ReportBounds();
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
}

}  // namespace win32

namespace win32 {

std::unique_ptr<backend::FormImpl> Win32Platform::CreateFormImpl(TForm& form, const backend::WindowTraits& traits) {
  return std::make_unique<win32::FormWindow>(form, traits);
}

}  // namespace win32
