/*
 * Drives a compositor from the tests over one connection: it puts layer surfaces on outputs, sends
 * input through virtual devices, and records what the seat's pointer and keyboard objects report
 * back. Listener callbacks get a State or a Surface as user data and write into it, but they run
 * only while the connection is dispatched, so the methods wait with round trips or dispatch loops.
 * Pointer and key events reach a Surface through State's under and focused, which the enter and
 * leave events keep. The methods use the globals without checking them, so the constructor must
 * have left error() empty first.
 */
#include "TestClient.h"

#include "viewporter-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qg::wayland::test {

namespace {

// One layer surface with its single shared memory buffer. Listeners hold its address, so it must
// not move once made. Handles stay null until filled in, which lets the destructor run on one that
// show gave up on halfway.
struct Surface {
  TestClient::State* client = nullptr;
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  wp_viewport* viewport = nullptr;
  wl_buffer* buffer = nullptr;
  // MAP_FAILED, not null, marks "no mapping", as that is what mmap returns on failure.
  void* data = MAP_FAILED;
  std::size_t size = 0;
  std::size_t output = 0;
  // Once configured, a zero here has been replaced by the size the compositor gave.
  int logicalWidth = 0, logicalHeight = 0;  // wanted; 0 stretches to the output
  std::uint32_t colour = 0;                 // 0: the pattern
  bool configured = false, shown = false;
  // Keeps the last position after the pointer leaves; entered is not set back either.
  PointerSeen pointer;
  std::vector<std::uint32_t> keys;

  // The viewport and the layer role depend on the wl_surface, so they go before it. All this needs
  // a live connection.
  ~Surface() {
    if (buffer) wl_buffer_destroy(buffer);
    if (data != MAP_FAILED) munmap(data, size);
    if (viewport) wp_viewport_destroy(viewport);
    if (layer) zwlr_layer_surface_v1_destroy(layer);
    if (surface) wl_surface_destroy(surface);
  }
};

}  // namespace

// Holds raw protocol objects that ~TestClient releases, since the order matters and the connection
// must still be open.
struct TestClient::State {
  std::string error;
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  wl_pointer* pointer = nullptr;
  wl_keyboard* keyboard = nullptr;
  Surface* focused = nullptr;  // the surface that has the keyboard
  zwlr_layer_shell_v1* layerShell = nullptr;
  wp_viewporter* viewporter = nullptr;
  zwlr_virtual_pointer_manager_v1* pointerManager = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboardManager = nullptr;
  zwlr_virtual_pointer_v1* virtualPointer = nullptr;
  zwp_virtual_keyboard_v1* virtualKeyboard = nullptr;
  std::unique_ptr<OutputList> outputs;
  // Held by pointer so that a growing vector leaves the addresses given to listeners valid. A
  // target's index is the number addTarget returns, so targets are not removed one by one.
  std::vector<std::unique_ptr<Surface>> backgrounds, targets;
  Surface* under = nullptr;  // the surface the pointer is over

  // Returns once the compositor has handled every request sent before it and the events it sent
  // until then have run their callbacks. A negative result means the connection is lost; the
  // reason goes to error.
  bool roundtrip() {
    if (wl_display_roundtrip(display) >= 0) return true;
    error = connectionError(display).message;
    return false;
  }
  // Blocks until at least one event has been handled, so it belongs in a loop on a flag that a
  // callback sets.
  bool dispatch() {
    if (wl_display_dispatch(display) >= 0) return true;
    error = connectionError(display).message;
    return false;
  }
  // Null for a surface in neither list, which callers take as "over none of ours".
  Surface* find(wl_surface* surface) {
    for (auto* list : {&backgrounds, &targets})
      for (auto& s : *list)
        if (s->surface == surface) return s.get();
    return nullptr;
  }
  Surface* makeSurface(std::size_t output, zwlr_layer_shell_v1_layer layer);
  bool show(Surface& s, int logicalWidth, int logicalHeight);
};

