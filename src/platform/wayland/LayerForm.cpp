#include "LayerForm.h"

#include "Bitmap.h"
#include "Input.h"
#include "Session.h"
#include "ShmImage.h"
#include "TrackBar.h"

#include "FormLook.h"
#include "Forms.h"
#include "LookPaint.h"
#include "Monitors.h"

#include <wayland-client.h>

#include <QCoreApplication>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

namespace qg::wayland {

namespace {

QRect ToQt(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

const QImage* PixelsOf(const backend::BitmapImpl& bitmap) {
  const auto* pixels = dynamic_cast<const WaylandBitmap*>(&bitmap);
  return pixels ? &pixels->Image() : nullptr;
}

}  // namespace

std::vector<LayerForm*> LayerForm::All() {
  std::vector<LayerForm*> all;
  // Every window the layer holds is this backend's.
  for (backend::FormImpl* w : backend::LiveWindows()) all.push_back(static_cast<LayerForm*>(w));
  return all;
}

LayerForm* LayerForm::Of(wl_surface* surface) {
  if (!surface) return nullptr;
  for (LayerForm* f : All())
    if (f->Owns(surface)) return f;
  return nullptr;
}

LayerForm::LayerForm(TForm& form, const backend::WindowTraits& traits)
    : form_(form), overlay_(traits.Kind == backend::WindowKind::DesktopOverlay),
      keyboardAlways_(traits.TakesKeyboard), cursor_(traits.Cursor) {}

LayerForm::~LayerForm() {
  if (dropped_ || !session()) {
    // The connection is gone: the surfaces' memory only.
    for (auto& s : surfaces_) s.release();
    catcher_.release();
    return;
  }
  surfaces_.clear();
  catcher_.reset();
  Flush();
}

void LayerForm::DropSurfaces() {
  dropped_ = true;
  surfaces_.clear();
  catcher_.reset();
}

const FormSurface* LayerForm::SurfaceOf(wl_surface* surface) const {
  if (catcher_ && catcher_->Surface() == surface) return catcher_.get();
  for (const auto& s : surfaces_)
    if (s->Surface() == surface) return s.get();
  return nullptr;
}

bool LayerForm::Owns(wl_surface* surface) const { return SurfaceOf(surface) != nullptr; }

void LayerForm::PointerOver(wl_surface* surface, bool over) {
  for (auto& s : surfaces_)
    if (s->Surface() == surface) s->PointerOver(over);
}

double LayerForm::ScaleOn(wl_surface* surface) const {
  const FormSurface* found = SurfaceOf(surface);
  return found ? std::max(found->Part().scale.x, found->Part().scale.y) : 1.0;
}

namespace {
// A point of the logical layout on the physical desktop: through the output
// that holds it (Placement.h), else the given one.
TPoint PhysicalOf(double lx, double ly, std::size_t fallback) {
  const std::vector<OutputGeometry> outputs = session()->outputs->geometries();
  const std::vector<PixelRect> rects = physicalRects(outputs);
  std::size_t at = fallback;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputGeometry& g = outputs[i];
    if (lx >= g.logicalX && lx < g.logicalX + g.logicalWidth && ly >= g.logicalY && ly < g.logicalY + g.logicalHeight)
      at = i;
  }
  if (at >= outputs.size()) return {};
  const OutputGeometry& g = outputs[at];
  const Scale scale = trueScale(g);
  return {rects[at].x + static_cast<int32_t>(std::floor((lx - g.logicalX) * scale.x)),
          rects[at].y + static_cast<int32_t>(std::floor((ly - g.logicalY) * scale.y))};
}
}  // namespace

std::optional<TPoint> LayerForm::DesktopPoint(wl_surface* surface, double x, double y) const {
  if (!session()) return std::nullopt;
  const FormSurface* found = SurfaceOf(surface);
  if (!found) return std::nullopt;
  // NOTE: while a button is held, sway gives the pointer relative to where
  // the surface was at the press, however it moved since, and wherever the
  // pointer goes: during a move the surfaces' places at its start count.
  // KWin gives it relative to where it had the surface when it sent it.
  const OutputPart* p = session()->heldPointerFollowsSurface ? &found->SeenPart() : &found->Part();
  if (move_ && !session()->heldPointerFollowsSurface)
    for (const auto& [pressed, part] : move_->parts)
      if (pressed == surface) p = &part;
  const std::vector<OutputGeometry> outputs = session()->outputs->geometries();
  if (p->output >= outputs.size()) return std::nullopt;
  const OutputGeometry& g = outputs[p->output];
  return PhysicalOf(g.logicalX + p->marginLeft + x, g.logicalY + p->marginTop + y, p->output);
}

double LayerForm::ScaleAt(const TRect& where) const {
  Session* s = session();
  if (!s) return 1;
  const std::vector<OutputGeometry> geometries = s->outputs->geometries();
  std::vector<TRect> monitors;
  for (const PixelRect& r : physicalRects(geometries)) monitors.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
  const int i = MonitorOf(monitors, where);
  return i < 0 ? 1.0 : trueScale(geometries[size_t(i)]).x;
}

void LayerForm::Commit(const backend::FormChange& change) {
  if (change.Hide) visible_ = false;
  if (change.Alpha) {
    alpha_ = *change.Alpha;
    DamageAll();
  }
  if (change.Region) {
    // Only where it shows or hides: the veil's drag moves the edges of its
    // hole, a thin band of a screen-sized form.
    const QRegion changed = Shown(region_) ^ Shown(*change.Region);
    region_ = *change.Region;
    Damage(changed);
  }
  // A layer surface made later lies above the others: a raise needs nothing.
  // A move keeps what the buffers show (each knows the form's point it
  // starts at); a new size may change any of it.
  if (change.Bounds && (change.Bounds->Width() != bounds_.Width() || change.Bounds->Height() != bounds_.Height()))
    DamageAll();
  if (change.Bounds) bounds_ = *change.Bounds;
  if (change.Show) visible_ = true;
  // Hidden, placed and shown in one rebuild of its surfaces.
  if (change.Hide || change.Bounds || change.Show) Rebuild();
  if (change.Look) DamageAll();
}

void LayerForm::ReserveBuffers() {
  for (auto& s : surfaces_)
    if (s->Ready()) s->ReserveBuffer();
}

void LayerForm::Damage(const QRegion& form) {
  if (form.isEmpty()) return;
  for (auto& s : surfaces_) s->Damage(form);
  dirty_ = true;
}

void LayerForm::DamageAll() {
  for (auto& s : surfaces_) s->DamageAll();
  dirty_ = true;
}

QRegion LayerForm::Shown(const backend::WindowRegion& region) const {
  const QRect client(0, 0, bounds_.Width(), bounds_.Height());
  if (!region) return client;
  QRegion shown;
  for (const TRect& r : region->Rects) shown += ToQt(r);
  return shown & client;
}

void LayerForm::Rebuild() {
  Session* s = session();
  if (!s || dropped_) return;
  if (!visible_ || bounds_.IsEmpty()) {
    // Off the screen at once: a read of the screen that follows on this
    // connection comes after it.
    s->input->HideCursorOver(*this);
    surfaces_.clear();
    catcher_.reset();
    Flush();
    return;
  }
  const std::vector<const Output*> outputs = s->outputs->outputs();
  std::vector<OutputGeometry> geometries;
  for (const Output* o : outputs) geometries.push_back(o->geometry);
  const std::vector<OutputPart> parts =
      placeRect(geometries, PixelRect{bounds_.Left, bounds_.Top, bounds_.Width(), bounds_.Height()}, s->edges);
  auto whole = [&](const OutputPart& p) {
    return p.local == PixelRect{0, 0, geometries[p.output].modeWidth, geometries[p.output].modeHeight};
  };
  // A part goes to the surface already on its output where there is one:
  // moved, not made again, so a move across outputs keeps the surface the
  // pointer's button went down on (sway lets the pointer go when it goes).
  std::vector<std::unique_ptr<FormSurface>> old = std::move(surfaces_);
  if (catcher_) old.push_back(std::move(catcher_));
  surfaces_.clear();
  for (const OutputPart& p : parts) {
    wl_output* output = outputs[p.output]->handle;
    const auto kept = std::find_if(old.begin(), old.end(), [&](const auto& f) {
      return f && !f->Closed() && f->Output() == output && f->WholeOutput() == whole(p);
    });
    if (kept != old.end()) {
      (*kept)->Place(p);
      surfaces_.push_back(std::move(*kept));
      old.erase(kept);
      continue;
    }
    SurfaceTraits traits{whole(p), keyboardAlways_};
    surfaces_.push_back(MakeLayerSurface(
        *s, output, p, traits, [this] { dirty_ = true; }, [this] { lost_ = dirty_ = true; }));
  }
  if (move_)
    for (auto& f : old)
      if (f && f->Surface() == move_->held && !f->Closed()) {
        catcher_ = std::move(f);
        catcher_->ShowNothing();
      }
  dirty_ = true;
}

void LayerForm::HoldPointer(bool) {
  // While a button is down the compositor sends the pointer to the surface it
  // went down on: the hold is implicit.
}

void LayerForm::StartMove(const TPoint& pressedAt) {
  Session* s = session();
  if (!s || !visible_) return;
  // The surface the press went to, not the one the pointer is over now: a
  // busy program reads the press, the move, the release and the pointer's
  // leaving at once, and the compositor sent the move to that surface.
  wl_surface* pressed = s->input->EventSurface();
  move_ = Move{pressedAt, bounds_, {}, Owns(pressed) ? pressed : nullptr};
  for (const auto& surface : surfaces_) move_->parts.emplace_back(surface->Surface(), surface->Part());
  while (session() && backend::Lives(this) && move_) {
    // What came in the same read as the press first: the motions, and the
    // release that ends the move, even if the button is up by now.
    if (s->input->Pending()) {
      s->input->Deliver();
      continue;
    }
    if (!s->input->ButtonDown(TMouseButton::mbLeft)) break;
    RedrawForms();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (backend::Lives(this)) EndMove();
}

void LayerForm::EndMove() {
  move_.reset();
  if (!catcher_) return;
  catcher_.reset();
  Flush();
}

int LayerForm::BorderWidthFor(const TRect& place) {
  return std::max(1, static_cast<int>(std::lround(ScaleAt(place))));
}
int LayerForm::BorderHeightFor(const TRect& place) { return BorderWidthFor(place); }
int LayerForm::PixelsPerInch() { return static_cast<int>(std::lround(96 * ScaleAt(bounds_))); }

void LayerForm::Post(std::function<void()> step) {
  QMetaObject::invokeMethod(&posted_, std::move(step), Qt::QueuedConnection);
}

void LayerForm::AddTrackBar(DrawnTrackBar* trackBar) {
  trackBars_.push_back(trackBar);
  DamageAll();
}

void LayerForm::RemoveTrackBar(DrawnTrackBar* trackBar) {
  std::erase(trackBars_, trackBar);
  DamageAll();
}

void LayerForm::OutputLost() {
  lost_ = false;
  Session* s = session();
  if (!s || dropped_) return;
  for (const auto& f : surfaces_)
    if (f->Closed()) s->outputs->forget(f->Output());
  if (catcher_ && catcher_->Closed()) s->outputs->forget(catcher_->Output());
  if (!visible_) return;
  Rebuild();
  // It carries on over the outputs that are left; with none, it cannot.
  if (surfaces_.empty())
    Fail({WaylandError::Kind::OutputGone, IsOverlay() ? "every output went away while the veil was up"
                                                      : "the output the window was on went away"});
}

bool LayerForm::DrawIfDirty() {
  if (lost_) OutputLost();
  if (!dirty_ || dropped_ || !visible_) return false;
  bool all = true, drew = false;
  for (auto& s : surfaces_) {
    if (!s->Ready()) {
      all = false;
    } else if (s->Changed()) {
      Draw(*s);
      drew = true;
    }
  }
  // A surface not yet configured is drawn once it is (its ready call).
  dirty_ = !all;
  return drew;
}

void LayerForm::Draw(FormSurface& surface) {
  const OutputPart& p = surface.Part();
  // The form's client point that lands on the buffer's first pixel.
  const QPoint origin(p.desktop.x - p.offsetX - bounds_.Left, p.desktop.y - p.offsetY - bounds_.Top);
  ShmImage* buffer = surface.NextBuffer(origin);
  if (!buffer) {
    // Tried again when the form next changes, not in the box's own rounds.
    dirty_ = false;
    throw EPlatformError("The window could not be drawn: there is not enough memory for its " +
                         std::to_string(p.bufferWidth) + " x " + std::to_string(p.bufferHeight) + " pixels.");
  }
  // What of the buffer to paint (form pixels): what changed since it was
  // last painted, all of it when it is new.
  const QRegion stale = buffer->Stale().translated(origin);
  buffer->Stale() = QRegion();

  const QRegion shown =
      Shown(region_) & QRect(p.desktop.x - bounds_.Left, p.desktop.y - bounds_.Top, p.desktop.width, p.desktop.height);
  if (!stale.isEmpty()) {
    const TFormLook look = DescribeLook(form_, PixelsPerInch());
    QPainter painter(&buffer->Image());
    painter.translate(-origin);
    // Transparent where the form does not show; where it does, its
    // background (opaque) covers what was there.
    const bool opaque = qtcommon::ColourOf(look.Background).alpha() == 255;
    const QRegion clear = opaque ? stale - shown : stale;
    if (!clear.isEmpty()) {
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.setClipRegion(clear);
      painter.fillRect(clear.boundingRect(), Qt::transparent);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    const QRegion paint = stale & shown;
    if (!paint.isEmpty()) {
      painter.setClipRegion(paint);
      qtcommon::PaintLook(painter, look, TRect{0, 0, bounds_.Width(), bounds_.Height()}, PixelsOf);
      for (const DrawnTrackBar* t : trackBars_) t->Paint(painter);
      // The window's one opacity, in the buffer's alpha (premultiplied).
      if (alpha_ < 255) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(paint.boundingRect(), QColor(0, 0, 0, alpha_));
      }
    }
    painter.end();
  }

  // The pointer is taken where the form shows, in surface-local logical
  // pixels; everywhere when it has no region.
  std::vector<PixelRect> input;
  if (region_) {
    const double sx = double(p.logicalWidth) / p.bufferWidth, sy = double(p.logicalHeight) / p.bufferHeight;
    for (const QRect& r : shown) {
      const QRect b = r.translated(-origin);  // buffer pixels
      const int x0 = int(std::floor(b.left() * sx)), y0 = int(std::floor(b.top() * sy));
      const int x1 = int(std::ceil((b.right() + 1) * sx)), y1 = int(std::ceil((b.bottom() + 1) * sy));
      input.push_back({x0, y0, x1 - x0, y1 - y0});
    }
    // An empty region takes no pointer at all.
    if (input.empty()) input.push_back({0, 0, 0, 0});
  }
  surface.Show(buffer, input);
}

void LayerForm::Press(TPoint at, TMouseButton button, TShiftState shift) {
  const TPoint f = ToForm(at);
  form_.DispatchMouseDown(button, shift, f.X, f.Y, at);
}

void LayerForm::Motion(TPoint at, TShiftState shift) {
  if (move_) {
    const TRect to = move_->bounds.Offset({at.X - move_->pointer.X, at.Y - move_->pointer.Y});
    if (to == bounds_) return;
    bounds_ = to;
    Rebuild();
    form_.DispatchBoundsChanged(to);
    return;
  }
  const TPoint f = ToForm(at);
  form_.DispatchMouseMove(shift, f.X, f.Y, at);
}

void LayerForm::Release(TPoint at, TMouseButton button, TShiftState shift) {
  if (move_) {
    // The move ends here: what follows in the same read is in the
    // compositor's frame of the surface as it now lies.
    if (button == TMouseButton::mbLeft) EndMove();
    return;
  }
  const TPoint f = ToForm(at);
  form_.DispatchMouseUp(button, shift, f.X, f.Y, at);
}

void LayerForm::KeyDown(backend::Key key, TShiftState shift) { form_.DispatchKeyDown(key, shift); }

}  // namespace qg::wayland
