#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

// Windows come and go while the harness looks at them; a request on a window
// that has just gone is no failure of the harness.
int g_xerrors = 0;
int IgnoreXError(Display*, XErrorEvent*) {
  ++g_xerrors;
  return 0;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.w << "x" << r.h << "+" << r.x << "+" << r.y;
}

std::ostream& operator<<(std::ostream& os, const TopWindow& w) {
  return os << "0x" << std::hex << w.id << std::dec << " " << w.rect;
}

uint32_t PatternAt(int x, int y) {
  const uint32_t r = uint32_t(x) & 0xFF, g = uint32_t(y) & 0xFF;
  const uint32_t b = ((uint32_t(x) >> 8) & 0xF) << 3 | ((uint32_t(y) >> 8) & 0x7);
  return r << 16 | g << 8 | b;
}

std::string Hex(uint32_t rgb) {
  std::ostringstream os;
  os << "#" << std::hex << std::setw(6) << std::setfill('0') << rgb;
  return os.str();
}

XServer& XServer::Get() {
  static XServer server;
  return server;
}

Atom XServer::A(const char* name) { return XInternAtom(dpy_, name, False); }

void XServer::Start(const Desktop& desktop, const std::string& logDir) {
  desktop_ = desktop;
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  std::string serverLog;
  if (desktop.monitorSizes.empty()) {
    SpawnOptions xo;
    xo.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
               std::to_string(width_) + "x" + std::to_string(height_) + "x24",
               "-dpi", "96", "-nolisten", "tcp", "-noreset"};
    xo.env = CurrentEnv();
    xo.logFile = serverLog = logDir + "/xvfb.log";
    xo.keepFds = {fds[1]};
    xvfb_ = Child(xo);
  } else {
    serverLog = logDir + "/xorg.log";
    StartXorg(fds[1], logDir);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  while (poll(&p, 1, 15000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("the X server did not start:\n" + Tail(ReadTextFile(serverLog)));
  name_ = ":" + number;
  if (!desktop.monitorSizes.empty()) PlaceMonitors(logDir);

  dpy_ = XOpenDisplay(name_.c_str());
  if (!dpy_) throw std::runtime_error("cannot open display " + name_);
  XSetErrorHandler(IgnoreXError);
  root_ = DefaultRootWindow(dpy_);
  int ev, err, major, minor;
  if (!XTestQueryExtension(dpy_, &ev, &err, &major, &minor)) throw std::runtime_error("the X server has no XTEST");
  if (!XShapeQueryExtension(dpy_, &ev, &err)) throw std::runtime_error("the X server has no SHAPE");
  width_ = DisplayWidth(dpy_, DefaultScreen(dpy_));
  height_ = DisplayHeight(dpy_, DefaultScreen(dpy_));
  monitors_.clear();
  if (desktop.monitorSizes.empty()) {
    monitors_.push_back({0, 0, width_, height_});
  } else {
    int x = 0;
    for (auto [w, h] : desktop.monitorSizes) {
      monitors_.push_back({x, 0, w, h});
      x += w;
    }
    if (x != width_) throw std::runtime_error("RandR did not place the monitors: the screen is " + std::to_string(width_) +
                                              " wide\n" + Tail(ReadTextFile(logDir + "/xrandr.log")));
  }

  if (desktop.wm != "none") StartWindowManager(logDir);
  if (desktop.compositor != "none") StartCompositor(logDir);
  PaintPattern();
}

void XServer::StartXorg(int displayFd, const std::string& logDir) {
  // The dummy driver, with room for the whole row of monitors; no input
  // devices of the machine, no VT.
  // NOTE: the driver grows its frame buffer only within a virtual size
  // larger than the first mode; 4096x2048 is also the pattern's extent.
  int totalW = 0, maxH = 0;
  for (auto [w, h] : desktop_.monitorSizes) {
    totalW += w;
    maxH = std::max(maxH, h);
  }
  const std::string conf = logDir + "/xorg.conf";
  std::ofstream(conf) << "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 256000\nEndSection\n"
                         "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0-1000.0\n"
                         "  VertRefresh 5.0-200.0\nEndSection\n"
                         "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  Monitor \"monitor\"\n"
                         "  DefaultDepth 24\n  SubSection \"Display\"\n    Depth 24\n    Virtual "
                      << std::max(totalW, 4096) << " " << std::max(maxH, 2048)
                      << "\n  EndSubSection\nEndSection\n"
                         "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n"
                         "  Option \"AutoEnableDevices\" \"false\"\n  Option \"DontVTSwitch\" \"true\"\nEndSection\n";
  const std::string confDir = logDir + "/xorg.conf.d";
  std::filesystem::create_directories(confDir);
  SpawnOptions xo;
  xo.argv = {"Xorg", "-displayfd", std::to_string(displayFd), "-config", conf, "-configdir", confDir,
             "-logfile", logDir + "/xorg.log", "-dpi", "96", "-nolisten", "tcp", "-noreset", "-novtswitch"};
  xo.env = CurrentEnv();
  xo.logFile = logDir + "/xorg.out";
  xo.keepFds = {displayFd};
  xvfb_ = Child(xo);
}

void XServer::PlaceMonitors(const std::string& logDir) {
  const std::string log = logDir + "/xrandr.log";
  Env env = CurrentEnv();
  env["DISPLAY"] = name_;
  auto run = [&](std::vector<std::string> argv) {
    SpawnOptions o;
    o.argv = std::move(argv);
    o.env = env;
    o.logFile = log;
    auto code = RunToEnd(o, 20s);
    if (!code || *code != 0) {
      std::string cmd;
      for (const auto& a : o.argv) cmd += a + " ";
      throw std::runtime_error(cmd + "failed\n" + Tail(ReadTextFile(log)));
    }
  };
  // One 60 Hz mode per size (the dummy driver shows whatever it is given).
  auto modeName = [](int w, int h) { return "qg" + std::to_string(w) + "x" + std::to_string(h); };
  std::vector<std::string> made;
  int totalW = 0, maxH = 0;
  for (size_t i = 0; i < desktop_.monitorSizes.size(); ++i) {
    auto [w, h] = desktop_.monitorSizes[i];
    const std::string name = modeName(w, h);
    if (std::find(made.begin(), made.end(), name) == made.end()) {
      const int ht = w + 160, vt = h + 30;
      char clock[32];
      std::snprintf(clock, sizeof clock, "%.2f", ht * vt * 60.0 / 1e6);
      run({"xrandr", "--newmode", name, clock, std::to_string(w), std::to_string(w + 48), std::to_string(w + 80),
           std::to_string(ht), std::to_string(h), std::to_string(h + 3), std::to_string(h + 8), std::to_string(vt),
           "-hsync", "+vsync"});
      made.push_back(name);
    }
    run({"xrandr", "--addmode", "DUMMY" + std::to_string(i), name});
    totalW += w;
    maxH = std::max(maxH, h);
  }
  std::vector<std::string> argv{"xrandr", "--fb", std::to_string(totalW) + "x" + std::to_string(maxH)};
  int x = 0;
  for (size_t i = 0; i < desktop_.monitorSizes.size(); ++i) {
    auto [w, h] = desktop_.monitorSizes[i];
    for (const auto& a : {std::string("--output"), "DUMMY" + std::to_string(i), std::string("--mode"), modeName(w, h),
                          std::string("--pos"), std::to_string(x) + "x0"})
      argv.push_back(a);
    if (int(i) == desktop_.primary) argv.push_back("--primary");
    x += w;
  }
  run(argv);
  run({"xrandr", "--listmonitors"});
}

void XServer::StartWindowManager(const std::string& logDir) {
  SpawnOptions wo;
  wo.env = CurrentEnv();
  wo.env["DISPLAY"] = name_;
  // Each manager's stock settings, whatever a user's home holds.
  const std::string home = logDir + "/home";
  std::filesystem::create_directories(home);
  wo.env["HOME"] = home;
  wo.env["XDG_CONFIG_HOME"] = home + "/.config";
  wo.env.erase("DBUS_SESSION_BUS_ADDRESS");
  const std::string& wm = desktop_.wm;
  if (wm == "openbox") {
    wo.argv = {"openbox", "--sm-disable"};
    if (std::filesystem::exists("/etc/xdg/openbox/rc.xml")) {
      wo.argv.push_back("--config-file");
      wo.argv.push_back("/etc/xdg/openbox/rc.xml");
    }
  } else if (wm == "fluxbox") {
    // No tool bar: a window of the manager's that would sit on the pattern;
    // no wallpaper of the style's over the pattern.
    const std::string dir = home + "/.fluxbox";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/init") << "session.screen0.toolbar.visible: false\n"
                                 << "session.styleOverlay: " << dir << "/overlay\n";
    std::ofstream(dir + "/overlay") << "background: none\n";
    wo.argv = {"fluxbox", "-rc", dir + "/init"};
  } else if (wm == "icewm") {
    // No task bar: it is a window of the manager's that would sit on the
    // pattern.
    std::filesystem::create_directories(home + "/.icewm");
    std::ofstream(home + "/.icewm/preferences") << "ShowTaskBar=0\n";
    wo.argv = {"icewm"};
  } else if (wm == "xfwm4") {
    // NOTE: xfwm4 reads its settings through xfconfd, which it reaches on a
    // session bus; without one it gives up at start.
    wo.env["NO_AT_BRIDGE"] = "1";
    wo.argv = {"dbus-run-session", "--", "xfwm4", "--sm-client-disable",
               std::string("--compositor=") + (desktop_.compositor == "xfwm4" ? "on" : "off")};
  } else {
    throw std::runtime_error("unknown window manager " + wm);
  }
  wo.logFile = logDir + "/" + wm + ".log";
  wm_ = Child(wo);
  if (!WaitForWindowManager(20s))
    throw std::runtime_error(wm + " did not take the screen:\n" + Tail(ReadTextFile(wo.logFile)));
}

void XServer::StartCompositor(const std::string& logDir) {
  const std::string& c = desktop_.compositor;
  std::string log = logDir + "/" + c + ".log";
  if (c == "picom") {
    SpawnOptions co;
    co.env = CurrentEnv();
    co.env["DISPLAY"] = name_;
    co.argv = {"picom", "--backend", "xrender", "--config", "/dev/null"};
    co.logFile = log;
    compositor_ = Child(co);
  } else if (c != "xfwm4") {
    throw std::runtime_error("unknown compositor " + c);
  } else if (desktop_.wm != "xfwm4") {
    throw std::runtime_error("xfwm4's compositor needs xfwm4 as the window manager");
  }
  if (!WaitFor([&] { return Composited(); }, 20s))
    throw std::runtime_error(c + " did not take _NET_WM_CM_S0:\n" + Tail(ReadTextFile(log)));
}

bool XServer::Composited() {
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy_));
  return XGetSelectionOwner(dpy_, A(selection.c_str())) != None;
}

