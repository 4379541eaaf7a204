// A form's native window: a borderless popup whose client area is the whole
// window, in physical pixels.
#pragma once
#include <optional>
#include <vector>

#include "Win32.h"

namespace win32 {

class FormWindow : public backend::FormImpl {
 public:
  explicit FormWindow(TForm& form);
  ~FormWindow() override;
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  void Commit(const backend::FormChange& change) override;
  void HoldPointer(bool hold) override;
  void StartMove(const TPoint& pressedAt) override;
  int BorderWidthFor(const TRect& place) override;
  int BorderHeightFor(const TRect& place) override;
  int PixelsPerInch() override;

  HWND Handle() const { return hwnd_; }
  // A key (a virtual-key code) went down in this window or one of its children.
  void PreviewKey(WPARAM virtualKey);
  // The window procedure of the forms' class.
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint();
  // Fills what lies outside `region` with the colour key.
  void PaintKeyOutside(HRGN region);
  // What `region` holds that the window's present region does not; none
  // when that is nothing.
  HRGN RegainedBy(HRGN region);
  void ButtonDown(TMouseButton button, WPARAM wParam, LPARAM lParam);
  void ButtonUp(TMouseButton button, WPARAM wParam, LPARAM lParam);
  void ReportBounds();
  void SetAlpha(uint8_t alpha);
  void SetRegion(const backend::WindowRegion& region);
  void Show(const std::optional<TRect>& bounds);
  void Place(const TRect& screenRect);
  void Raise();
  // Just after a show, a move by someone else goes to the layer, which may
  // have it undone.
  void WatchAfterShow();

  TForm& form_;
  HWND hwnd_ = nullptr;
  COLORREF colorKey_;
  bool settingBounds_ = false;
  // The last show's moment, while others may still move the window.
  bool watching_ = false;
  ULONGLONG shownTick_ = 0;
  // Long enough for a window manager to take a window on; a move the user
  // makes later stands.
  static constexpr ULONGLONG kSettleMs = 1000;
  // The place to ask for again, once the report of the move is handled.
  std::optional<TRect> putBack_;
  static constexpr UINT kPutBackMessage = WM_APP + 1;
};

}  // namespace win32
