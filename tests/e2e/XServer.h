// The harness's own X server (Xvfb, or Xorg's dummy driver when the desktop
// has several monitors), its window manager and compositor, the known
// pattern painted on its root window, synthetic input through XTest, and what
// the server shows: windows, their properties and shapes, and pixels.
// One class; its parts live in files by concern: XServer.cpp (start, stop,
// waits), Desktop.cpp (Xorg's dummy driver, the monitors through xrandr, the
// window manager and the compositor), Input.cpp (XTest), Windows.cpp (the
// windows and what they carry) and Pixels.cpp (the pattern, grabbing pixels).
#pragma once
#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Process.h"

namespace e2e {

using namespace std::chrono_literals;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  int Right() const { return x + w; }    // exclusive
  int Bottom() const { return y + h; }  // exclusive
  bool Contains(int px, int py) const { return px >= x && px < Right() && py >= y && py < Bottom(); }
  bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rect& r);

// 0xRRGGBB of the pattern at a screen pixel: x and y (below 4096 and 2048)
// are readable from the colour, so every pixel differs from its neighbours,
// and no pixel equals the negative of any other (blue stays below 0x80, the
// negative's above).
uint32_t PatternAt(int x, int y);
inline uint32_t Negative(uint32_t rgb) { return rgb ^ 0xFFFFFFu; }
std::string Hex(uint32_t rgb);

struct Image {
  Rect rect;  // on the screen
  std::vector<uint32_t> px;
  uint32_t At(int sx, int sy) const { return px[size_t(sy - rect.y) * rect.w + (sx - rect.x)]; }
};

// A window of the program as the harness sees it: the top-level window the
// program made (its client window, under a window manager), and where it is.
struct TopWindow {
  Window id = 0;
  Rect rect;
};
std::ostream& operator<<(std::ostream& os, const TopWindow& w);

// WM_NORMAL_HINTS as far as a window manager's placement and sizing read
// them.
struct SizeHints {
  bool userPosition = false, userSize = false;        // USPosition, USSize
  bool programPosition = false, programSize = false;  // PPosition, PSize
  std::optional<std::pair<int, int>> increment;       // PResizeInc
  std::optional<std::pair<int, int>> base;            // PBaseSize
  std::optional<std::pair<int, int>> min, max;        // PMinSize, PMaxSize
};
std::ostream& operator<<(std::ostream& os, const SizeHints& h);

// The desktop a run of the suite plays on.
struct Desktop {
  // none, openbox, fluxbox, icewm, xfwm4, mutter, muffin, kwin, marco or i3
  std::string wm = "none";
  // none, picom (its XRender backend), picom-fading (the same, fading
  // windows in and out), or the window manager's own: xfwm4, mutter,
  // muffin, kwin or marco (mutter and muffin always composite)
  std::string compositor = "none";
  // Monitors side by side from x 0, as RandR outputs DUMMY0, DUMMY1, ...;
  // none: one Xvfb screen of 1280x1024.
  std::vector<std::pair<int, int>> monitorSizes;
  int primary = 0;  // index into monitorSizes

  // The compositor is the window manager itself.
  bool OwnCompositor() const { return compositor != "none" && compositor == wm; }
  // picom, run beside any window manager.
  bool Picom() const { return compositor == "picom" || compositor == "picom-fading"; }
  // Window managers that paint their own picture over the root window: the
  // pattern is shown in a desktop window of the harness's instead.
  bool PaintsOverRoot() const { return wm == "mutter" || wm == "muffin" || wm == "kwin"; }
};

// What --wm and --compositor accept, and whether a pair makes a desktop
// (empty: it does; otherwise why not).
const std::vector<std::string>& KnownWindowManagers();
const std::vector<std::string>& KnownCompositors();
std::string WhyNotADesktop(const Desktop& d);

class XServer {
 public:
  static XServer& Get();

  // Starts the X server on a free display, then the window manager and the
  // compositor, each waited for until it has taken the screen. Paints the
  // pattern.
  void Start(const Desktop& desktop, const std::string& logDir);
  void Stop();

