// A form's share of one output as a layer-shell surface on the overlay
// layer, placed by output-local logical margins from the top-left corner and
// drawn 1:1 in physical pixels through a viewport.
#include "FormSurface.h"
#include "Session.h"
#include "ShmImage.h"

#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <climits>

namespace qg::wayland {

namespace {

class LayerSurface final : public FormSurface {
 public:
  LayerSurface(Session& s, wl_output* output, const OutputPart& part, SurfaceTraits traits, std::function<void()> ready,
               std::function<void()> closed)
      : session_(s),
        output_(output),
        part_(part),
        traits_(traits),
        ready_(std::move(ready)),
        closed_(std::move(closed)),
        ring_(s.shm),
        seen_(part) {
    surface_ = wl_compositor_create_surface(s.compositor);
    viewport_ = wp_viewporter_get_viewport(s.viewporter, surface_);
    layer_ = zwlr_layer_shell_v1_get_layer_surface(s.layerShell, surface_, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                   "quillglass");
    zwlr_layer_surface_v1_add_listener(layer_, &kListener, this);
    // Placed against the output's edges, whatever other surfaces reserve.
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    onDemand_ = zwlr_layer_surface_v1_get_version(layer_) >= 4;
    const bool onDemand = onDemand_;
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, traits.keyboardAlways ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                : onDemand          ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                                    : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    Anchor();
    wl_surface_commit(surface_);
  }
  ~LayerSurface() override {
    for (Sent* sent : sent_) {
      wl_callback_destroy(sent->callback);
      delete sent;
    }
    zwlr_layer_surface_v1_destroy(layer_);
    wp_viewport_destroy(viewport_);
    wl_surface_destroy(surface_);
  }

  wl_surface* Surface() const override { return surface_; }
  bool Ready() const override { return configured_ && !gone_; }
  wl_output* Output() const override { return output_; }
  bool WholeOutput() const override { return traits_.wholeOutput; }
  bool Closed() const override { return gone_; }
  const OutputPart& SeenPart() const override { return seen_; }
  // Without on-demand keyboard, the pin asks for the keyboard while the
  // pointer is over it, so that Escape and Space reach it when the user
  // points at it, and stops asking as the pointer leaves. KWin 5 weighs the
  // wish only at a click: a window that has the keyboard keeps it until the
  // pin is clicked, and gets it back at a click on it.
  void PointerOver(bool over) override {
    if (traits_.keyboardAlways || onDemand_ || gone_ || over == keyboard_) return;
    keyboard_ = over;
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, over ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                     : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    wl_surface_commit(surface_);
  }
  const OutputPart& Part() const override { return part_; }
  void Place(const OutputPart& part) override {
    part_ = part;
    Anchor();
    changed_ = true;
  }
  bool Changed() const override { return changed_; }
  void Damage(const QRegion& form) override {
    ring_.Damage(form);
    pending_ += form;
    changed_ = true;
  }
  void DamageAll() override {
    ring_.DamageAll();
    whole_ = changed_ = true;
  }
  void ReserveBuffer() override { ring_.Reserve(); }
  ShmImage* NextBuffer(QPoint origin) override { return ring_.Take(part_.bufferWidth, part_.bufferHeight, origin); }

  void Show(ShmImage* image, const std::vector<PixelRect>& input) override {
    if (gone_) return;
    wp_viewport_set_destination(viewport_, part_.logicalWidth, part_.logicalHeight);
    wl_region* region = nullptr;
    if (!input.empty()) {
      region = wl_compositor_create_region(session_.compositor);
      for (const PixelRect& r : input) wl_region_add(region, r.x, r.y, r.width, r.height);
    }
    wl_surface_set_input_region(surface_, region);
    if (region) wl_region_destroy(region);
    wl_surface_attach(surface_, image->Buffer(), 0, 0);
    // Only what differs from the buffer shown before: the compositor takes
    // in no more than that.
    const QSize size = image->Image().size();
    if (whole_ || image->Origin() != shownOrigin_ || size != shownSize_) {
      wl_surface_damage_buffer(surface_, 0, 0, INT_MAX, INT_MAX);
    } else {
      for (const QRect& r : pending_.translated(-image->Origin()) & QRect(QPoint(0, 0), size))
        wl_surface_damage_buffer(surface_, r.x(), r.y(), r.width(), r.height());
    }
    wl_surface_commit(surface_);
    // Events the compositor sent before it took this commit are in the
    // frame of the place before; the answer to a sync sent after it comes
    // after them all.
    if (session_.heldPointerFollowsSurface && !(part_.marginLeft == shown_.marginLeft &&
                                                part_.marginTop == shown_.marginTop && part_.output == shown_.output)) {
      auto* sent = new Sent{this, wl_display_sync(session_.display), part_};
      wl_callback_add_listener(sent->callback, &kSentListener, sent);
      sent_.push_back(sent);
    }
    shown_ = part_;
    BufferRing::Held(image);
    shownOrigin_ = image->Origin();
    shownSize_ = size;
    pending_ = QRegion();
    whole_ = changed_ = false;
  }