namespace {

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* s = static_cast<TestClient::State*>(data);
  // Binding above the advertised version is a protocol error, hence the minimum: a compositor
  // offering 6 where 4 is wanted gets 4, one offering 3 gets 3.
  auto bind = [&](const wl_interface* iface, uint32_t want) {
    return wl_registry_bind(registry, name, iface, std::min(version, want));
  };
  // Other interfaces are passed over, and the constructor checks afterwards that each needed field
  // was filled. Only the first seat is taken.
  if (!std::strcmp(interface, wl_compositor_interface.name))
    s->compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  else if (!std::strcmp(interface, wl_shm_interface.name))
    s->shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  else if (!std::strcmp(interface, wl_seat_interface.name) && !s->seat)
    s->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
  else if (!std::strcmp(interface, zwlr_layer_shell_v1_interface.name))
    s->layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
  else if (!std::strcmp(interface, wp_viewporter_interface.name))
    s->viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  else if (!std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
    s->pointerManager = static_cast<zwlr_virtual_pointer_manager_v1*>(bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
  else if (!std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name))
    s->keyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
}
// Empty, but it must exist: libwayland aborts when an event arrives whose listener entry is null.
// The other empty handlers below are there for the same reason.
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

// The acknowledgement must come before the commit that carries the first buffer. Only zero sizes
// are filled in, so a background asked for as 0 x 0 becomes, say, 800 x 600, and a later configure
// no longer changes it.
void onConfigure(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t width, uint32_t height) {
  auto* s = static_cast<Surface*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  if (s->logicalWidth == 0) s->logicalWidth = int(width);
  if (s->logicalHeight == 0) s->logicalHeight = int(height);
  s->configured = true;
}
void onClosed(void*, zwlr_layer_surface_v1*) {}
const zwlr_layer_surface_v1_listener kLayerListener = {onConfigure, onClosed};

// The compositor answers a frame request when it is time to draw the next frame, which show's
// callers take as the sign that this one is up. The callback fires once and is ours to destroy.
void onFrameDone(void* data, wl_callback* callback, uint32_t) {
  static_cast<Surface*>(data)->shown = true;
  wl_callback_destroy(callback);
}
const wl_callback_listener kFrameListener = {onFrameDone};

// Motion events name no surface, so the one entered is kept in under for onMotion. Enter carries a
// position itself, so a pointer that arrives and stays still is recorded too.
void onEnter(void* data, wl_pointer* pointer, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  auto* c = static_cast<TestClient::State*>(data);
  // No cursor over our surfaces: a headless compositor draws its cursor into
  // the frames it renders, so copies would show it over the pattern.
  wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
  c->under = c->find(surface);
  if (c->under) c->under->pointer = {true, wl_fixed_to_double(x), wl_fixed_to_double(y)};
}
void onLeave(void* data, wl_pointer*, uint32_t, wl_surface*) { static_cast<TestClient::State*>(data)->under = nullptr; }
void onMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  auto* c = static_cast<TestClient::State*>(data);
  if (c->under) c->under->pointer = {true, wl_fixed_to_double(x), wl_fixed_to_double(y)};
}
void onButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void onPointerFrame(void*, wl_pointer*) {}
void onAxisSource(void*, wl_pointer*, uint32_t) {}
void onAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void onAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}
// The last entry may be null: it is for an event of seat version 8, and the seat is bound at 5 at
// most.
const wl_pointer_listener kPointerListener = {onEnter,        onLeave,      onMotion,   onButton,      onAxis,
                                              onPointerFrame, onAxisSource, onAxisStop, onAxisDiscrete, nullptr};

