// A form's native window: a borderless popup whose client area is the whole
// window, in physical pixels.
#pragma once
#include <optional>

#include "Win32.h"

namespace win32 {

class FormWindow : public backend::FormImpl {
 public:
  explicit FormWindow(TForm& form);
  ~FormWindow() override;
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;

  void SetVisible(bool visible) override;
  void SetBounds(const TRect& screenRect) override;
  void SetAlpha(uint8_t alpha) override;
  void SetRegion(const std::vector<TRect>* rects) override;
  void BringToFront() override;
  void SystemMove() override;
  int GetSystemMetrics(int index) override;
  int PixelsPerInch() override;
  void Invalidate() override;

  HWND Handle() const { return hwnd_; }
  // A key went down in this window or one of its children.
  void PreviewKey(uint16_t key);

  // The window procedure of the forms' class.
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  void Paint();
  void ButtonDown(TMouseButton button, LPARAM lParam);
  void ButtonUp(TMouseButton button, LPARAM lParam);
  void ReportBounds();

  TForm& form_;
  HWND hwnd_ = nullptr;
  COLORREF colorKey_;
  bool settingBounds_ = false;
  // The button whose press took the mouse capture, until it goes up.
  std::optional<TMouseButton> holding_;
};

}  // namespace win32
