// Forms, the application object and the screen.
#pragma once
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend.h"
#include "Changes.h"
#include "Controls.h"
#include "Types.h"

enum class TFormStyle { fsNormal, fsStayOnTop };
// The monitor a form is put on when shown; dmDesktop: none, it spans the
// desktop.
enum class TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };

// A borderless top-level window: its client area is the whole window, and its
// bounds are in screen pixels.
class TForm : public TControl, public TPendingChange {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  // Runs the design-time scaling and OnCreate, as the end of construction
  // does; a form's layout constructor calls it last. An error in OnCreate goes
  // to the error box and construction goes on.
  void AfterConstruction();

  // Traits read when the window is made.
  std::string Caption;
  TFormStyle FormStyle = TFormStyle::fsNormal;
  TDefaultMonitor DefaultMonitor = TDefaultMonitor::dmActiveForm;
  bool AlphaBlend = false;
  bool TransparentColor = false;
  TColor TransparentColorValue = TColor::clHighlightText;
  TColor Color = TColor::clBtnFace;
  TCursor Cursor = TCursor::crDefault;
  bool KeyPreview = false;
  bool Scaled = true;
  bool ShowInTaskbar = false;  // set for the main form by MainFormOnTaskBar
  bool UseMainIcon = false;
  // What the window is for, in the backends' terms: a form that spans the
  // desktop is a desktop overlay.
  backend::WindowKind Kind() const;
  // What the backend is told of the window as it is made.
  backend::WindowTraits Traits() const;

  void SetVisible(bool Value) override;
  void SetLeft(int32_t Value) { SetBounds(Value, Top(), Width(), Height()); }
  void SetTop(int32_t Value) { SetBounds(Left(), Value, Width(), Height()); }
  int32_t ClientHeight() const { return Height(); }
  // Keeps the top-left corner; the alignment of the children follows at once.
  void SetClientWidth(int32_t Value) { SetWidth(Value); }
  void SetClientHeight(int32_t Value) { SetHeight(Value); }

  uint8_t AlphaBlendValue() const { return FAlphaBlendValue; }
  void SetAlphaBlendValue(uint8_t Value);

  void BringToFront();
  TModalResult ShowModal();
  void Close();
  // Only WM_SYSCOMMAND with the move command is known: the interactive move.
  intptr_t Perform(uint32_t Msg, uintptr_t WParam, intptr_t LParam);
  // A system metric for the DPI of this form's window: only the border's
  // width and height are known.
  int GetSystemMetrics(int Index);
  // The window region, in window coordinates; nullopt: the whole window.
  const std::optional<TRegion>& WindowRegion() const { return FRegion; }
  void SetWindowRegion(std::optional<TRegion> Region, bool Redraw);

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TCloseEvent OnClose;
  TKeyEvent OnKeyDown;

