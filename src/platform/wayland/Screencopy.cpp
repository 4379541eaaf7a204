// The screen read through wlroots' screencopy: each output the rectangle
// touches is copied whole into a wl_shm buffer (a copy of a region is given
// in logical coordinates, which at a fractional scale cannot name every
// physical pixel), and its share cropped into the picture.
#include "Outputs.h"
#include "Pixels.h"
#include "Screencopy.h"
#include "ShmMemory.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qg::wayland {

namespace {

struct Globals {
  zwlr_screencopy_manager_v1* manager = nullptr;
  wl_shm* shm = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* g = static_cast<Globals*>(data);
  if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0)
    g->manager = static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
  else if (std::strcmp(interface, wl_shm_interface.name) == 0)
    g->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

struct Frame {
  bool offered = false, ready = false, failed = false;
  std::uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
};
void onBuffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height, uint32_t stride) {
  auto* f = static_cast<Frame*>(data);
  f->offered = true;
  f->format = format;
  f->width = width;
  f->height = height;
  f->stride = stride;
}
void onFlags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) { static_cast<Frame*>(data)->flags = flags; }
void onReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) { static_cast<Frame*>(data)->ready = true; }
void onFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->failed = true; }
const zwlr_screencopy_frame_v1_listener kFrameListener = {onBuffer, onFlags, onReady, onFailed};

// A shared-memory buffer the compositor writes into and we read.
struct ShmBuffer {
  ShmMemory memory;
  wl_buffer* buffer = nullptr;
  std::uint32_t format = 0, width = 0, height = 0, stride = 0;

  void* data() const { return memory.data(); }
  bool fits(const Frame& f) const {
    return f.format == format && f.width == width && f.height == height && f.stride == stride;
  }

  ~ShmBuffer() {
    if (buffer) wl_buffer_destroy(buffer);
  }
  bool create(wl_shm* shm, const Frame& f, std::string& why) {
    format = f.format;
    width = f.width;
    height = f.height;
    stride = f.stride;
    // With its pages in place (see Pixels.h): we read every one of them.
    memory = takeShmMemory(std::size_t(f.stride) * f.height);
    if (!memory) {
      why = std::string("no shared memory for the copy: ") + std::strerror(errno);
      return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, memory.fd(), int32_t(memory.size()));
    buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(f.width), int32_t(f.height), int32_t(f.stride), f.format);
    wl_shm_pool_destroy(pool);
    memory.closeFd();
    return true;
  }
};

// Reads every page of fresh memory once: the first touch of a page can cost
// far more than reading it (a 4K copy's 8100 pages took some 30 ms, in a
// virtual machine), better paid before the picture is wanted.
void touchPages(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const volatile unsigned char*>(data);
  unsigned char sum = 0;
  for (std::size_t at = 0; at < size; at += 4096) sum ^= bytes[at];
  (void)sum;
}

class ScreencopyReader;

// A copy asked for by prepare, finished by the listener as the events come.
struct Warming {
  ScreencopyReader* reader = nullptr;
  std::uint32_t global = 0;
  zwlr_screencopy_frame_v1* frame = nullptr;
  Frame f;
  bool done = false;
  // Its frame was drawn after the compositor read what a read sent before
  // it (the veil's going): the copy serves that read.
  bool current = false;
};

class ScreencopyReader final : public ScreenReader {
 public:
  ScreencopyReader(wl_display* display, OutputList& outputs, Globals globals)
      : display_(display), outputs_(outputs), g_(globals) {}
  ~ScreencopyReader() override {
    for (auto& w : warming_)
      if (w->frame) zwlr_screencopy_frame_v1_destroy(w->frame);
    warming_.clear();
    buffers_.clear();
    zwlr_screencopy_manager_v1_destroy(g_.manager);
    wl_shm_destroy(g_.shm);
  }

  void prepare() override {
    if (!warming_.empty()) return;
    for (const Output* o : outputs_.outputs()) {
      auto w = std::make_unique<Warming>();
      w->reader = this;
      w->global = o->global;
      w->frame = zwlr_screencopy_manager_v1_capture_output(g_.manager, 0, o->handle);
      zwlr_screencopy_frame_v1_add_listener(w->frame, &kWarmingListener, w.get());
      warming_.push_back(std::move(w));
    }
    // Until each copy is asked for (the compositor answers at once): what
    // the caller does next then runs while the compositor copies.
    for (auto& w : warming_)
      while (!w->f.offered && !w->done && outputs_.has(w->global))
        if (wl_display_dispatch(display_) < 0) return;
  }