// The descriptor is ours once received and would leak if left open. The keymap itself is not
// needed, as keys are recorded by raw code.
void onKeymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
// The array of keys already held on entering is ignored: only presses made afterwards are
// recorded.
void onKeyboardEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
  auto* c = static_cast<TestClient::State*>(data);
  c->focused = c->find(surface);
}
void onKeyboardLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) { static_cast<TestClient::State*>(data)->focused = nullptr; }
void onKey(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
  auto* c = static_cast<TestClient::State*>(data);
  if (c->focused && state == WL_KEYBOARD_KEY_STATE_PRESSED) c->focused->keys.push_back(key);
}
void onModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboardListener = {onKeymap, onKeyboardEnter, onKeyboardLeave, onKey, onModifiers, onRepeatInfo};

// The default keymap, as the virtual keyboard must send one before any key.
bool sendKeymap(zwp_virtual_keyboard_v1* keyboard) {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return false;
  // Null names choose libxkbcommon's defaults, which variables such as XKB_DEFAULT_LAYOUT can
  // change.
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
  char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
  bool sent = false;
  if (text) {
    // The terminating null is counted, written and announced as part of the size.
    const std::size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("quillglass-test-keymap", MFD_CLOEXEC);
    if (fd >= 0 && write(fd, text, size) == ssize_t(size)) {
      zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
      sent = true;
    }
    // libwayland duplicates a descriptor when it queues the request, so ours can be closed before
    // anything is sent.
    if (fd >= 0) close(fd);
    free(text);
  }
  // Does nothing for null, so a keymap that failed to compile needs no branch of its own.
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return sent;
}

}  // namespace

// Leaves the surface uncommitted, so that the caller can set anchor, margins and the like before
// show commits them together. The list owns the result; output must be a valid index.
Surface* TestClient::State::makeSurface(std::size_t output, zwlr_layer_shell_v1_layer layerKind) {
  auto s = std::make_unique<Surface>();
  s->client = this;
  s->output = output;
  s->surface = wl_compositor_create_surface(compositor);
  s->viewport = wp_viewporter_get_viewport(viewporter, s->surface);
  s->layer = zwlr_layer_shell_v1_get_layer_surface(layerShell, s->surface, outputs->outputs()[output]->handle,
                                                   layerKind, "quillglass-test");
  // The address stays good after the move below: only the owning pointer moves, not the Surface.
  zwlr_layer_surface_v1_add_listener(s->layer, &kLayerListener, s.get());
  auto& list = layerKind == ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND ? backgrounds : targets;
  list.push_back(std::move(s));
  return list.back().get();
}

