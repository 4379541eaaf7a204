// Components and controls: ownership, alignment, the track bar, the panel and
// the image. All state the program reads back lives here.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "Graphics.h"
#include "Types.h"

class TTrackBar;

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// Owns the components created with it as owner and destroys them with itself.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  TComponent* Owner() const { return FOwner; }

 protected:
  void DestroyComponents();

 private:
  void RemoveComponent(TComponent* c);
  TComponent* FOwner;
  std::vector<TComponent*> FComponents;
};

class TControl : public TComponent {
 public:
  // Parent is the container the control lies in (a form or a panel).
  TControl(TComponent* AOwner, TControl* AParent);
  ~TControl() override;

  TControl* Parent() const { return FParent; }
  const std::vector<TControl*>& Controls() const { return FControls; }

  // What a control needs from the window it lies in. Each asks its parent;
  // the root of a tree that has a window (a form) answers, and a tree that
  // lies in no window gets these answers.
  // The native window; nullptr until there is one.
  virtual backend::FormImpl* NativeWindow();
  // The window's border metrics, as last read from its window (1 before it has one).
  virtual TPoint BorderMetrics() const;
  // Runs a handler of a control: a window guards it and shows what it
  // changed afterwards.
  virtual void RunHandler(const std::function<void()>& Handler);
  // A control takes the keys after the form's preview, or gives them up
  // (if it has them): the form keeps which.
  virtual void TakeFocus(TTrackBar* Control);
  virtual void DropFocus(TTrackBar* Control);
  // A control is going: the form no longer holds on to it.
  virtual void Forget(TControl* Control);

  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);

  // Bounds relative to the parent's client area (a form: the screen).
  int32_t Left() const { return FBounds.Left; }
  int32_t Top() const { return FBounds.Top; }
  int32_t Width() const { return FBounds.Width(); }
  int32_t Height() const { return FBounds.Height(); }
  const TRect& BoundsRect() const { return FBounds; }
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  void SetHeight(int32_t Value) { SetBounds(Left(), Top(), Width(), Value); }
  void SetWidth(int32_t Value) { SetBounds(Left(), Top(), Value, Height()); }

  // The part of the control that aligned children share, in its own coordinates.
  virtual TRect ClientRect() const { return {0, 0, Width(), Height()}; }
  // This control's top-left corner in its form's client coordinates.
  TPoint OriginInForm() const;
  // The deepest visible control under a point of this control's client area.
  TControl* ControlAt(int32_t X, int32_t Y);
  // Native children (the track bar) take their own input.
  virtual bool IsNative() const { return false; }

  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // Lays the visible children out by their Align, as docking does.
  void Realign();
  // The same, all the way down, for when every container's inner edge moved.
  void RealignTree();

 protected:
  virtual void BoundsChanged();
  // Something the control shows changed: the window it lies in redraws.
  virtual void Changed();
  // Design sizes are at 96 dots per inch.
  virtual void ScaleBy(int numerator, int denominator);
  // The host's native window now exists: native controls make theirs.
  virtual void AttachNative(backend::FormImpl& Window);
  TRect FBounds;
  bool FVisible = true;

 private:
  TControl* FParent;
  std::vector<TControl*> FControls;
  TAlign FAlign = TAlign::alNone;
  bool FAligning = false;
};

class TTrackBar : public TControl {
 public:
  TTrackBar(TComponent* AOwner, TControl* AParent);
  ~TTrackBar() override;

  int32_t Min() const { return FMin; }
  int32_t Max() const { return FMax; }
  int32_t Position() const { return FPosition; }
  void SetMin(int32_t Value);
  void SetMax(int32_t Value);
  // Confined to Min..Max; OnChange only when the stored value changes.
  void SetPosition(int32_t Value);
  TTrackBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTrackBarOrientation Value);
  // Whether the Tab key stops at it (the native control's tab-stop style).
  bool TabStop = false;
  // The steps of an arrow key, and of Page Up, Page Down or a click beside
  // the thumb.
  int32_t LineSize = 1;
  int32_t PageSize = 2;

  TNotifyEvent OnChange;

  // A native control takes its own input; a drawn one gets it from its form.
  bool IsNative() const override { return !Drawn(); }
  bool Drawn() const { return FImpl && FImpl->Drawn(); }
  void SetVisible(bool Value) override;
  // The user moved the thumb.
  void DispatchPositionChange(int32_t Value);
  // The user pressed the native control: the keys are its own from now on,
  // while it shows (TForm::FocusedControl).
  void DispatchFocus();
  backend::TrackBarImpl* NativeControl() const { return FImpl.get(); }

  // A drawn track bar's thumb, and what the pointer and keys do to it.
  // Its length along the groove, in pixels.
  int32_t ThumbLength() const;
  // The thumb's centre to a point of the control (its own pixels).
  void SlideTo(TPoint Point);
  // An arrow key, Page Up or Page Down steps it: true when the key was its own.
  bool StepByKey(backend::Key Key);

 protected:
  void BoundsChanged() override;
  void AttachNative(backend::FormImpl& Window) override;

 private:
  void Sync();
  int32_t FMin = 0;
  int32_t FMax = 10;
  int32_t FPosition = 0;
  TTrackBarOrientation FOrientation = TTrackBarOrientation::trHorizontal;
  std::unique_ptr<backend::TrackBarImpl> FImpl;
};

// A container with a raised bevel as wide as the window's border metric, and a
// centred caption that shows where no child covers it.
class TPanel : public TControl {
 public:
  TPanel(TComponent* AOwner, TControl* AParent);
  std::string Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TRect ClientRect() const override;
  // Width of the bevel, horizontally and vertically.
  TPoint BevelSize() const;

 private:
  std::string FCaption;
};

class TImage : public TControl {
 public:
  TImage(TComponent* AOwner, TControl* AParent);
  // Drawn at the control's top-left corner at its own size.
  TPicture& Picture() { return FPicture; }
  const TPicture& Picture() const { return FPicture; }

 private:
  TPicture FPicture;
};
