#pragma once
// A form's window: one surface on each output its bounds touch, each
// showing its share of the form in that output's physical pixels. Bounds
// are physical desktop pixels (Placement.h); what is drawn is the layer's
// look of the form, and its track bars.
#include "Backend.h"
#include "FormSurface.h"
#include "Types.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QRegion;
class TForm;
struct wl_surface;

namespace qg::wayland {

class DrawnTrackBar;

class LayerForm final : public backend::FormImpl {
 public:
  LayerForm(TForm& form, const backend::WindowTraits& traits);
  ~LayerForm() override;

  void Commit(const backend::FormChange& change) override;
  void HoldPointer(bool hold) override;
  void OverlayShown() override { grabAhead_ = true; }
  void StartMove(const TPoint& pressedAt) override;
  int BorderWidthFor(const TRect& place) override;
  int BorderHeightFor(const TRect& place) override;
  int PixelsPerInch() override;
  void Post(std::function<void()> step) override;

  // The forms that exist, oldest first (the layer's list); the one a
  // surface belongs to.
  static std::vector<LayerForm*> All();
  static LayerForm* Of(wl_surface* surface);

  bool Owns(wl_surface* surface) const;
  // The true scale of the output that one of its surfaces is on (1 for a
  // surface not its own).
  double ScaleOn(wl_surface* surface) const;
  // A desktop overlay: covers every output and takes the keyboard.
  bool IsOverlay() const { return overlay_; }
  TCursor Cursor() const { return cursor_; }
  // A shown overlay, whose drag ends in a grab: worth the grab's
  // preparation once it is on the screen.
  bool GrabAhead() const { return grabAhead_ && visible_; }
  // Shown, and every surface of it drawn.
  bool OnScreen() const { return visible_ && !dirty_ && !surfaces_.empty(); }
  // Each surface's buffer for its next frame, made now (a drag's first
  // frame then costs no more than the next).
  void ReserveBuffers();
  // The pointer came onto one of its surfaces, or left it.
  void PointerOver(wl_surface* surface, bool over);
  // A surface-local logical point of one of its surfaces, on the desktop.
  std::optional<TPoint> DesktopPoint(wl_surface* surface, double x, double y) const;

  void AddTrackBar(DrawnTrackBar* trackBar);
  void RemoveTrackBar(DrawnTrackBar* trackBar);
  void Invalidate() { DamageAll(); }
  // True if it drew.
  bool DrawIfDirty();
  // The connection is closing: its surfaces go now, none come after.
  void DropSurfaces();

  // Input, in desktop pixels.
  void Press(TPoint at, TMouseButton button, TShiftState shift);
  void Motion(TPoint at, TShiftState shift);
  void Release(TPoint at, TMouseButton button, TShiftState shift);
  void KeyDown(backend::Key key, TShiftState shift);

 private:
  void Rebuild();
  void EndMove();
  // Some of its surfaces were taken away with their output.
  void OutputLost();
  void Draw(FormSurface& surface);
  // The form's look changed there (form pixels), or everywhere: repainted
  // there, and only there, before the program next waits.
  void Damage(const QRegion& form);
  void DamageAll();
  // Where the form shows (its region, else all of it), form pixels.
  QRegion Shown(const backend::WindowRegion& region) const;
  TPoint ToForm(TPoint desktop) const { return {desktop.X - bounds_.Left, desktop.Y - bounds_.Top}; }
  // The true scale of the output that holds where.
  double ScaleAt(const TRect& where) const;
  // The form's surface (or the move's catcher) that is `surface`; none if
  // it is not ours.
  const FormSurface* SurfaceOf(wl_surface* surface) const;

  TForm& form_;
  const bool overlay_;
  const bool keyboardAlways_;
  const TCursor cursor_;
  bool visible_ = false;
  bool grabAhead_ = false;
  TRect bounds_;
  uint8_t alpha_ = 255;
  backend::WindowRegion region_;
  std::vector<std::unique_ptr<FormSurface>> surfaces_;  // one per output the bounds touch
  // During a move, the surface the pointer went down on once the form has
  // left its output: kept, showing nothing, so that the pointer stays ours.
  std::unique_ptr<FormSurface> catcher_;
  std::vector<DrawnTrackBar*> trackBars_;
  bool dirty_ = false;
  bool dropped_ = false;
  bool lost_ = false;  // a surface was closed: handled before the next draw
  // The interactive move: where the pointer and the form were when it began.
  struct Move {
    TPoint pointer;
    TRect bounds;
    std::vector<std::pair<wl_surface*, OutputPart>> parts;  // its surfaces' places
    wl_surface* held = nullptr;                             // the one the pointer went down on
  };
  std::optional<Move> move_;
  QObject posted_;  // what is posted runs through Qt's loop, and goes with the form
};

}  // namespace qg::wayland