// Sizes the buffer in physical pixels by the output's true scale and shows
// it through a viewport of the logical size: one buffer pixel per screen pixel.
bool TestClient::State::show(Surface& s, int logicalWidth, int logicalHeight) {
  s.logicalWidth = logicalWidth;
  s.logicalHeight = logicalHeight;
  zwlr_layer_surface_v1_set_size(s.layer, uint32_t(logicalWidth), uint32_t(logicalHeight));
  // The first commit must carry no buffer: it asks for the configure event, and attaching one
  // before that is a protocol error.
  wl_surface_commit(s.surface);
  while (!s.configured)
    if (!dispatch()) return false;
  const OutputGeometry g = outputs->outputs()[s.output]->geometry;
  const Scale scale = trueScale(g);
  // Rounds to the nearest pixel: 533 logical at scale 1.5 is 799.5, which becomes 800.
  const int width = int(s.logicalWidth * scale.x + 0.5), height = int(s.logicalHeight * scale.y + 0.5);
  const int stride = width * 4;
  s.size = std::size_t(stride) * height;
  const int fd = memfd_create("quillglass-test-surface", MFD_CLOEXEC);
  // A new memfd is empty, and touching mapped pages past its end raises SIGBUS, so it is sized
  // before it is mapped.
  if (fd < 0 || ftruncate(fd, off_t(s.size)) != 0) {
    error = "no shared memory for a test surface";
    if (fd >= 0) close(fd);
    return false;
  }
  s.data = mmap(nullptr, s.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (s.data == MAP_FAILED) {
    close(fd);
    error = "no shared memory for a test surface";
    return false;
  }
  auto* px = static_cast<std::uint32_t*>(s.data);
  // Counts from the surface's own corner, which for a background is the output's corner. At x 300,
  // y 5 on output 1 the pattern gives 0xff2c0548: 0x2c is 300's low byte, and its high bit lands
  // in the last byte.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) px[std::size_t(y) * width + x] = s.colour ? s.colour : patternAt(x, y, s.output);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(s.size));
  s.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and the mapping outlives the descriptor, so both can
  // go now.
  wl_shm_pool_destroy(pool);
  close(fd);
  wp_viewport_set_destination(s.viewport, s.logicalWidth, s.logicalHeight);
  wl_surface_attach(s.surface, s.buffer, 0, 0);
  // Damage is in surface coordinates, hence the logical size and not the buffer's.
  wl_surface_damage(s.surface, 0, 0, s.logicalWidth, s.logicalHeight);
  // The frame request belongs to the state being committed, so it must come before the commit. The
  // caller waits for shown.
  wl_callback_add_listener(wl_surface_frame(s.surface), &kFrameListener, &s);
  wl_surface_commit(s.surface);
  return true;
}

// Stops at the first failure with error set; the destructor's null checks cope with whatever was
// made by then.
TestClient::TestClient(const std::string& socket) : s_(std::make_unique<State>()) {
  State& s = *s_;
  s.display = wl_display_connect(socket.c_str());
  if (!s.display) {
    s.error = "cannot connect to " + socket;
    return;
  }
  s.outputs = std::make_unique<OutputList>(s.display);
  if (s.outputs->error()) {
    s.error = s.outputs->error().message;
    return;
  }
  s.registry = wl_display_get_registry(s.display);
  wl_registry_add_listener(s.registry, &kRegistryListener, &s);
  // The compositor announces its globals in answer to get_registry, so after one round trip
  // onGlobal has seen them all.
  if (!s.roundtrip()) return;
  if (!s.compositor || !s.shm || !s.seat || !s.layerShell || !s.viewporter || !s.pointerManager || !s.keyboardManager) {
    s.error = "the compositor lacks a global the tests need";
    return;
  }
  s.virtualPointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(s.pointerManager, s.seat);
  s.virtualKeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(s.keyboardManager, s.seat);
  if (!sendKeymap(s.virtualKeyboard)) {
    s.error = "no keymap for the virtual keyboard";
    return;
  }
  // The devices give the seat its pointer.
  if (!s.roundtrip()) return;
  // Asking a seat for a device kind it has never had is a protocol error, hence the round trip
  // first.
  s.pointer = wl_seat_get_pointer(s.seat);
  wl_pointer_add_listener(s.pointer, &kPointerListener, &s);
  s.keyboard = wl_seat_get_keyboard(s.seat);
  wl_keyboard_add_listener(s.keyboard, &kKeyboardListener, &s);
  s.roundtrip();
}

TestClient::~TestClient() {
  State& s = *s_;
  if (!s.display) return;
  // Cleared by hand because State is destroyed only after this body, when the connection is
  // already closed.
  s.backgrounds.clear();
  s.targets.clear();
  if (s.pointer) wl_pointer_release(s.pointer);
  if (s.keyboard) wl_keyboard_release(s.keyboard);
  if (s.virtualPointer) zwlr_virtual_pointer_v1_destroy(s.virtualPointer);
  if (s.virtualKeyboard) zwp_virtual_keyboard_v1_destroy(s.virtualKeyboard);
  if (s.pointerManager) zwlr_virtual_pointer_manager_v1_destroy(s.pointerManager);
  // Frees the client's object only; no request goes out.
  if (s.keyboardManager) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(s.keyboardManager));
  if (s.viewporter) wp_viewporter_destroy(s.viewporter);
  if (s.layerShell) zwlr_layer_shell_v1_destroy(s.layerShell);
  if (s.seat) wl_seat_release(s.seat);
  if (s.shm) wl_shm_destroy(s.shm);
  if (s.compositor) wl_compositor_destroy(s.compositor);
  if (s.registry) wl_registry_destroy(s.registry);
  s.outputs.reset();
  // Lets the compositor handle the destroy requests before the connection closes.
  wl_display_roundtrip(s.display);
  wl_display_disconnect(s.display);
}