bool XServer::WaitForWindowManager(std::chrono::milliseconds timeout) {
  return WaitFor(
      [&] {
        if (!wm_.Running()) return false;
        Atom check = A("_NET_SUPPORTING_WM_CHECK");
        auto windowProp = [&](Window w) -> Window {
          Atom type;
          int format;
          unsigned long n, after;
          unsigned char* data = nullptr;
          Window result = 0;
          if (XGetWindowProperty(dpy_, w, check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after, &data) ==
                  Success &&
              data && n == 1)
            result = *reinterpret_cast<Window*>(data);
          if (data) XFree(data);
          return result;
        };
        Window w = windowProp(root_);
        return w && windowProp(w) == w;
      },
      timeout);
}

void XServer::PaintPattern() {
  if (!pattern_) {
    const int depth = DefaultDepth(dpy_, DefaultScreen(dpy_));
    Visual* visual = DefaultVisual(dpy_, DefaultScreen(dpy_));
    if (depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
      throw std::runtime_error("the screen is not 24-bit RGB");
    XImage* img = XCreateImage(dpy_, visual, 24, ZPixmap, 0, nullptr, width_, height_, 32, 0);
    img->data = static_cast<char*>(malloc(size_t(img->bytes_per_line) * height_));
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) XPutPixel(img, x, y, PatternAt(x, y));
    pattern_ = XCreatePixmap(dpy_, root_, width_, height_, 24);
    GC gc = XCreateGC(dpy_, pattern_, 0, nullptr);
    XPutImage(dpy_, pattern_, gc, img, 0, 0, 0, 0, width_, height_);
    XFreeGC(dpy_, gc);
    XDestroyImage(img);
  }
  ShowOnRoot(pattern_);
}

