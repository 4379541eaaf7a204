// Prints how fast Quillglass grabs and pins on this X server, next to the
// yardsticks: memcpy of the same bytes, Qt's own grab, a plain XGetImage, a
// bare Qt window's start. Run on an otherwise idle Xvfb (scripts/bench.sh);
// --pin-only prints the pin's figures alone (scripts/bench.sh does so again
// under each compositing manager), --grab-only the grab's, --startup-only
// the start-up's (launch to the veil mapped and drawn).
//
// Release to picture is also given as a ratio of a bare Xlib client doing
// the same work (bare_xlib_pin), timed the same way in the same run.
// --quick adds the same pin released as soon as the veil is mapped, as a
// quick capture does: the case where a grab could still see the veil.
// --desktop-window shows the pattern in a desktop window too, for managers
// that paint over the root window. --wait-compositor first waits for a
// compositing manager to take the screen. --managed-bare times the bare
// client once more with a managed window for its pin, as ours is: a window
// manager may treat a new ordinary window to a map animation that an
// override-redirect one escapes.
//
//   quillglass_bench --program build/linux/quillglass --bare build/linux/bench/bare_qt_window
//                    --bare-pin build/linux/bench/bare_xlib_pin [--pin-only | --grab-only | --startup-only] [--quick]
//                    [--desktop-window] [--wait-compositor] [--managed-bare] [--label TEXT]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

// Xlib after Qt: its macros (Bool, Status ...) break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "../tests/support/DesktopWindow.h"
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Backend.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double TimeMedian(int runs, const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    t.push_back(Ms(Clock::now() - t0));
  }
  return Median(t);
}

uint32_t Pattern(int x, int y) {
  return (uint32_t(x * 7 + y) & 0xFF) << 16 | (uint32_t(y * 3) & 0xFF) << 8 | (uint32_t(x ^ y) & 0xFF);
}

// Every pixel of the root window a known colour, so a picture can be told
// from the screen beneath it. Returns the pattern's pixmap.
Pixmap PaintRoot(Display* d, int w, int h) {
  Window root = DefaultRootWindow(d);
  Pixmap pm = XCreatePixmap(d, root, w, h, DefaultDepth(d, DefaultScreen(d)));
  XImage* img = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), DefaultDepth(d, DefaultScreen(d)), ZPixmap, 0,
                             static_cast<char*>(malloc(size_t(w) * h * 4)), w, h, 32, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) XPutPixel(img, x, y, Pattern(x, y));
  GC gc = XCreateGC(d, pm, 0, nullptr);
  XPutImage(d, pm, gc, img, 0, 0, 0, 0, w, h);
  XSetWindowBackgroundPixmap(d, root, pm);
  XClearWindow(d, root);
  // A compositor paints the desktop from the wallpaper property; the pixmap
  // stays for it.
  unsigned long id = pm;
  XChangeProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&id), 1);
  XFreeGC(d, gc);
  XDestroyImage(img);
  XSync(d, False);
  return pm;
}

Atom A(Display* d, const char* name) { return XInternAtom(d, name, False); }

bool Composited(Display* d) {
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
  return XGetSelectionOwner(d, A(d, selection.c_str())) != None;
}

bool WaitUntil(std::chrono::milliseconds timeout, const std::function<bool()>& cond) {
  for (auto deadline = Clock::now() + timeout; Clock::now() < deadline; usleep(20000))
    if (cond()) return true;
  return false;
}

// The pattern in a window of the desktop's type over the whole screen, for
// managers that paint their own background over the root window (mutter,
// muffin, kwin); they keep such a window below all others. False when the
// manager did not show it there.
bool ShowDesktopWindow(Display* d, Pixmap pattern, int w, int h) {
  XSetWindowAttributes a{};
  a.background_pixmap = pattern;
  const Window win = qgtest::MapDesktopWindow(d, w, h, a, CWBackPixmap);
  return WaitUntil(std::chrono::seconds(10), [&] { return qgtest::CoversScreen(d, win, w, h); });
}

uint32_t PixelAt(Display* d, int x, int y) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  uint32_t p = img ? uint32_t(XGetPixel(img, 0, 0)) & 0xFFFFFF : 0;
  if (img) XDestroyImage(img);
  return p;
}