const std::string& TestClient::error() const { return s_->error; }
wl_display* TestClient::display() const { return s_->display; }
// Needs a successful connect: before that there is no list to refer to.
OutputList& TestClient::outputs() { return *s_->outputs; }

bool TestClient::sync() { return s_->roundtrip(); }

bool TestClient::paintBackgrounds() {
  State& s = *s_;
  const std::size_t count = s.outputs->outputs().size();
  for (std::size_t i = 0; i < count; ++i) {
    Surface* bg = s.makeSurface(i, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND);
    // Size 0 x 0 is allowed only with opposite edges anchored, and then means "as large as the
    // output".
    zwlr_layer_surface_v1_set_anchor(bg->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // With -1 the surface ignores space that panels reserve and covers the whole output, so
    // pattern and output pixels line up.
    zwlr_layer_surface_v1_set_exclusive_zone(bg->layer, -1);
    if (!s.show(*bg, 0, 0)) return false;
  }
  // Waits only after every background is committed, so the outputs can draw at the same time.
  for (auto& bg : s.backgrounds)
    while (!bg->shown)
      if (!s.dispatch()) return false;
  // Over a background, which hides the cursor.
  const OutputGeometry& g = s.outputs->outputs()[0]->geometry;
  return movePointer(g.logicalX + g.logicalWidth / 2, g.logicalY + g.logicalHeight / 2);
}

int TestClient::addTarget(std::size_t output, int left, int top, int width, int height, bool takesKeyboard) {
  State& s = *s_;
  Surface* t = s.makeSurface(output, ZWLR_LAYER_SHELL_V1_LAYER_TOP);
  // Any value but 0 makes show fill with it instead of the pattern.
  t->colour = 0xff20a040u;
  zwlr_layer_surface_v1_set_anchor(t->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
  // The order is top, right, bottom, left; only the anchored edges' margins count.
  zwlr_layer_surface_v1_set_margin(t->layer, top, 0, 0, left);
  if (takesKeyboard)
    zwlr_layer_surface_v1_set_keyboard_interactivity(t->layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
  if (!s.show(*t, width, height)) return -1;
  while (!t->shown)
    if (!s.dispatch()) return -1;
  return int(s.targets.size()) - 1;
}

bool TestClient::movePointer(double layoutX, double layoutY) {
  State& s = *s_;
  // Absolute motion is a fraction of the layout's bounding box.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The first output sets the box outright. Starting from zeros would stretch it to the origin
  // even where no output lies.
  bool first = true;
  for (const Output* o : s.outputs->outputs()) {
    const OutputGeometry& g = o->geometry;
    x0 = first ? g.logicalX : std::min(x0, g.logicalX);
    y0 = first ? g.logicalY : std::min(y0, g.logicalY);
    x1 = first ? g.logicalX + g.logicalWidth : std::max(x1, g.logicalX + g.logicalWidth);
    y1 = first ? g.logicalY + g.logicalHeight : std::max(y1, g.logicalY + g.logicalHeight);
    first = false;
  }
  // For two 800 x 600 outputs side by side the box is 1600 x 600, so layout point (1200, 300) is
  // sent as 1200/1600 and 300/600, the middle of the second. The point must not lie left of or
  // above the box, as the offsets are unsigned, and fractions of a pixel are dropped.
  zwlr_virtual_pointer_v1_motion_absolute(s.virtualPointer, 0, uint32_t(layoutX - x0), uint32_t(layoutY - y0),
                                          uint32_t(x1 - x0), uint32_t(y1 - y0));
  zwlr_virtual_pointer_v1_frame(s.virtualPointer);
  // Two round trips: the compositor handles the motion, then what it sent us.
  return s.roundtrip() && s.roundtrip();
}

bool TestClient::button(std::uint32_t code, bool down) {
  State& s = *s_;
  zwlr_virtual_pointer_v1_button(s.virtualPointer, 0, code,
                                 down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  // Closes the group of pointer events, so the button counts as one complete action.
  zwlr_virtual_pointer_v1_frame(s.virtualPointer);
  return s.roundtrip() && s.roundtrip();
}

void TestClient::sendInvalidRequest() {
  State& s = *s_;
  wl_surface* surface = wl_compositor_create_surface(s.compositor);
  // Layer 7 is outside the protocol's range of 0 to 3.
  zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(s.layerShell, surface, nullptr, 7, "quillglass-test");
  // Sends without reading, so the error surfaces at the next round trip, and this client is of no
  // use from then on.
  wl_display_flush(s.display);
  // The compositor drops the connection on the first: the rest never matter.
  zwlr_layer_surface_v1_destroy(layer);
  wl_surface_destroy(surface);
}

bool TestClient::tapKey(std::uint32_t key) {
  State& s = *s_;
  zwp_virtual_keyboard_v1_key(s.virtualKeyboard, 0, key, WL_KEYBOARD_KEY_STATE_PRESSED);
  // Stamped one millisecond after the press, so the two are in order in time as well.
  zwp_virtual_keyboard_v1_key(s.virtualKeyboard, 1, key, WL_KEYBOARD_KEY_STATE_RELEASED);
  return s.roundtrip() && s.roundtrip();
}

bool TestClient::key(std::uint32_t key, bool down) {
  State& s = *s_;
  zwp_virtual_keyboard_v1_key(s.virtualKeyboard, 0, key, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  return s.roundtrip();
}

bool TestClient::modifiers(std::uint32_t depressed) {
  State& s = *s_;
  // Replaces the whole state: latched, locked and group are zero, and a mask of 0 lets go of
  // everything held.
  zwp_virtual_keyboard_v1_modifiers(s.virtualKeyboard, depressed, 0, 0, 0);
  return s.roundtrip();
}

bool TestClient::replugKeyboard() {
  State& s = *s_;
  // Our own keyboard object goes dead with the device, as everyone's does.
  if (s.keyboard) wl_keyboard_release(s.keyboard);
  // Nulled so that the destructor does not release it again if a step below fails.
  s.keyboard = nullptr;
  // The released object gets no leave event, so the focus is dropped here.
  s.focused = nullptr;
  zwp_virtual_keyboard_v1_destroy(s.virtualKeyboard);
  s.virtualKeyboard = nullptr;
  // Has the compositor handle the removal before a new device exists; otherwise the two could
  // merge into no visible change.
  if (!s.roundtrip()) return false;
  s.virtualKeyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(s.keyboardManager, s.seat);
  if (!sendKeymap(s.virtualKeyboard)) {
    s.error = "no keymap for the virtual keyboard";
    return false;
  }
  if (!s.roundtrip()) return false;
  s.keyboard = wl_seat_get_keyboard(s.seat);
  wl_keyboard_add_listener(s.keyboard, &kKeyboardListener, &s);
  // If a target has the focus, the new object's enter event arrives here and sets focused again.
  return s.roundtrip();
}

// An index outside the list throws std::out_of_range, and so does addTarget's -1, which turns into
// a huge unsigned number.
std::vector<std::uint32_t> TestClient::keysOn(int target) const { return s_->targets.at(std::size_t(target))->keys; }

PointerSeen TestClient::pointerOn(int target) const { return s_->targets.at(std::size_t(target))->pointer; }

}  // namespace qg::wayland::test