  ScreenRead read(PixelRect desktop, bool negative, std::uint32_t outside) override {
    ScreenRead result;
    if (desktop.empty()) return result;
    // A copy prepare asked for is finished first: it uses the same buffers.
    // A sync sent now comes after the requests that took the veil away: if
    // the compositor answers it before the copy is done, the copy's frame
    // was drawn after it took them in (it draws and copies in one go), so
    // without the veil, and serves this read as it is.
    wl_callback* sync = nullptr;
    synced_ = false;
    if (std::any_of(warming_.begin(), warming_.end(), [](const auto& w) { return !w->done; })) {
      sync = wl_display_sync(display_);
      wl_callback_add_listener(sync, &kSyncListener, this);
      wl_display_flush(display_);
      // The picture's memory is made while the compositor copies: it costs
      // about as long as the copy.
      result.pixels = Pixels(desktop.width, desktop.height);
    }
    for (auto& w : warming_)
      while (!w->done && outputs_.has(w->global))
        if (wl_display_dispatch(display_) < 0) {
          if (sync) wl_callback_destroy(sync);
          result.error = connectionError(display_);
          return result;
        }
    if (sync) wl_callback_destroy(sync);
    // Copies, not pointers: dispatching during a copy may remove an output
    // from the list (its handle is only used while the list still has it).
    std::vector<Output> outputs;
    for (const Output* o : outputs_.outputs()) outputs.push_back(*o);
    std::erase_if(buffers_, [this](const auto& kept) { return !outputs_.has(kept.first); });
    const std::vector<OutputPart> parts = placeRect(outputs_.geometries(), desktop);
    // The picture is made while the compositor copies the first output: its
    // memory costs about as long as the copy.
    bool made = false;
    auto make = [&] {
      if (made) return;
      made = true;
      if (!result.pixels.data()) result.pixels = Pixels(desktop.width, desktop.height);
      // Outputs do not overlap: unless their shares fill the rectangle, a
      // part of it lies where no output is.
      long long covered = 0;
      for (const OutputPart& part : parts) covered += (long long)part.desktop.width * part.desktop.height;
      if (covered != (long long)desktop.width * desktop.height) result.pixels.fill(outside);
    };
    for (const OutputPart& part : parts) {
      const Output& output = outputs[part.output];
      result.error = outputs_.has(output.global)
                         ? copyPart(output, part, desktop, negative, result.pixels, make)
                         : WaylandError{WaylandError::Kind::OutputGone, "output " + output.name + " went away"};
      if (result.error) break;
    }
    if (!result.error) make();
    // A later read needs a later frame.
    for (auto& w : warming_) w->current = false;
    return result;
  }

 private:
  // The events of a copy prepare asked for: a buffer for it, its copy, and
  // our side's pages touched while the compositor writes its own.
  static void warmBuffer(void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width, uint32_t height,
                         uint32_t stride) {
    auto* w = static_cast<Warming*>(data);
    onBuffer(&w->f, frame, format, width, height, stride);
    ScreencopyReader& r = *w->reader;
    std::string why;
    bool fresh = false;
    ShmBuffer* buffer = readableFormat(format) ? r.bufferFor(w->global, w->f, fresh, why) : nullptr;
    // Nothing to ready: the read that follows finds out why.
    if (!buffer) return warmEnd(w);
    zwlr_screencopy_frame_v1_copy(frame, buffer->buffer);
    wl_display_flush(r.display_);
    if (fresh) touchPages(buffer->data(), buffer->memory.size());
  }
  static void warmEnd(Warming* w) {
    w->done = true;
    if (w->frame) zwlr_screencopy_frame_v1_destroy(w->frame);
    w->frame = nullptr;
  }
  static void warmFlags(void* data, zwlr_screencopy_frame_v1* frame, uint32_t flags) {
    onFlags(&static_cast<Warming*>(data)->f, frame, flags);
  }
  static void warmReady(void* data, zwlr_screencopy_frame_v1* frame, uint32_t hi, uint32_t lo, uint32_t ns) {
    auto* w = static_cast<Warming*>(data);
    onReady(&w->f, frame, hi, lo, ns);
    w->current = w->reader->synced_;
    warmEnd(w);
  }
  static void warmFailed(void* data, zwlr_screencopy_frame_v1*) { warmEnd(static_cast<Warming*>(data)); }
  static constexpr zwlr_screencopy_frame_v1_listener kWarmingListener = {warmBuffer, warmFlags, warmReady, warmFailed};
  static void onSynced(void* data, wl_callback*, uint32_t) { static_cast<ScreencopyReader*>(data)->synced_ = true; }
  static constexpr wl_callback_listener kSyncListener = {onSynced};

  // The output's copy prepare readied, if it serves this read (current),
  // with its frame in f.
  ShmBuffer* currentCopy(const Output& output, Frame& f) {
    for (const auto& w : warming_) {
      if (w->global != output.global || !w->current || !w->f.ready || w->f.failed) continue;
      if (int(w->f.width) != output.geometry.modeWidth || int(w->f.height) != output.geometry.modeHeight) return nullptr;
      const auto kept = buffers_.find(output.global);
      if (kept == buffers_.end() || !kept->second || !kept->second->fits(w->f)) return nullptr;
      f = w->f;
      return kept->second.get();
    }
    return nullptr;
  }