struct Child {
  pid_t pid = -1;
  Clock::time_point started;
};

Child Launch(const std::string& program, const fs::path& dir, const char* arg = nullptr) {
  Child c;
  c.started = Clock::now();
  c.pid = fork();
  if (c.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(program.c_str(), program.c_str(), arg, static_cast<char*>(nullptr));
    _exit(127);
  }
  return c;
}

void Stop(Child& c) {
  if (c.pid <= 0) return;
  kill(c.pid, SIGTERM);
  waitpid(c.pid, nullptr, 0);
  c.pid = -1;
}

// The window, or the one inside it (a manager's frame holds the client),
// that process `pid` made (_NET_WM_PID); 0 if none.
Window MadeBy(Display* d, Window w, pid_t pid, int depth = 3) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  bool ours = false;
  if (XGetWindowProperty(d, w, A(d, "_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
          Success &&
      data && n == 1)
    ours = pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
  if (data) XFree(data);
  if (ours) return w;
  Window found = 0;
  Window r, parent, *children = nullptr;
  unsigned count = 0;
  if (depth > 0 && XQueryTree(d, w, &r, &parent, &children, &count))
    for (unsigned i = 0; i < count && !found; ++i) found = MadeBy(d, children[i], pid, depth - 1);
  if (children) XFree(children);
  return found;
}

// Windows go while the bench looks at them (the manager's frames): no
// failure of the bench.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct Mapped {
  Clock::time_point when;
  Window window = 0, client = 0;  // what mapped; the program's window in it
};

// Waits for the next window of process `pid` to map (but `skip`), on the
// screen or in a manager's frame: a manager's own windows come and go
// meanwhile; returns when it did, or nothing after 10 s.
std::optional<Mapped> WaitForMap(Display* d, pid_t pid, Window skip = 0) {
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != MapNotify || e.xmap.window == skip) continue;
      const auto when = Clock::now();
      if (Window client = MadeBy(d, e.xmap.window, pid)) return Mapped{when, e.xmap.window, client};
    }
    usleep(100);
  }
  return std::nullopt;
}

void Drain(Display* d) {
  XSync(d, False);
  while (XPending(d)) {
    XEvent e;
    XNextEvent(d, &e);
  }
}

long ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

struct Pin {
  double toMapped = -1, toPicture = -1;
  long rssKiB = -1;
  // Where the picture was not seen: what the watched pixel showed at the
  // end, and where it was.
  uint32_t shown = 0;
  int px = 0, py = 0;
  std::string window;  // where the pin's window lay at the end, as "WxH+X+Y"
  // How far the picture lay from its source when first seen: a manager that
  // keeps a window's frame on the screen moves a pin from the screen's
  // corner by a pixel, and may or may not let the program put it back; and
  // then when it was seen where due (or never, -1).
  int offX = 0, offY = 0;
  double toDue = -1;
};

// The picture's colour of the screen's pixel x, y shown at `dx`, `dy` from it.
bool PictureOf(uint32_t shown, int x, int y, int dx, int dy) { return shown == (~Pattern(x - dx, y - dy) & 0xFFFFFF); }

