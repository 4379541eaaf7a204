// A form's native window: a top-level QWindow that Qt never paints (Look
// has the X server draw it), placed, shaped and grabbed in physical pixels.
// Input goes back to the TForm through its Dispatch* entry points; the
// layer's commits reach the X server at once. Its parts: the commits and the
// look (Form.cpp), the QWindow (FormWindow), where it lies (Placement.cpp),
// the mouse and keys (Input.cpp), the interactive move (InteractiveMove)
// and a desktop overlay's extras (Overlay).
#pragma once
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <memory>

#include "Backend.h"
#include "wm/MapGuard.h"
#include "FormWindow.h"
#include "InteractiveMove.h"
#include "Look.h"
#include "Overlay.h"
#include "wm/SettleTracker.h"
#include "X11.h"

class QMouseEvent;
class TForm;
class TTrackBar;

namespace qtbackend {

// A track bar's slider (TrackBar.cpp).
QWidget* SliderOf(const TTrackBar& trackBar);

class QtForm final : public backend::FormImpl {
 public:
  QtForm(TForm& form, const backend::WindowTraits& traits);
  ~QtForm() override;

  void Commit(const backend::FormChange& change) override;
  void HoldPointer(bool hold) override;
  void DragBegins() override;
  void StartMove(const TPoint& pressedAt) override;
  int BorderWidthFor(const TRect& place) override;
  int BorderHeightFor(const TRect& place) override;
  int PixelsPerInch() override;
  void Post(std::function<void()> step) override;

  FormWindow& Window() { return *window_; }
  x11::XWindow Native() const;
  // Qt's device pixels per device-independent pixel for the window: what
  // Qt's own positions and sizes for it are to be multiplied by.
  double DevicePixelRatio() const;
  // Whether window is this form's own or a track bar's inside it.
  bool Owns(const QWindow* window) const;

  // From the window: input (Input.cpp), exposure and moves (Placement.cpp).
  void Mouse(QMouseEvent& e);
  void KeyDown(backend::Key key, TShiftState shift);
  void CloseRequested();
  void Exposed();
  void Moved();

  // Lets go of the keyboard (a message box needs it), or takes it again.
  void HoldKeyboard(bool hold);
  bool HoldsKeyboard() const { return overlay_ && overlay_->HoldsKeyboard(); }
  // Lets go of the pointer (the layer learns it lost the hold).
  void ReleasePointer();
  // The control with the focus, as the layer has it (TForm::FocusedControl).
  // Keys go to it after the form has previewed them.
  QWidget* FocusedControl() const;
  void ReleaseNative();

  // Over every live form (as the layer keeps them).
  // The form a window belongs to: its own, or the one a track bar lies in.
  static QtForm* Of(const QWindow* window);
  // The shown overlay, which holds the keyboard and so gets every key.
  static QtForm* KeyboardOwner();
  // Lets go of every pointer grab the program holds, implicit ones too.
  static void ReleaseAllPointerGrabs();
  // Destroys every native window (track bars first) ahead of Qt itself; the
  // forms stay, as shells, until the program destroys them.
  static void ReleaseAllNative();

 private:
  void ApplyLook();
  void SetAlpha(uint8_t alpha);
  // Mapped where it belongs, with its look, and given the keyboard.
  void Show();

  TForm& form_;
  FormWindow* window_;
  const bool taskbarButton_;
  const TColor colour_;  // an overlay's backdrop's, until its look is drawn
  std::unique_ptr<Look> look_;
  std::unique_ptr<OverlayExtras> overlay_;  // a desktop overlay's, only
  bool ownAlpha_ = false;  // its opacity is in its pixels, not the window's property
  InteractiveMove* move_ = nullptr;  // while one runs

  // Placement (Placement.cpp).
  void Place(const std::optional<TRect>& bounds, bool raise);
  SettleTracker settle_;
  MapGuard mapGuard_;  // when to tell the layer where a manager left the window
  bool placed_ = false;  // the window has been placed once
};

}  // namespace qtbackend
