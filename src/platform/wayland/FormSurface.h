#pragma once
// How a form's share of one output reaches the screen: one small seam, so a
// desktop without a layer shell can place a plain window instead. The layer
// shell's overlay layer is the one implementation today.
#include "Placement.h"

#include <QPoint>
#include <QRegion>

#include <functional>
#include <memory>
#include <vector>

struct wl_output;
struct wl_surface;

namespace qg::wayland {

class ShmImage;
struct Session;

class FormSurface {
 public:
  virtual ~FormSurface() = default;
  virtual wl_surface* Surface() const = 0;
  // The compositor has told it its size: it may be drawn.
  virtual bool Ready() const = 0;
  // Where the share lies now (a moved form); takes effect with the next Show.
  virtual void Place(const OutputPart& part) = 0;
  virtual const OutputPart& Part() const = 0;
  // A buffer of the part's size that the compositor does not hold, to show
  // the form from its point origin (the buffer's first pixel); its Stale()
  // is what of it to paint. nullptr when the memory cannot be had.
  virtual ShmImage* NextBuffer(QPoint origin) = 0;
  // Shows image (from NextBuffer, painted); the compositor is told only
  // what changed since the last one shown. The pointer is taken inside input
  // (surface-local logical rectangles), everywhere when input is empty.
  virtual void Show(ShmImage* image, const std::vector<PixelRect>& input) = 0;
  // The form changed there (form pixels), or everywhere.
  virtual void Damage(const QRegion& form) = 0;
  virtual void DamageAll() = 0;
  // There is something to show: a change, or a new place.
  virtual bool Changed() const = 0;
  // Makes ready now a second buffer for the next frame (BufferRing::Reserve).
  virtual void ReserveBuffer() = 0;
  // Shows nothing and takes no pointer, yet stays: a surface the pointer's
  // button went down on keeps the pointer until the release only while it
  // lives.
  virtual void ShowNothing() = 0;
  virtual wl_output* Output() const = 0;
  virtual bool WholeOutput() const = 0;
  // The compositor took it away (its output went): it shows no more.
  virtual bool Closed() const = 0;
  // The pointer came onto it, or left it.
  virtual void PointerOver(bool over) { (void)over; }
  // Where the compositor had it when it sent the events read so far: a
  // place shown counts once a round trip after it is back.
  virtual const OutputPart& SeenPart() const { return Part(); }
};

struct SurfaceTraits {
  bool wholeOutput = false;    // covers its output: anchored to every edge
  // Takes the keyboard while shown; else when clicked, or, where the layer
  // shell cannot give it on demand (before version 4, as on KWin 5), while
  // the pointer is over it.
  bool keyboardAlways = false;
};

// ready: called when the compositor first lets it be drawn; closed: when it
// takes the surface away.
std::unique_ptr<FormSurface> MakeLayerSurface(Session& session, wl_output* output, const OutputPart& part,
                                              SurfaceTraits traits, std::function<void()> ready,
                                              std::function<void()> closed);

}  // namespace qg::wayland