// Launches the program, drags with the middle button from `from` to `to`
// (a negative, so the picture can be told from the screen), and times the
// release. A user's drag lasts a while after the veil is up; a `quick` one
// is pressed and released as soon as the veil is mapped.
Pin PinOnce(Display* d, const std::string& program, const fs::path& dir, int fx, int fy, int tx, int ty,
            bool quick = false, const char* arg = nullptr) {
  Pin r;
  r.px = (fx + tx) / 2, r.py = (fy + ty) / 2;
  // The last run's windows gone from the screen first: a compositor may
  // still show them a while, and a grab would take them in.
  WaitUntil(std::chrono::seconds(5), [&] { return PixelAt(d, r.px, r.py) == Pattern(r.px, r.py); });
  Drain(d);
  Child c = Launch(program, dir, arg);
  const auto veil = WaitForMap(d, c.pid);
  if (!veil) {
    Stop(c);
    return r;
  }
  if (!quick) usleep(300000);  // let the veil settle before the drag
  XTestFakeMotionEvent(d, -1, fx, fy, 0);
  XTestFakeButtonEvent(d, 2, True, 0);
  XTestFakeMotionEvent(d, -1, tx, ty, 0);
  XSync(d, False);
  if (!quick) {
    usleep(200000);
    Drain(d);
  }
  auto t0 = Clock::now();
  XTestFakeButtonEvent(d, 2, False, 0);
  XFlush(d);
  if (auto mapped = WaitForMap(d, c.pid, veil->window)) {
    r.toMapped = Ms(mapped->when - t0);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline && r.toDue < 0) {
      r.shown = PixelAt(d, r.px, r.py);
      const double now = Ms(Clock::now() - t0);
      if (PictureOf(r.shown, r.px, r.py, 0, 0)) r.toDue = now;
      for (int dy = -1; dy <= 1 && r.toPicture < 0; ++dy)
        for (int dx = -1; dx <= 1 && r.toPicture < 0; ++dx)
          if (PictureOf(r.shown, r.px, r.py, dx, dy)) {
            r.toPicture = now;
            r.offX = dx, r.offY = dy;
            // Put back where due, if at all, soon after.
            deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(1500));
          }
    }
    {
      XWindowAttributes wa;
      int x = 0, y = 0;
      Window child;
      if (XGetWindowAttributes(d, mapped->client, &wa) &&
          XTranslateCoordinates(d, mapped->client, DefaultRootWindow(d), 0, 0, &x, &y, &child))
        r.window = std::to_string(wa.width) + "x" + std::to_string(wa.height) + "+" + std::to_string(x) + "+" +
                   std::to_string(y);
    }
    usleep(500000);
    r.rssKiB = ResidentKiB(c.pid);
  }
  Stop(c);
  return r;
}

std::string Hex(uint32_t rgb) {
  char s[8];
  std::snprintf(s, sizeof s, "#%06x", rgb & 0xFFFFFF);
  return s;
}

// What the screen showed where a pin's picture was due, in words: the
// desktop, a picture of a pixel nearby (a misplaced picture; the pattern's
// colour tells its pixel), or another colour (a tinted one).
std::string Miss(const Pin& p) {
  if (p.toMapped < 0) return "mapped no window";
  if (p.shown == Pattern(p.px, p.py)) return "showed the desktop, not the picture";
  for (int dy = -8; dy <= 8; ++dy)
    for (int dx = -8; dx <= 8; ++dx)
      if (PictureOf(p.shown, p.px, p.py, dx, dy))
        return "showed the picture " + std::to_string(dx) + "," + std::to_string(dy) + " px off (its window " +
               p.window + ")";
  return "tinted: " + Hex(p.shown) + " for " + Hex(~Pattern(p.px, p.py));
}

// Runs of one pin, and what came of the ones whose picture never showed.
struct Runs {
  int n = 0;
  std::vector<double> mapped, picture;
  // What, in how many runs: misses, and pictures seen off their source.
  std::vector<std::pair<std::string, int>> misses, off;
  std::vector<double> putBack;  // release to where due, of those off at first