void XServer::PaintSolid(uint32_t rgb) {
  if (solid_) XFreePixmap(dpy_, solid_);
  solid_ = XCreatePixmap(dpy_, root_, width_, height_, 24);
  GC gc = XCreateGC(dpy_, solid_, 0, nullptr);
  XSetForeground(dpy_, gc, rgb);
  XFillRectangle(dpy_, solid_, gc, 0, 0, unsigned(width_), unsigned(height_));
  XFreeGC(dpy_, gc);
  ShowOnRoot(solid_);
}

void XServer::ShowOnRoot(Pixmap pixmap) {
  XSetWindowBackgroundPixmap(dpy_, root_, pixmap);
  XClearWindow(dpy_, root_);
  // Compositors paint the desktop from the wallpaper properties, not from
  // the root window's background.
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    unsigned long id = pixmap;
    XChangeProperty(dpy_, root_, A(name), XA_PIXMAP, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&id), 1);
  }
  XSync(dpy_, False);
}

void XServer::Stop() {
  if (dpy_) {
    XCloseDisplay(dpy_);
    dpy_ = nullptr;
  }
  compositor_.Stop();
  wm_.Stop();
  xvfb_.Stop();
}

void XServer::MoveTo(int x, int y) {
  XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, CurrentTime);
  XSync(dpy_, False);
}

