// A form's native window: a borderless popup whose client area is the whole
// window, in physical pixels.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "Win32.h"

namespace win32 {

class FormWindow : public backend::FormImpl {
 public:
  FormWindow(TForm& form, const backend::WindowTraits& traits);
  ~FormWindow() override;
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  void Commit(const backend::FormChange& change) override;
  void HoldPointer(bool hold) override;
  void StartMove(const TPoint& pressedAt) override;
  int BorderWidthFor(const TRect& place) override;
  int BorderHeightFor(const TRect& place) override;
  int PixelsPerInch() override;
  void Post(std::function<void()> step) override;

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

  TForm& form_;
  HWND hwnd_ = nullptr;
  const bool keyed_;  // shows what lies below wherever it holds colorKey_
  const COLORREF colorKey_;
  const bool stayOnTop_;
  const bool cross_;  // the cross cursor
  bool settingBounds_ = false;
  // What the layer posted, one message each.
  std::deque<std::function<void()>> posted_;
  static constexpr UINT kPostedMessage = WM_APP + 1;
};

}  // namespace win32
