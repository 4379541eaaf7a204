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

  void SetVisible(bool visible) override;
  void SetBounds(const TRect& screenRect) override;
  void SetAlpha(uint8_t alpha) override;
  void SetRegion(const std::optional<TRegion>& region) override;
  void BringToFront() override;
  void StartMove() override;
  int BorderWidth() override;
  int BorderHeight() override;
  int PixelsPerInch() override;
  void Invalidate() override;

  HWND Handle() const { return hwnd_; }
  // A key (a virtual-key code) went down in this window or one of its children.
  void PreviewKey(WPARAM virtualKey);
  // Shows the windows that handlers showed, each at its bounds as last set;
  // runs before the program waits for the next message.
  static void ShowPending();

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
  void Show();
  void Place(const TRect& screenRect);
  // Just after a show, a move by someone else is undone, once.
  void WatchAfterShow();

  TForm& form_;
  HWND hwnd_ = nullptr;
  COLORREF colorKey_;
  bool settingBounds_ = false;
  // Bounds set while a show waits for its handler's end.
  std::optional<TRect> pendingBounds_;
  // Where the last show put the window, while others may still move it.
  std::optional<TRect> shownAt_;
  ULONGLONG shownTick_ = 0;
  // Long enough for a window manager to take a window on; a move the user
  // makes later stands.
  static constexpr ULONGLONG kSettleMs = 1000;
  // The place to ask for again, once the report of the move is handled.
  std::optional<TRect> putBack_;
  static constexpr UINT kPutBackMessage = WM_APP + 1;
  // The button whose press took the mouse capture, until it goes up.
  std::optional<TMouseButton> holding_;
};

}  // namespace win32