  // Entry points for the backend's input. Errors that escape a handler go to
  // the application's error box, and the caller goes on. X and Y are in the
  // window, At on the screen: where the pointer was when it happened.
  void DispatchKeyDown(backend::Key Key, TShiftState Shift);
  void DispatchMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y, TPoint At);
  void DispatchMouseMove(TShiftState Shift, int32_t X, int32_t Y, TPoint At);
  void DispatchMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y, TPoint At);
  void DispatchCloseRequest();
  // The window system moved or resized the window (the interactive move, a
  // window manager) or changed its DPI: the window's bounds as they now are.
  void DispatchBoundsChanged(const TRect& ScreenRect);
  // The window lies where the program last showed or placed it, and no
  // window manager is to move it now: nothing is to be put back.
  void DispatchPlaced();
  // The window has come on the screen (its first showing since the program
  // showed or placed it): a window manager takes a window on as it maps,
  // however late that is on a loaded machine, so the watch runs from now.
  void DispatchShown();
  // Someone else (a window manager) moved or resized the window to Now.
  // Soon after the program showed or placed it, the window goes back (a
  // commit, carried out once the report is over); once per show or
  // placing, never again until the next one, so a manager that insists
  // wins and nothing loops. Otherwise, or once the user has moved it
  // himself, Now stands, as with DispatchBoundsChanged.
  void DispatchMovedByOthers(const TRect& Now);
  // The pointer hold ended without the program's asking (another window or
  // the system took it).
  void DispatchPointerLost();

  // The answers for the controls that lie in the form.
  TPoint BorderMetrics() const override { return FBorderMetrics; }
  backend::FormImpl* NativeWindow() override { return FImpl.get(); }
  void RunHandler(const std::function<void()>& Handler) override;
  void TakeFocus(TTrackBar* Control) override { FFocused = Control; }
  void DropFocus(TTrackBar* Control) override;
  void Forget(TControl* Control) override;
  // The control that a key goes to after the form's preview: the track bar
  // last pressed, while it shows; else, where track bars are drawn (they
  // have no focus of their own), the first one shown. A native one gets
  // the key from the system; a backend that hands keys on asks here.
  TTrackBar* FocusedControl() const;

  backend::FormImpl& Impl();
  // Hands what the handlers changed to the window.
  void CommitChange() override;
  // A commit that failed goes to the error box, as a handler's error does.
  void CommitFailed(std::exception_ptr Error) override;

 protected:
  void BoundsChanged() override;
  void Changed() override;

 private:
  std::unique_ptr<backend::FormImpl> FImpl;
  uint8_t FAlphaBlendValue = 255;
  TModalResult FModalResult = mrNone;
  bool FModal = false;
  std::optional<TRegion> FRegion;
  TControl* FMouseControl = nullptr;  // the control a press went to, until the release
  TTrackBar* FFocused = nullptr;
  // A drawn track bar under a point of the form, which takes the pointer.
  TTrackBar* DrawnTrackBarAt(int32_t X, int32_t Y);
  TPoint FBorderMetrics{1, 1};
  void UpdateBorderMetrics();
  // Where the border metrics are measured.
  TRect MetricsPlace() const;

  // What handlers changed and the window has not been given yet.
  backend::FormChange FPending;
  void Queue();
  // What the window was last given; nullopt: not known.
  std::optional<TRect> FCommittedBounds;
  bool FCommittedVisible = false;
  std::optional<uint8_t> FCommittedAlpha;
  std::optional<backend::WindowRegion> FCommittedRegion;
  // Where a move by someone else is undone to, while the last show or
  // placing is watched (since FWatchedSince, in the backend's milliseconds).
  std::optional<TRect> FPutBackTo;
  uint64_t FWatchedSince = 0;
  // A put-back decided on and not yet committed.
  std::optional<TRect> FPutBackDue;
  void EndWatch();
  void PutBackDue();
  int FHeldButtons = 0;  // the left and middle buttons down with the pointer held
  template <class F>
  void Handle(F&& f);
};

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  void Initialize();
  bool MainFormOnTaskBar = false;
  bool ShowMainForm = true;
  std::string Title = "Quillglass";

  // Constructs a form owned by the application into Reference; the first form
  // so made becomes MainForm.
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = nullptr;
    Reference = new T(this);
    if (!FMainForm) FMainForm = Reference;
  }
  TForm* MainForm() const { return FMainForm; }
  // Shows the main form, unless the end is already requested, and dispatches
  // messages until the quit message.
  void Run();
  // Posts the quit message and returns at once.
  void Terminate();
  bool Terminated() const { return FTerminated; }
  bool TerminateRequested() const { return FTerminateRequested; }
  void HandleException(const std::exception* E);
  // Waits for and dispatches messages; false once quit was retrieved.
  bool HandleMessage();
 private:
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FTerminateRequested = false;
  bool FInitialized = false;
};

extern TApplication* Application;

// Runs f, an event handler; an error that escapes it goes to the
// application's error box, and the dispatch goes on.
template <class F>
void GuardedDispatch(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Application->HandleException(&e);
  } catch (...) {
    Application->HandleException(nullptr);
  }
}

// Where the pointer was when the input being handled happened, in screen
// pixels; outside a mouse event's handling, where it is now.
TPoint InputPointerPos();

// Whether another copy of the program has its desktop overlay up (on this
// display, in this session).
bool OverlayUpElsewhere();

class TScreen {
 public:
  int32_t DesktopLeft() const { return backend::Active().VirtualDesktop().Left; }
  int32_t DesktopTop() const { return backend::Active().VirtualDesktop().Top; }
  int32_t DesktopWidth() const { return backend::Active().VirtualDesktop().Width(); }
  int32_t DesktopHeight() const { return backend::Active().VirtualDesktop().Height(); }
};

extern TScreen* Screen;