  Display* Dpy() const { return dpy_; }
  Window Root() const { return root_; }
  const std::string& Name() const { return name_; }  // ":N"
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool HasWindowManager() const { return wm_.Pid() > 0; }
  bool WindowManagerRunning() { return wm_.Running(); }
  const Desktop& Setup() const { return desktop_; }
  // A compositing manager owns _NET_WM_CM_S0: windows are drawn off the
  // screen and the screen is the compositor's picture of them.
  bool Composited();
  // Stops (or lets go on) the process that composites the screen: the
  // compositor's, or the window manager's that composites itself. Stopped,
  // it hears of nothing until it goes on, as a busy one hears late.
  void FreezeCompositor(bool frozen);
  // The monitors as RandR places them (one for Xvfb), and the primary one.
  const std::vector<Rect>& Monitors() const { return monitors_; }
  int PrimaryIndex() const { return desktop_.primary; }

  // Synthetic input, flushed to the server at once.
  void MoveTo(int x, int y);
  void Button(unsigned button, bool press);
  void Key(unsigned long keysym, bool press);
  void TapKey(unsigned long keysym);
  void ReleaseEverything();
  std::pair<int, int> Pointer();

  // Mapped, viewable top-level windows of clients, bottom to top. Under a
  // window manager these are the clients inside its frames.
  std::vector<TopWindow> TopWindows();
  std::string DescribeTopWindows();
  // The root's child under the pointer, input-only ones too.
  std::string DescribeUnderPointer();
  bool Exists(Window w);
  // The frame (the root's child) that holds a window.
  Window TopAncestor(Window w);

  // _NET_WM_WINDOW_OPACITY as 0..255 (none: the property is absent, which
  // means opaque).
  std::optional<int> OpacityProperty(Window w);
  static int OpacityOrOpaque(std::optional<int> o) { return o.value_or(255); }
  std::vector<std::string> AtomList(Window w, const char* property);
  std::optional<SizeHints> NormalHints(Window w);  // none: the property is absent
  // WM_CLASS: the instance name and the class name.
  std::optional<std::pair<std::string, std::string>> ClassHint(Window w);
  // The sizes of the images in _NET_WM_ICON, width by height.
  std::vector<std::pair<int, int>> IconSizes(Window w);
  std::optional<Window> FocusWindow();  // none: PointerRoot or None
  bool FocusIsIn(Window top);
  // A program holds the keyboard (keys go to it whatever the focus).
  bool KeyboardHeldByAnother();
  // The client that made `w` has handled every event the server had sent it
  // before the call: it answered a _NET_WM_PING (a client answers in the
  // order of its events) within `timeout`. True at once for a window that
  // takes no pings.
  bool CaughtUp(Window w, std::chrono::milliseconds timeout);
  // The bounding shape, in the window's own coordinates.
  std::vector<Rect> ShapeRects(Window w);

  Image Grab(const Rect& r);
  // A window's own pixels (under a compositor, what it drew, before any
  // blending); `r` in the window's coordinates.
  Image GrabWindow(Window w, const Rect& r);
  // Stops until cond() holds, polling; false on timeout.
  static bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout);

  // Paints the pattern on the root window again (after a test draws over it).
  void PaintPattern();
  // Paints the root window in one colour instead.
  void PaintSolid(uint32_t rgb);

  // A plain window of the harness's own, e.g. to test what stays above.
  Window CreatePlainWindow(const Rect& r, const char* title);
  void DestroyWindow(Window w);

 private:
  XServer() = default;
  Atom A(const char* name);
  bool WaitForWindowManager(std::chrono::milliseconds timeout);
  bool HasWmState(Window w);
  std::optional<Window> FindClient(Window w, int depth);

  void StartXorg(int displayFd, const std::string& logDir);
  void PlaceMonitors(const std::string& logDir);
  void StartWindowManager(const std::string& logDir);
  void StartCompositor(const std::string& logDir);
  void RunXrandr(const std::vector<std::string>& argv, const std::string& logDir);
  // The xrandr call that puts the monitors side by side.
  std::vector<std::string> LayoutCommand() const;
  void OpenDisplay();
  void ReadMonitors(const std::string& logDir);
  void CreateDesktopWindow();

  Desktop desktop_;
  std::vector<Rect> monitors_;
  Child xvfb_, wm_, compositor_;
  Display* dpy_ = nullptr;
  Window root_ = 0;
  std::string name_;
  int width_ = 1280, height_ = 1024;
  void ShowOnRoot(Pixmap pixmap);
  Pixmap pattern_ = 0, solid_ = 0;
  // Where the window manager paints over the root: the window that shows
  // the pattern, below every other (none elsewhere).
  Window desktopWindow_ = 0;
};

}  // namespace e2e