  // The output's kept buffer, made anew unless it fits the frame (fresh
  // then); nullptr, with the reason in why, when the memory cannot be had.
  ShmBuffer* bufferFor(std::uint32_t global, const Frame& f, bool& fresh, std::string& why) {
    std::unique_ptr<ShmBuffer>& kept = buffers_[global];
    fresh = !(kept && kept->fits(f));
    if (fresh && !(kept = std::make_unique<ShmBuffer>())->create(g_.shm, f, why)) kept.reset();
    return kept.get();
  }

  // meanwhile: what to do while the compositor copies.
  template <class Meanwhile>
  WaylandError copyPart(const Output& output, const OutputPart& part, PixelRect desktop, bool negative, Pixels& into,
                        Meanwhile meanwhile) {
    const std::uint32_t global = output.global;
    const std::string& name = output.name;
    const OutputGeometry& geometry = output.geometry;
    Frame f;
    if (ShmBuffer* ready = currentCopy(output, f)) {
      meanwhile();
      return cropInto(ready, f, part, desktop, negative, into);
    }
    zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output(g_.manager, 0, output.handle);
    zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &f);
    ShmBuffer* buffer = nullptr;
    WaylandError error = waitFor(global, name, [&f] { return f.offered || f.failed; });
    if (!error && f.offered && !f.failed) {
      std::string why;
      bool fresh = false;
      if (!readableFormat(f.format))
        error = {WaylandError::Kind::Unsupported, "the compositor offers the copy of " + name + " only in pixel format " +
                                                      std::to_string(f.format)};
      else if (int(f.width) != geometry.modeWidth || int(f.height) != geometry.modeHeight)
        error = {WaylandError::Kind::OutputGone, "output " + name + " changed its size during the copy"};
      else if (!(buffer = bufferFor(global, f, fresh, why))) {
        error = {WaylandError::Kind::CopyFailed, why};
      } else {
        zwlr_screencopy_frame_v1_copy(frame, buffer->buffer);
        if (wl_display_flush(display_) < 0 && errno != EAGAIN) error = connectionError(display_);
        if (fresh) touchPages(buffer->data(), buffer->memory.size());
        meanwhile();
        if (!error) error = waitFor(global, name, [&f] { return f.ready || f.failed; });
      }
    }
    if (!error && f.failed)
      error = {WaylandError::Kind::CopyFailed, "the compositor could not copy output " + name};
    zwlr_screencopy_frame_v1_destroy(frame);
    if (error) return error;
    return cropInto(buffer, f, part, desktop, negative, into);
  }

  // The output's share of the copy, written where it lies in the picture.
  static WaylandError cropInto(const ShmBuffer* buffer, const Frame& f, const OutputPart& part, PixelRect desktop,
                               bool negative, Pixels& into) {
    const OutputCopy from{buffer->data(), f.format, int(f.width), int(f.height), int(f.stride),
                          bool(f.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT)};
    std::uint32_t* to = into.data() + std::size_t(part.desktop.y - desktop.y) * std::size_t(into.width) +
                        std::size_t(part.desktop.x - desktop.x);
    copyOutput(from, part.local, to, std::size_t(into.width), negative);
    return {};
  }

  template <class Done>
  WaylandError waitFor(std::uint32_t global, const std::string& name, Done done) {
    while (!done()) {
      if (wl_display_dispatch(display_) < 0) return connectionError(display_);
      if (!outputs_.has(global)) return {WaylandError::Kind::OutputGone, "output " + name + " went away during the copy"};
    }
    return {};
  }

  wl_display* display_;
  OutputList& outputs_;
  Globals g_;
  // Each output's last buffer, used again while the copy's format and size
  // stay the same: a fresh one costs a mapping and its page faults per read.
  std::map<std::uint32_t, std::unique_ptr<ShmBuffer>> buffers_;
  std::vector<std::unique_ptr<Warming>> warming_;
  bool synced_ = false;  // the sync a read sent is answered
};

}  // namespace

std::unique_ptr<ScreenReader> makeScreencopyReader(wl_display* display, OutputList& outputs, WaylandError& error) {
  Globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &g);
  const int rc = wl_display_roundtrip(display);
  wl_registry_destroy(registry);
  if (rc < 0) {
    error = connectionError(display);
  } else if (!g.manager || !g.shm) {
    error = {WaylandError::Kind::Unsupported,
             std::string("the compositor offers no ") + (g.manager ? "wl_shm" : "zwlr_screencopy_manager_v1") +
                 " (reading the screen)"};
  } else {
    error = {};
    return std::make_unique<ScreencopyReader>(display, outputs, g);
  }
  if (g.manager) zwlr_screencopy_manager_v1_destroy(g.manager);
  if (g.shm) wl_shm_destroy(g.shm);
  return nullptr;
}

}  // namespace qg::wayland