void XServer::Button(unsigned button, bool press) {
  XTestFakeButtonEvent(dpy_, button, press, CurrentTime);
  XSync(dpy_, False);
}

void XServer::Key(unsigned long keysym, bool press) {
  KeyCode code = XKeysymToKeycode(dpy_, keysym);
  XTestFakeKeyEvent(dpy_, code, press, CurrentTime);
  XSync(dpy_, False);
}

void XServer::TapKey(unsigned long keysym) {
  Key(keysym, true);
  std::this_thread::sleep_for(30ms);
  Key(keysym, false);
}

void XServer::ReleaseEverything() {
  if (!dpy_) return;
  for (unsigned b = 1; b <= 3; ++b) XTestFakeButtonEvent(dpy_, b, False, CurrentTime);
  XSync(dpy_, False);
}

std::pair<int, int> XServer::Pointer() {
  Window r, c;
  int rx = 0, ry = 0, wx, wy;
  unsigned mask;
  XQueryPointer(dpy_, root_, &r, &c, &rx, &ry, &wx, &wy, &mask);
  return {rx, ry};
}

bool XServer::HasWmState(Window w) {
  Atom type = None;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(dpy_, w, A("WM_STATE"), 0, 2, False, AnyPropertyType, &type, &format, &n, &after, &data);
  if (data) XFree(data);
  return type != None;
}

std::optional<Window> XServer::FindClient(Window w, int depth) {
  if (HasWmState(w)) return w;
  if (depth == 0) return std::nullopt;
  Window r, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy_, w, &r, &parent, &children, &n)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < n && !found; ++i) found = FindClient(children[i], depth - 1);
  if (children) XFree(children);
  return found;
}

std::vector<TopWindow> XServer::TopWindows() {
  XSync(dpy_, False);
  std::vector<TopWindow> result;
  Window r, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy_, root_, &r, &parent, &children, &n)) return result;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, children[i], &a)) continue;
    if (a.map_state != IsViewable || a.c_class == InputOnly) continue;
    // Under a window manager, the program's window sits in a frame.
    Window client = children[i];
    if (HasWindowManager()) {
      auto found = FindClient(children[i], 3);
      if (!found) {
        if (!a.override_redirect) continue;  // the manager's own furniture
      } else {
        client = *found;
      }
    }
    XWindowAttributes ca;
    if (!XGetWindowAttributes(dpy_, client, &ca) || ca.map_state != IsViewable) continue;
    int x = 0, y = 0;
    Window child;
    if (!XTranslateCoordinates(dpy_, client, root_, 0, 0, &x, &y, &child)) continue;
    // Nothing off the screen is seen by a user (openbox keeps a 1x1 window of
    // its own at -100,-100).
    if (x >= width_ || y >= height_ || x + ca.width <= 0 || y + ca.height <= 0) continue;
    result.push_back({client, {x, y, ca.width, ca.height}});
  }
  if (children) XFree(children);
  return result;
}