  // A transparent pixel is attached rather than no buffer, because a null buffer would unmap the
  // surface and lose the pointer held on it. As the screen then no longer matches the last shown
  // image, whole_ makes the next Show damage everything.
  void ShowNothing() override {
    if (gone_ || !configured_) return;
    ShmImage* clear = ShmImage::Create(session_.shm, 1, 1);
    if (!clear) return;
    clear->Image().fill(Qt::transparent);
    wl_region* none = wl_compositor_create_region(session_.compositor);
    wl_surface_set_input_region(surface_, none);
    wl_region_destroy(none);
    wl_surface_attach(surface_, clear->Buffer(), 0, 0);
    wl_surface_damage_buffer(surface_, 0, 0, INT_MAX, INT_MAX);
    wl_surface_commit(surface_);
    whole_ = true;
  }

 private:
  void Anchor() {
    using A = zwlr_layer_surface_v1_anchor;
    if (traits_.wholeOutput) {
      zwlr_layer_surface_v1_set_anchor(layer_, A::ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | A::ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                   A::ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                   A::ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
      // Size 0 leaves the extent to the compositor, which is allowed only when opposite edges are
      // both anchored.
      zwlr_layer_surface_v1_set_size(layer_, 0, 0);
      zwlr_layer_surface_v1_set_margin(layer_, 0, 0, 0, 0);
    } else {
      zwlr_layer_surface_v1_set_anchor(layer_, A::ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | A::ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
      zwlr_layer_surface_v1_set_size(layer_, uint32_t(part_.logicalWidth), uint32_t(part_.logicalHeight));
      zwlr_layer_surface_v1_set_margin(layer_, part_.marginTop, 0, 0, part_.marginLeft);
    }
  }

  // The suggested size is ignored, since part_ decides it. Only the first configure calls ready_;
  // later ones are just acknowledged.
  static void Configure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t, uint32_t) {
    auto* self = static_cast<LayerSurface*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    const bool first = !self->configured_;
    self->configured_ = true;
    if (first && self->ready_) self->ready_();
  }
  static void OnClosed(void* data, zwlr_layer_surface_v1*) {
    // The compositor takes a layer surface away when its output goes: the
    // form decides what follows, outside the dispatch.
    auto* self = static_cast<LayerSurface*>(data);
    self->gone_ = true;
    if (self->closed_) self->closed_();
  }
  static constexpr zwlr_layer_surface_v1_listener kListener = {Configure, OnClosed};

  Session& session_;
  wl_output* output_;
  OutputPart part_;
  SurfaceTraits traits_;
  std::function<void()> ready_, closed_;
  wl_surface* surface_ = nullptr;
  wp_viewport* viewport_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  bool configured_ = false;
  bool gone_ = false;
  bool onDemand_ = false;  // the layer shell gives the keyboard on a click
  bool keyboard_ = false;  // asked for while the pointer is over it
  BufferRing ring_;
  // What changed (form pixels) since the last buffer shown; all of it after
  // none or a blank one.
  QRegion pending_;
  bool whole_ = true;
  bool changed_ = true;
  QPoint shownOrigin_;
  QSize shownSize_;
  // The place last committed, and the one the compositor has (see SeenPart).
  OutputPart shown_ = part_, seen_;
  struct Sent {
    LayerSurface* surface;
    wl_callback* callback;
    OutputPart part;
  };
  std::vector<Sent*> sent_;
  static void onSent(void* data, wl_callback* callback, uint32_t) {
    auto* sent = static_cast<Sent*>(data);
    LayerSurface& s = *sent->surface;
    s.seen_ = sent->part;
    wl_callback_destroy(callback);
    std::erase(s.sent_, sent);
    delete sent;
  }
  static constexpr wl_callback_listener kSentListener = {onSent};
};

}  // namespace

std::unique_ptr<FormSurface> MakeLayerSurface(Session& session, wl_output* output, const OutputPart& part,
                                              SurfaceTraits traits, std::function<void()> ready,
                                              std::function<void()> closed) {
  return std::make_unique<LayerSurface>(session, output, part, traits, std::move(ready), std::move(closed));
}

}  // namespace qg::wayland
