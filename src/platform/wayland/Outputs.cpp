/*
 * Keeps a live list of the compositor's outputs, fed by Wayland listener callbacks. The
 * constructor's first roundtrip delivers the globals, from which onGlobal binds outputs and the
 * xdg-output manager; more roundtrips follow until each entry is described. Afterwards the same
 * callbacks update, add or erase entries whenever the display's events are dispatched. Listeners
 * hold raw Entry and State pointers, so both live behind unique_ptr, where a growing vector cannot
 * move them.
 */
#include "Outputs.h"

#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace qg::wayland {

namespace {

struct Entry {
  Output output;
  zxdg_output_v1* xdg = nullptr;
  int modeWidth = 0, modeHeight = 0;
  bool outputDone = false, xdgDone = false;
  bool forgotten = false;
  std::uint32_t xdgVersion = 0;

  // The xdg-output goes before the wl_output it describes. The release request exists only from
  // the version tested here; an older binding can only drop its client-side proxy.
  ~Entry() {
    if (xdg) zxdg_output_v1_destroy(xdg);
    if (output.handle) {
      if (wl_output_get_version(output.handle) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output.handle);
      else
        wl_output_destroy(output.handle);
    }
  }

  // Geometry and mode events each call this, so the result is right whichever arrives last. With
  // transform 1, a 1920x1080 mode becomes 1080 wide and 1920 high.
  void update() {
    const bool turned = output.transform % 2 == 1;  // 90 and 270, flipped or not
    output.geometry.modeWidth = turned ? modeHeight : modeWidth;
    output.geometry.modeHeight = turned ? modeWidth : modeHeight;
  }
  bool described() const { return outputDone && xdgDone && !forgotten; }
};

}  // namespace

struct OutputList::State {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  zxdg_output_manager_v1* xdgManager = nullptr;
  std::vector<std::unique_ptr<Entry>> entries;
  WaylandError error;

  void watch(Entry& e);
};

namespace {

void onGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                int32_t transform) {
  auto* e = static_cast<Entry*>(data);
  e->output.transform = transform;
  e->update();
}
void onMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* e = static_cast<Entry*>(data);
  // Modes that are merely supported may be announced too; only the current one gives the size.
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  e->modeWidth = width;
  e->modeHeight = height;
  e->update();
}
void onOutputDone(void* data, wl_output*) {
  auto* e = static_cast<Entry*>(data);
  e->outputDone = true;
  // From xdg-output version 3 on, wl_output.done ends its descriptions too.
  if (e->xdgVersion >= 3) e->xdgDone = true;
}
void onScale(void* data, wl_output*, int32_t factor) { static_cast<Entry*>(data)->output.geometry.reportedScale = factor; }
void onName(void* data, wl_output*, const char* name) { static_cast<Entry*>(data)->output.name = name; }
void onDescription(void*, wl_output*, const char*) {}
// Entries must stand in the protocol's event order, as libwayland dispatches by position.
const wl_output_listener kOutputListener = {onGeometry, onMode, onOutputDone, onScale, onName, onDescription};

void onLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* e = static_cast<Entry*>(data);
  e->output.geometry.logicalX = x;
  e->output.geometry.logicalY = y;
}
void onLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  auto* e = static_cast<Entry*>(data);
  e->output.geometry.logicalWidth = width;
  e->output.geometry.logicalHeight = height;
}
void onXdgDone(void* data, zxdg_output_v1*) { static_cast<Entry*>(data)->xdgDone = true; }
void onXdgName(void* data, zxdg_output_v1*, const char* name) { static_cast<Entry*>(data)->output.name = name; }
void onXdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgListener = {onLogicalPosition, onLogicalSize, onXdgDone, onXdgName, onXdgDescription};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* s = static_cast<OutputList::State*>(data);
  // wl_output.done exists from version 2; without it outputDone would never be set and the
  // constructor would wait forever.
  if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
    auto e = std::make_unique<Entry>();
    e->output.global = name;
    // Capped at 4, the version whose last events, name and description, complete kOutputListener.
    e->output.handle = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u)));
    wl_output_add_listener(e->output.handle, &kOutputListener, e.get());
    s->entries.push_back(std::move(e));
    // Globals come in any order: an output announced after the manager is watched here, an earlier
    // one by the constructor.
    if (s->xdgManager) s->watch(*s->entries.back());
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    s->xdgManager = static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
  }
}
void onGlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto* s = static_cast<OutputList::State*>(data);
  // Erasing destroys the Entry and its proxies, so pointers got earlier from outputs() for it
  // dangle.
  std::erase_if(s->entries, [name](const std::unique_ptr<Entry>& e) { return e->output.global == name; });
}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

}  // namespace

// Needs xdgManager set. Until this runs xdgVersion is 0, so a wl_output.done that arrived earlier
// does not count as the end of the xdg-output description.
void OutputList::State::watch(Entry& e) {
  e.xdgVersion = zxdg_output_manager_v1_get_version(xdgManager);
  e.xdg = zxdg_output_manager_v1_get_xdg_output(xdgManager, e.output.handle);
  zxdg_output_v1_add_listener(e.xdg, &kXdgListener, &e);
}

OutputList::OutputList(wl_display* display) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.display = display;
  s.registry = wl_display_get_registry(display);
  wl_registry_add_listener(s.registry, &kRegistryListener, &s);
  if (wl_display_roundtrip(display) < 0) {
    s.error = connectionError(display);
    return;
  }
  if (!s.xdgManager) {
    s.error = {WaylandError::Kind::Unsupported, "the compositor offers no zxdg_output_manager_v1 (output layout)"};
    return;
  }
  // Entries already watched in onGlobal are skipped, since a second call would overwrite and leak
  // their xdg object. With no outputs at all, the wait below ends at once and error() stays unset.
  for (auto& e : s.entries)
    if (!e->xdg) s.watch(*e);
  // Each output's first description ends with a done event.
  while (std::any_of(s.entries.begin(), s.entries.end(), [](const auto& e) { return !e->described(); }))
    if (wl_display_roundtrip(display) < 0) {
      s.error = connectionError(display);
      return;
    }
}

OutputList::~OutputList() {
  // Entries go first, so their proxies are destroyed before the manager and the registry. The
  // display is not disconnected here.
  state_->entries.clear();
  if (state_->xdgManager) zxdg_output_manager_v1_destroy(state_->xdgManager);
  if (state_->registry) wl_registry_destroy(state_->registry);
}

const WaylandError& OutputList::error() const { return state_->error; }

std::vector<const Output*> OutputList::outputs() const {
  std::vector<const Output*> list;
  for (const auto& e : state_->entries)
    if (e->described()) list.push_back(&e->output);
  return list;
}

std::vector<OutputGeometry> OutputList::geometries() const {
  std::vector<OutputGeometry> list;
  for (const Output* o : outputs()) list.push_back(o->geometry);
  return list;
}

// Unlike outputs(), this also counts an output whose description is still incomplete.
bool OutputList::has(std::uint32_t global) const {
  return std::any_of(state_->entries.begin(), state_->entries.end(),
                     [global](const auto& e) { return e->output.global == global && !e->forgotten; });
}

// The entry stays in the list, still bound, until its global is removed; nothing clears the flag,
// so the output returns only as a newly announced global.
void OutputList::forget(const wl_output* handle) {
  for (auto& e : state_->entries)
    if (e->output.handle == handle) e->forgotten = true;
}

}  // namespace qg::wayland