  static void Count(std::vector<std::pair<std::string, int>>& tally, const std::string& what) {
    auto it = std::find_if(tally.begin(), tally.end(), [&](const auto& m) { return m.first == what; });
    if (it == tally.end())
      tally.push_back({what, 1});
    else
      ++it->second;
  }
  void Add(const Pin& p) {
    ++n;
    if (p.toMapped >= 0) mapped.push_back(p.toMapped);
    if (p.toPicture < 0) return Count(misses, Miss(p));
    picture.push_back(p.toPicture);
    if (p.offX || p.offY) {
      Count(off, std::to_string(p.offX) + "," + std::to_string(p.offY) + " px off its source at first (its window " +
                     p.window + " in the end)");
      if (p.toDue >= 0) putBack.push_back(p.toDue);
    }
  }
  double Picture() const { return Median(picture); }
  // E.g. "picture seen in 3 of 5 runs; 2 tinted: #8a8a8a for #ffeedd":
  // empty when it always was.
  std::string Misses(const char* whose) const {
    if (int(picture.size()) == n) return "";
    std::string s = std::string(whose) + " seen in " + std::to_string(picture.size()) + " of " + std::to_string(n) +
                    " runs";
    for (const auto& [what, count] : misses) s += "; " + std::to_string(count) + " " + what;
    return s;
  }
  // E.g. "picture 0,1 px off its source at first (...) in 5 of 5 runs; where
  // due in 2 of them, 250.00 ms after the release": empty when it lay on its
  // source in every run where it was seen.
  std::string Offsets(const char* whose) const {
    std::string s;
    for (const auto& [what, count] : off)
      s += std::string(s.empty() ? "" : "; ") + whose + " " + what + " in " + std::to_string(count) + " of " +
           std::to_string(n) + " runs";
    if (!off.empty()) {
      char due[96];
      std::snprintf(due, sizeof due, "; where due %s", putBack.empty() ? "in none of them" : "");
      s += due;
      if (!putBack.empty()) {
        std::snprintf(due, sizeof due, "in %zu of them, %.2f ms after the release (median)", putBack.size(),
                      Median(putBack));
        s += due;
      }
    }
    return s;
  }
};

// A figure, or what stands for none: never a figure where nothing was seen.
std::string Figure(const std::vector<double>& seen) {
  char s[32];
  if (seen.empty()) return "none";
  std::snprintf(s, sizeof s, "%.2f", Median(seen));
  return s;
}

