// The track bar: a comctl32 TRACKBAR_CLASS child of its form's window, which
// mirrors the portable control's state and reports the user's moves.
#include "Win32.h"
#include "FormWindow.h"

#include <commctrl.h>

namespace win32 {
namespace {

constexpr wchar_t kTrackBarProp[] = L"Quillglass.TrackBar";

class TrackBarWindow : public backend::TrackBarImpl {
 public:
  TrackBarWindow(TTrackBar& trackBar, FormWindow& parent) : trackBar_(trackBar), parent_(parent) { Create(); }
  ~TrackBarWindow() override { Destroy(); }
  TrackBarWindow(const TrackBarWindow&) = delete;
  TrackBarWindow& operator=(const TrackBarWindow&) = delete;

  void Sync() override {
    // The orientation is a style fixed at creation.
    if (trackBar_.Orientation() != orientation_) {
      Destroy();
      Create();
    }
    if (!hwnd_) return;
    // Setting the position sends no notification; the flag guards against
    // any that a control version might send all the same.
    syncing_ = true;
    ::SendMessageW(hwnd_, TBM_SETRANGEMIN, FALSE, trackBar_.Min());
    ::SendMessageW(hwnd_, TBM_SETRANGEMAX, FALSE, trackBar_.Max());
    ::SendMessageW(hwnd_, TBM_SETPOS, TRUE, trackBar_.Position());
    ::SendMessageW(hwnd_, TBM_SETLINESIZE, 0, trackBar_.LineSize);
    ::SendMessageW(hwnd_, TBM_SETPAGESIZE, 0, trackBar_.PageSize);
    const TPoint o = trackBar_.OriginInForm();
    ::SetWindowPos(hwnd_, nullptr, o.X, o.Y, trackBar_.Width(), trackBar_.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    ::ShowWindow(hwnd_, trackBar_.Visible() ? SW_SHOWNA : SW_HIDE);
    syncing_ = false;
  }

  void Scrolled() {
    if (syncing_) return;
    trackBar_.DispatchPositionChange(static_cast<int32_t>(::SendMessageW(hwnd_, TBM_GETPOS, 0, 0)));
  }

 private:
  void Create() {
    orientation_ = trackBar_.Orientation();
    const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | TBS_NOTICKS | (trackBar_.TabStop ? WS_TABSTOP : 0) |
                        (orientation_ == TTrackBarOrientation::trVertical ? TBS_VERT : TBS_HORZ);
    const TPoint o = trackBar_.OriginInForm();
    hwnd_ = ::CreateWindowExW(0, TRACKBAR_CLASSW, L"", style, o.X, o.Y, trackBar_.Width(), trackBar_.Height(),
                              parent_.Handle(), nullptr, Instance(), nullptr);
    if (hwnd_) ::SetPropW(hwnd_, kTrackBarProp, this);
  }

  void Destroy() {
    if (!hwnd_) return;
    ::RemovePropW(hwnd_, kTrackBarProp);
    ::DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }

  TTrackBar& trackBar_;
  FormWindow& parent_;
  HWND hwnd_ = nullptr;
  TTrackBarOrientation orientation_ = TTrackBarOrientation::trHorizontal;
  bool syncing_ = false;
};

}  // namespace

void TrackBarScrolled(HWND trackBar) {
  if (auto* t = static_cast<TrackBarWindow*>(::GetPropW(trackBar, kTrackBarProp))) t->Scrolled();
}

}  // namespace win32

namespace win32 {

std::unique_ptr<backend::TrackBarImpl> Win32Platform::CreateTrackBarImpl(TTrackBar& trackBar, backend::FormImpl& parent) {
  auto window = std::make_unique<win32::TrackBarWindow>(trackBar, static_cast<win32::FormWindow&>(parent));
  return window;
}

}  // namespace win32
