// The screen read through wlroots' screencopy: each output the rectangle
// touches is copied whole into a wl_shm buffer (a copy of a region is given
// in logical coordinates, which at a fractional scale cannot name every
// physical pixel), and its share cropped into the picture.
#include "Outputs.h"
#include "ScreenReader.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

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
  void* data = MAP_FAILED;
  std::size_t size = 0;
  wl_buffer* buffer = nullptr;
  std::uint32_t format = 0, width = 0, height = 0, stride = 0;

  bool fits(const Frame& f) const {
    return f.format == format && f.width == width && f.height == height && f.stride == stride;
  }

  ~ShmBuffer() {
    if (buffer) wl_buffer_destroy(buffer);
    if (data != MAP_FAILED) munmap(data, size);
  }
  bool create(wl_shm* shm, const Frame& f, std::string& why) {
    format = f.format;
    width = f.width;
    height = f.height;
    stride = f.stride;
    size = std::size_t(f.stride) * f.height;
    const int fd = memfd_create("quillglass-screencopy", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(size)) < 0) {
      why = std::string("no shared memory for the copy: ") + std::strerror(errno);
      if (fd >= 0) close(fd);
      return false;
    }
    data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
      why = std::string("no shared memory for the copy: ") + std::strerror(errno);
      close(fd);
      return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(size));
    buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(f.width), int32_t(f.height), int32_t(f.stride), f.format);
    wl_shm_pool_destroy(pool);
    close(fd);
    return true;
  }
};

// To 0xAARRGGBB from the 32-bit shm formats a compositor offers for copies.
bool readable(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XBGR8888 ||
         format == WL_SHM_FORMAT_ABGR8888;
}
bool swapsRedAndBlue(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

// One row into 0xAARRGGBB; the screen is opaque whatever the format says of
// its alpha byte. Plain loops without branches, for the compiler to vectorise.
void convertRow(const std::uint32_t* src, std::uint32_t* dst, int count, bool swap, std::uint32_t invert) {
  if (swap)
    for (int i = 0; i < count; ++i) {
      const std::uint32_t px = src[i];
      dst[i] = ((px & 0x0000ff00u) | ((px & 0xffu) << 16) | ((px >> 16) & 0xffu) | 0xff000000u) ^ invert;
    }
  else
    for (int i = 0; i < count; ++i) dst[i] = (src[i] | 0xff000000u) ^ invert;
}

class ScreencopyReader final : public ScreenReader {
 public:
  ScreencopyReader(wl_display* display, OutputList& outputs, Globals globals)
      : display_(display), outputs_(outputs), g_(globals) {}
  ~ScreencopyReader() override {
    buffers_.clear();
    zwlr_screencopy_manager_v1_destroy(g_.manager);
    wl_shm_destroy(g_.shm);
  }

  ScreenRead read(PixelRect desktop, bool negative) override {
    ScreenRead result;
    if (desktop.empty()) return result;
    result.pixels.width = desktop.width;
    result.pixels.height = desktop.height;
    result.pixels.argb.assign(std::size_t(desktop.width) * desktop.height, 0);
    // Copies, not pointers: dispatching during a copy may remove an output
    // from the list (its handle is only used while the list still has it).
    std::vector<Output> outputs;
    for (const Output* o : outputs_.outputs()) outputs.push_back(*o);
    std::erase_if(buffers_, [this](const auto& kept) { return !outputs_.has(kept.first); });
    for (const OutputPart& part : placeRect(outputs_.geometries(), desktop)) {
      const Output& output = outputs[part.output];
      result.error = outputs_.has(output.global)
                         ? copyPart(output, part, desktop, negative, result.pixels)
                         : WaylandError{WaylandError::Kind::OutputGone, "output " + output.name + " went away"};
      if (result.error) break;
    }
    return result;
  }

 private:
  WaylandError copyPart(const Output& output, const OutputPart& part, PixelRect desktop, bool negative, Pixels& into) {
    const std::uint32_t global = output.global;
    const std::string& name = output.name;
    const OutputGeometry& geometry = output.geometry;
    Frame f;
    zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output(g_.manager, 0, output.handle);
    zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &f);
    std::unique_ptr<ShmBuffer>& kept = buffers_[global];
    WaylandError error = waitFor(global, name, [&f] { return f.offered || f.failed; });
    if (!error && f.offered && !f.failed) {
      std::string why;
      if (!readable(f.format))
        error = {WaylandError::Kind::Unsupported, "the compositor offers the copy of " + name + " only in pixel format " +
                                                      std::to_string(f.format)};
      else if (int(f.width) != geometry.modeWidth || int(f.height) != geometry.modeHeight)
        error = {WaylandError::Kind::OutputGone, "output " + name + " changed its size during the copy"};
      else if (!(kept && kept->fits(f)) && !(kept = std::make_unique<ShmBuffer>())->create(g_.shm, f, why)) {
        kept.reset();
        error = {WaylandError::Kind::CopyFailed, why};
      } else {
        zwlr_screencopy_frame_v1_copy(frame, kept->buffer);
        error = waitFor(global, name, [&f] { return f.ready || f.failed; });
      }
    }
    if (!error && f.failed)
      error = {WaylandError::Kind::CopyFailed, "the compositor could not copy output " + name};
    zwlr_screencopy_frame_v1_destroy(frame);
    if (error) return error;

    const bool flipped = f.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    const std::uint32_t invert = negative ? 0x00ffffffu : 0;
    const bool swap = swapsRedAndBlue(f.format);
    for (int row = 0; row < part.local.height; ++row) {
      const int y = part.local.y + row;
      const auto* src = reinterpret_cast<const std::uint32_t*>(
          static_cast<const char*>(kept->data) + std::size_t(flipped ? int(f.height) - 1 - y : y) * f.stride);
      std::uint32_t* dst = into.argb.data() + std::size_t(part.desktop.y - desktop.y + row) * into.width +
                           (part.desktop.x - desktop.x);
      convertRow(src + part.local.x, dst, part.local.width, swap, invert);
    }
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