std::string XServer::DescribeTopWindows() {
  std::ostringstream os;
  auto windows = TopWindows();
  os << windows.size() << " mapped top-level window(s), bottom to top:";
  for (const auto& w : windows) {
    os << "\n  " << w;
    auto o = OpacityProperty(w.id);
    os << " opacity " << (o ? std::to_string(*o) : "none");
    char* name = nullptr;
    if (XFetchName(dpy_, w.id, &name) && name) {
      os << " \"" << name << "\"";
      XFree(name);
    }
  }
  return os.str();
}

bool XServer::Exists(Window w) {
  XWindowAttributes a;
  XSync(dpy_, False);
  return XGetWindowAttributes(dpy_, w, &a) != 0;
}

Window XServer::TopAncestor(Window w) {
  for (;;) {
    Window r, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, w, &r, &parent, &children, &n)) return w;
    if (children) XFree(children);
    if (parent == root_ || parent == 0) return w;
    w = parent;
  }
}

std::optional<int> XServer::OpacityProperty(Window w) {
  Atom type = None;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::optional<int> result;
  if (XGetWindowProperty(dpy_, w, A("_NET_WM_WINDOW_OPACITY"), 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                         &data) == Success &&
      data && n == 1 && format == 32) {
    // Toolkits write alpha * 0x01010101 or round(alpha / 255 * 0xFFFFFFFF);
    // both come back to the same byte.
    const double v = double(uint32_t(*reinterpret_cast<unsigned long*>(data)));
    result = int(v / 4294967295.0 * 255.0 + 0.5);
  }
  if (data) XFree(data);
  return result;
}

std::optional<std::pair<std::string, std::string>> XServer::ClassHint(Window w) {
  XClassHint hint{};
  if (!XGetClassHint(dpy_, w, &hint)) return std::nullopt;
  std::pair<std::string, std::string> result{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return result;
}

std::vector<std::pair<int, int>> XServer::IconSizes(Window w) {
  Atom type = None;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::vector<std::pair<int, int>> sizes;
  if (XGetWindowProperty(dpy_, w, A("_NET_WM_ICON"), 0, 1 << 22, False, XA_CARDINAL, &type, &format, &n, &after,
                         &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items over as longs: width, height, then the pixels.
    const auto* v = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i + 2 <= n;) {
      const unsigned long width = v[i], height = v[i + 1];
      if (width == 0 || height == 0 || i + 2 + width * height > n) break;
      sizes.emplace_back(int(width), int(height));
      i += 2 + width * height;
    }
  }
  if (data) XFree(data);
  return sizes;
}

std::ostream& operator<<(std::ostream& os, const SizeHints& h) {
  os << (h.userPosition ? "USPosition " : "") << (h.userSize ? "USSize " : "")
     << (h.programPosition ? "PPosition " : "") << (h.programSize ? "PSize " : "");
  if (h.increment) os << "increment " << h.increment->first << "x" << h.increment->second << " ";
  if (h.base) os << "base " << h.base->first << "x" << h.base->second;
  return os;
}

std::optional<SizeHints> XServer::NormalHints(Window w) {
  XSizeHints* raw = XAllocSizeHints();
  long supplied = 0;
  std::optional<SizeHints> result;
  if (raw && XGetWMNormalHints(dpy_, w, raw, &supplied)) {
    SizeHints h;
    h.userPosition = raw->flags & USPosition;
    h.userSize = raw->flags & USSize;
    h.programPosition = raw->flags & PPosition;
    h.programSize = raw->flags & PSize;
    if (raw->flags & PResizeInc) h.increment = {raw->width_inc, raw->height_inc};
    if (raw->flags & PBaseSize) h.base = {raw->base_width, raw->base_height};
    result = h;
  }
  if (raw) XFree(raw);
  return result;
}

std::vector<std::string> XServer::AtomList(Window w, const char* property) {
  Atom type = None;
  int format;
  unsigned long n = 0, after;
  unsigned char* data = nullptr;
  std::vector<std::string> result;
  if (XGetWindowProperty(dpy_, w, A(property), 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
      data && format == 32) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < n; ++i) {
      char* s = XGetAtomName(dpy_, atoms[i]);
      if (s) {
        result.emplace_back(s);
        XFree(s);
      }
    }
  }
  if (data) XFree(data);
  return result;
}

