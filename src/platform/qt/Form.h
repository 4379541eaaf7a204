// A form's native window: a top-level QWindow that Qt never paints (Look
// has the X server draw it), placed, shaped and grabbed in physical pixels.
// Input goes back to the TForm through its Dispatch* entry points.
//
// What the program asks of a window while it handles one event (show, hide,
// place, raise, look) is only recorded, and reaches the X server as one
// change once the handling is over (EventScope), before the program waits
// for the next event, and before anything that needs the server up to date
// (a nested loop, the error box, the interactive move, the grab). So the
// server never maps a window where it is about to leave, nor moves a mapped
// window, with all its pixels, once for Left and again for Top.
#pragma once
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <memory>

#include "Backend.h"
#include "Look.h"
#include "X11.h"

class QEventLoop;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class TForm;

namespace qtbackend {

class QtForm;

class FormWindow final : public QWindow {
 public:
  explicit FormWindow(QtForm& owner) : owner_(owner) {}
  QtForm& Owner() const { return owner_; }

 protected:
  bool event(QEvent* e) override;
  void exposeEvent(QExposeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  QtForm& owner_;
};

class QtForm final : public backend::FormImpl {
 public:
  explicit QtForm(TForm& form);
  ~QtForm() override;

  void SetVisible(bool visible) override;
  void SetBounds(const TRect& screenRect) override;
  void SetAlpha(uint8_t alpha) override;
  void SetRegion(const std::vector<TRect>* rects) override;
  void BringToFront() override;
  void SystemMove() override;
  int GetSystemMetrics(int index) override;
  int PixelsPerInch() override;
  void Invalidate() override;

  FormWindow& Window() { return *window_; }
  x11::XWindow Native() const;
  // Device pixels per device-independent pixel on the window's screen (the
  // screen it is going to, when a move is still pending).
  double Scale() const;

  // Sends every form's pending window state to the X server; returns once
  // the server has taken a window off the screen.
  static void FlushAll();

  // From the window.
  void Mouse(QMouseEvent& e);
  void KeyDown(uint16_t key);
  void Exposed();
  void Moved();
  void CloseRequested();

  // The form a window belongs to: its own, or the one a track bar lies in.
  static QtForm* Of(const QWindow* window);
  // The shown veil, which holds the keyboard and so gets every key.
  static QtForm* KeyboardOwner();
  static bool Exists(const QtForm* form);
  // Lets go of the keyboard (a message box needs it), or takes it again.
  void HoldKeyboard(bool hold);
  // The control with the focus: a track bar the user clicked, until it is
  // hidden. Keys go to it after the form has previewed them.
  QWidget* FocusedControl() const;
  void SetFocusedControl(QWidget* control);
  // A hidden control loses the focus to the form.
  void DropFocus(const QWidget* control);
  // Lets go of every pointer grab the program holds, implicit ones too.
  static void ReleaseAllPointerGrabs();
  // Destroys every native window (track bars first) ahead of Qt itself; the
  // forms stay, as shells, until the program destroys them.
  static void ReleaseAllNative();

 private:
  void ReleaseNative();
  void Hold(int buttonBit);
  void LetGo(int buttonBit);
  void GrabKeyboard();
  void ApplyLook();
  void Defer();
  // Returns true when it took the window off the screen.
  bool Flush();
  void Place();
  void FollowPointer(QMouseEvent& e, TPoint root);
  TPoint SettledOrigin(bool waitForWindowManager);

  TForm& form_;
  FormWindow* window_;
  std::unique_ptr<Look> look_;
  QTimer* keyboardRetry_ = nullptr;
  bool veil_ = false;  // covers the desktop and takes the keyboard
  bool holdsKeyboard_ = false;
  int held_ = 0;  // left and middle buttons being held with a pointer grab
  bool lookDirty_ = true;
  // What the program asked for and the server has not been told yet.
  bool pending_ = false;  // waiting in the flush queue
  bool wantVisible_ = false;
  bool showPending_ = false;  // a show to carry out (map, keyboard, activation)
  bool boundsPending_ = false;
  bool raisePending_ = false;
  bool placed_ = false;  // the window has been placed once
  TRect wanted_;
  // Where the window was last sent, and whether it has got there: a move
  // reported before that is one of our own on its way.
  TRect requested_;
  bool settled_ = false;
  // The interactive move.
  bool moving_ = false;
  bool movedByWindowManager_ = false;
  TPoint moveStartPointer_, moveStartOrigin_;
  QEventLoop* moveLoop_ = nullptr;
  QPointer<QWidget> focused_;
};

// The program handles one event while one lives; when it ends, the window
// state its handlers set goes to the X server.
class EventScope {
 public:
  EventScope() = default;
  ~EventScope() { QtForm::FlushAll(); }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;
};

}  // namespace qtbackend