// The pin's table: release to the window mapped and to its picture on the
// screen, ours as a ratio of the bare client's, and what came of the runs
// whose picture never showed.
void PrintPins(const char* title, const Runs& ours, const Runs& bare, const Runs* managed = nullptr) {
  std::printf("\n%-44s %9s %9s\n", title, "ms", "x bare");
  std::printf("%-44s %9s\n", "release to snapshot window mapped", Figure(ours.mapped).c_str());
  const bool both = !ours.picture.empty() && !bare.picture.empty();
  std::printf("%-44s %9s %9s\n", "release to picture on the screen", Figure(ours.picture).c_str(),
              both ? Figure({ours.Picture() / bare.Picture()}).c_str() : "-");
  std::printf("%-44s %9s %9.2f\n", "the same by a bare Xlib client", Figure(bare.picture).c_str(), 1.0);
  std::vector<std::string> notes{ours.Misses("picture"), ours.Offsets("picture"), bare.Misses("bare client's picture"),
                                 bare.Offsets("bare client's picture")};
  if (managed) {
    // The same bare client with a managed window, as ours is: what the
    // manager does to a new ordinary window counts on both sides.
    const bool seen = !ours.picture.empty() && !managed->picture.empty();
    std::printf("%-44s %9s %9s  (ours %s x this)\n", "  ... its window a managed one", Figure(managed->picture).c_str(),
                !bare.picture.empty() && !managed->picture.empty()
                    ? Figure({managed->Picture() / bare.Picture()}).c_str()
                    : "-",
                seen ? Figure({ours.Picture() / managed->Picture()}).c_str() : "-");
    notes.push_back(managed->Misses("managed bare client's picture"));
    notes.push_back(managed->Offsets("managed bare client's picture"));
  }
  for (const auto& line : notes)
    if (!line.empty()) std::printf("  (%s)\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = "build/linux/quillglass", bare = "build/linux/bench/bare_qt_window",
              barePin = "build/linux/bench/bare_xlib_pin", label;
  bool pinOnly = false, grabOnly = false, startupOnly = false, quick = false, desktopWindow = false, waitCompositor = false, managedBare = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--pin-only")) pinOnly = true;
    if (!std::strcmp(argv[i], "--grab-only")) grabOnly = true;
    if (!std::strcmp(argv[i], "--startup-only")) startupOnly = true;
    if (!std::strcmp(argv[i], "--quick")) quick = true;
    if (!std::strcmp(argv[i], "--desktop-window")) desktopWindow = true;
    if (!std::strcmp(argv[i], "--wait-compositor")) waitCompositor = true;
    if (!std::strcmp(argv[i], "--managed-bare")) managedBare = true;
    if (i + 1 >= argc) continue;
    if (!std::strcmp(argv[i], "--program")) program = fs::absolute(argv[i + 1]);
    if (!std::strcmp(argv[i], "--bare")) bare = fs::absolute(argv[i + 1]);
    if (!std::strcmp(argv[i], "--bare-pin")) barePin = fs::absolute(argv[i + 1]);
    if (!std::strcmp(argv[i], "--label")) label = argv[i + 1];
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "quillglass_bench: no X display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreXError);
  const int W = DisplayWidth(d, DefaultScreen(d)), H = DisplayHeight(d, DefaultScreen(d));
  const size_t bytes = size_t(W) * H * 4;
  std::printf("screen %dx%d, picture %.1f MB%s%s\n\n", W, H, bytes / 1e6, label.empty() ? "" : ", ", label.c_str());
  std::fflush(stdout);
  if (waitCompositor && !WaitUntil(std::chrono::seconds(30), [&] { return Composited(d); })) {
    std::printf("no compositing manager took the screen within 30 s\n");
    return 1;
  }
  const Pixmap pattern = PaintRoot(d, W, H);
  if (desktopWindow && !ShowDesktopWindow(d, pattern, W, H)) {
    std::printf("the window manager did not show the desktop window over the whole screen\n");
    return 1;
  }
  // Every figure below watches the pattern on the screen: a manager that
  // shows something else would make every picture look missing.
  const std::vector<std::pair<int, int>> spots{{W / 2, H / 2}, {W / 4, H / 4}, {3 * W / 4, 3 * H / 4}};
  const bool shown = WaitUntil(std::chrono::seconds(10), [&] {
    for (auto [x, y] : spots)
      if (PixelAt(d, x, y) != Pattern(x, y)) return false;
    return true;
  });
  if (!shown) {
    std::printf("the screen does not show the pattern: %s at its centre for %s\n", Hex(PixelAt(d, W / 2, H / 2)).c_str(),
                Hex(Pattern(W / 2, H / 2)).c_str());
    return 1;
  }
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  double floor = 1, ours = 0;
  if (!pinOnly && !startupOnly) {
    // Grabs, in this process.
    constexpr int runs = 15;
    std::vector<char> src(bytes, 1), dst(bytes, 2);
    floor = TimeMedian(runs, [&] { std::memcpy(dst.data(), src.data(), bytes); });
    backend::Active().Initialize();
    const TRect all{0, 0, W, H};
    auto first0 = Clock::now();
    backend::Active().GrabScreen(all, false);
    double first = Ms(Clock::now() - first0);
    ours = TimeMedian(runs, [&] { backend::Active().GrabScreen(all, false); });
    double oursNeg = TimeMedian(runs, [&] { backend::Active().GrabScreen(all, true); });
    double qt = TimeMedian(runs, [&] { QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, W, H); });
    double xget = TimeMedian(runs, [&] { XDestroyImage(XGetImage(d, DefaultRootWindow(d), 0, 0, W, H, AllPlanes, ZPixmap)); });
    backend::Active().Finalize();

    std::printf("%-44s %9s %9s\n", "grab of the whole screen", "ms", "x memcpy");
    auto row = [&](const char* what, double ms) { std::printf("%-44s %9.2f %9.2f\n", what, ms, ms / floor); };
    row("memcpy of the same bytes (the floor)", floor);
    row("ours, prepared (median)", ours);
    row("ours, prepared, negative (median)", oursNeg);
    row("ours, first call (prepares the segment)", first);
    row("QScreen::grabWindow", qt);
    row("XGetImage", xget);
  }
  if (grabOnly) {
    XCloseDisplay(d);
    return 0;
  }

  // Start-up: launch to the first window on the screen.
  fs::path dir = fs::temp_directory_path() / ("quillglass-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::copy_file(program, dir / "quillglass", fs::copy_options::overwrite_existing);
  // An opaque pin: under a compositor the screen then shows its pixels as
  // they are.
  std::ofstream(dir / "quillglass.ini") << "[Options]\nOpacityImage=255\n";
  const std::string copy = (dir / "quillglass").string();
  // Also, with `drawn`, to the screen's centre no longer showing the desktop
  // as it was: the veil drawn over it.
  auto startup = [&](const std::string& prog, std::vector<double>* drawn) {
    std::vector<double> t;
    const int cx = W / 2, cy = H / 2;
    for (int i = 0; i < 7; ++i) {
      Drain(d);
      Child c = Launch(prog, dir);
      if (auto m = WaitForMap(d, c.pid)) {
        t.push_back(Ms(m->when - c.started));
        for (auto deadline = Clock::now() + std::chrono::seconds(2); drawn && Clock::now() < deadline;)
          if (PixelAt(d, cx, cy) != Pattern(cx, cy)) {
            drawn->push_back(Ms(Clock::now() - c.started));
            break;
          }
      }
      Stop(c);
      usleep(100000);
    }
    return Median(t);
  };
  double veil = 0, bareQt = 1;
  if (!pinOnly) {
    std::vector<double> drawn;
    veil = startup(copy, &drawn);
    bareQt = startup(bare, nullptr);
    std::printf("\n%-44s %9s %9s\n", "launch to window mapped (median of 7)", "ms", "x bare Qt");
    std::printf("%-44s %9.2f %9.2f\n", "quillglass veil", veil, veil / bareQt);
    std::printf("%-44s %9.2f %9.2f\n", "bare frameless Qt 6 window", bareQt, 1.0);
    std::printf("%-44s %9.2f %9.2f\n", "quillglass veil drawn over the desktop", Median(drawn), Median(drawn) / bareQt);
    if (drawn.size() < 7) std::printf("  (drawn seen in %zu of 7 runs)\n", drawn.size());
  }
  if (startupOnly) {
    fs::remove_all(dir);
    XCloseDisplay(d);
    return 0;
  }

  // The pin: release to window mapped and to picture on the screen, five
  // times each of the whole screen; the memory of ours as well.
  long rssBig = -1;
  auto wholeScreen = [&](const std::string& program, bool quick, const char* arg = nullptr) {
    Runs runs;
    for (int i = 0; i < 5; ++i) {
      const Pin p = PinOnce(d, program, dir, 0, 0, W - 1, H - 1, quick, arg);
      runs.Add(p);
      if (program == copy && !quick && p.rssKiB > 0) rssBig = p.rssKiB;
    }
    return runs;
  };
  const Runs pins = wholeScreen(copy, false);
  Pin small = PinOnce(d, copy, dir, 100, 100, 110, 110);
  const Runs barePins = wholeScreen(barePin, false);
  const Runs managedPins = managedBare ? wholeScreen(barePin, false, "--managed") : Runs{};
  PrintPins("pin of the whole screen (median of 5)", pins, barePins, managedBare ? &managedPins : nullptr);
  if (quick) {
    const Runs quickPins = wholeScreen(copy, true), quickBare = wholeScreen(barePin, true);
    const Runs quickManaged = managedBare ? wholeScreen(barePin, true, "--managed") : Runs{};
    PrintPins("released at the veil's map (median of 5)", quickPins, quickBare, managedBare ? &quickManaged : nullptr);
  }
  if (pinOnly) {
    fs::remove_all(dir);
    XCloseDisplay(d);
    return 0;
  }

  double costMB = (rssBig - small.rssKiB) * 1024.0 / 1e6;
  std::printf("\n%-44s %9s\n", "resident memory", "MB");
  std::printf("%-44s %9.1f\n", "with the whole screen pinned", rssBig * 1024.0 / 1e6);
  std::printf("%-44s %9.1f\n", "with 10x10 pinned", small.rssKiB * 1024.0 / 1e6);
  std::printf("%-44s %9.1f  (%.2fx the picture's %.1f MB)\n", "what the big picture costs", costMB, costMB / (bytes / 1e6),
              bytes / 1e6);

  std::printf("\ngoals: grab %.2fx floor (<= 1.5); release to picture %.2fx bare Xlib (<= 1.5, <= 2 with a "
              "compositor); launch %.2fx bare Qt (<= 1.5); memory %.2fx picture (<= 1.2)\n",
              ours / floor, barePins.picture.empty() ? 0.0 : pins.Picture() / barePins.Picture(), veil / bareQt, costMB / (bytes / 1e6));
  fs::remove_all(dir);
  XCloseDisplay(d);
  return 0;
}