std::optional<Window> XServer::FocusWindow() {
  Window focus = 0;
  int revert;
  XGetInputFocus(dpy_, &focus, &revert);
  if (focus == PointerRoot || focus == None) return std::nullopt;
  return focus;
}

bool XServer::FocusIsIn(Window top) {
  Window focus = 0;
  int revert;
  XGetInputFocus(dpy_, &focus, &revert);
  if (focus == PointerRoot) {
    // Keys go to the window under the pointer.
    Window r, child;
    int rx, ry, wx, wy;
    unsigned mask;
    XQueryPointer(dpy_, root_, &r, &child, &rx, &ry, &wx, &wy, &mask);
    return child && (child == top || TopAncestor(top) == child);
  }
  if (focus == None) return false;
  // The focus may sit on the window, on a child of it, or on its frame.
  if (TopAncestor(focus) == TopAncestor(top)) {
    for (Window w = focus;;) {
      if (w == top) return true;
      Window r, parent, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy_, w, &r, &parent, &children, &n)) return false;
      if (children) XFree(children);
      if (parent == root_ || parent == 0) return false;
      w = parent;
    }
  }
  return false;
}

bool XServer::KeyboardHeldByAnother() {
  // The only way to know is to try: a grab that succeeds is let go at once.
  const int r = XGrabKeyboard(dpy_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (r == GrabSuccess) XUngrabKeyboard(dpy_, CurrentTime);
  XSync(dpy_, False);
  return r == AlreadyGrabbed;
}

std::vector<Rect> XServer::ShapeRects(Window w) {
  int count = 0, ordering = 0;
  std::vector<Rect> result;
  XRectangle* rects = XShapeGetRectangles(dpy_, w, ShapeBounding, &count, &ordering);
  for (int i = 0; i < count; ++i) result.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
  if (rects) XFree(rects);
  return result;
}

Image XServer::Grab(const Rect& r) { return GrabWindow(root_, r); }

Image XServer::GrabWindow(Window w, const Rect& r) {
  Image image;
  image.rect = r;
  XImage* x = XGetImage(dpy_, w, r.x, r.y, unsigned(r.w), unsigned(r.h), AllPlanes, ZPixmap);
  if (!x) throw std::runtime_error("XGetImage of a window failed");
  image.px.resize(size_t(r.w) * r.h);
  for (int y = 0; y < r.h; ++y)
    for (int xx = 0; xx < r.w; ++xx) image.px[size_t(y) * r.w + xx] = uint32_t(XGetPixel(x, xx, y)) & 0xFFFFFF;
  XDestroyImage(x);
  return image;
}

bool XServer::WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(25ms);
  }
}

Window XServer::CreatePlainWindow(const Rect& r, const char* title) {
  Window w = XCreateSimpleWindow(dpy_, root_, r.x, r.y, unsigned(r.w), unsigned(r.h), 0, 0, 0x808080);
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = r.x;
  hints.y = r.y;
  hints.width = r.w;
  hints.height = r.h;
  XSetWMNormalHints(dpy_, w, &hints);
  XStoreName(dpy_, w, title);
  XMapRaised(dpy_, w);
  XSync(dpy_, False);
  return w;
}

void XServer::DestroyWindow(Window w) {
  XDestroyWindow(dpy_, w);
  XSync(dpy_, False);
}

}  // namespace e2e
