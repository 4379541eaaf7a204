// Prints how fast Quillglass grabs and pins on this X server, next to the
// yardsticks: memcpy of the same bytes, Qt's own grab, a plain XGetImage, a
// bare Qt window's start. Run on an otherwise idle Xvfb (scripts/bench.sh);
// --pin-only prints the pin's figures alone (scripts/bench.sh does so again
// with a compositor running).
//
// Release to picture is also given as a ratio of a bare Xlib client doing
// the same work (bare_xlib_pin), timed the same way in the same run.
//
//   quillglass_bench --program build/linux/quillglass --bare build/linux/bench/bare_qt_window
//                    --bare-pin build/linux/bench/bare_xlib_pin [--pin-only] [--label TEXT]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

// Xlib after Qt: its macros (Bool, Status ...) break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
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
// from the screen beneath it.
void PaintRoot(Display* d, int w, int h) {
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

Child Launch(const std::string& program, const fs::path& dir) {
  Child c;
  c.started = Clock::now();
  c.pid = fork();
  if (c.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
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

// Waits for the next window to map; returns when it did, or nothing after 10 s.
std::optional<Clock::time_point> WaitForMap(Display* d) {
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify) return Clock::now();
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
};

// Launches the program, drags with the middle button from `from` to `to`
// (a negative, so the picture can be told from the screen), and times the
// release.
Pin PinOnce(Display* d, const std::string& program, const fs::path& dir, int fx, int fy, int tx, int ty) {
  Pin r;
  Drain(d);
  Child c = Launch(program, dir);
  if (!WaitForMap(d)) {
    Stop(c);
    return r;
  }
  usleep(300000);  // let the veil settle before the drag
  XTestFakeMotionEvent(d, -1, fx, fy, 0);
  XTestFakeButtonEvent(d, 2, True, 0);
  XTestFakeMotionEvent(d, -1, tx, ty, 0);
  XSync(d, False);
  usleep(200000);
  Drain(d);
  int px = (fx + tx) / 2, py = (fy + ty) / 2;
  uint32_t negative = ~Pattern(px, py) & 0xFFFFFF;
  auto t0 = Clock::now();
  XTestFakeButtonEvent(d, 2, False, 0);
  XFlush(d);
  if (auto mapped = WaitForMap(d)) {
    r.toMapped = Ms(*mapped - t0);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      if (PixelAt(d, px, py) == negative) {
        r.toPicture = Ms(Clock::now() - t0);
        break;
      }
    }
    usleep(500000);
    r.rssKiB = ResidentKiB(c.pid);
  }
  Stop(c);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = "build/linux/quillglass", bare = "build/linux/bench/bare_qt_window",
              barePin = "build/linux/bench/bare_xlib_pin", label;
  bool pinOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--pin-only")) pinOnly = true;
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
  const int W = DisplayWidth(d, DefaultScreen(d)), H = DisplayHeight(d, DefaultScreen(d));
  const size_t bytes = size_t(W) * H * 4;
  PaintRoot(d, W, H);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  std::printf("screen %dx%d, picture %.1f MB%s%s\n\n", W, H, bytes / 1e6, label.empty() ? "" : ", ", label.c_str());
  double floor = 1, ours = 0;
  if (!pinOnly) {
    // Grabs, in this process.
    constexpr int runs = 15;
    std::vector<char> src(bytes, 1), dst(bytes, 2);
    floor = TimeMedian(runs, [&] { std::memcpy(dst.data(), src.data(), bytes); });
    backend::Initialize();
    const TRect all{0, 0, W, H};
    auto first0 = Clock::now();
    backend::GrabScreen(all, false);
    double first = Ms(Clock::now() - first0);
    ours = TimeMedian(runs, [&] { backend::GrabScreen(all, false); });
    double oursNeg = TimeMedian(runs, [&] { backend::GrabScreen(all, true); });
    double qt = TimeMedian(runs, [&] { QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, W, H); });
    double xget = TimeMedian(runs, [&] { XDestroyImage(XGetImage(d, DefaultRootWindow(d), 0, 0, W, H, AllPlanes, ZPixmap)); });
    backend::Finalize();

    std::printf("%-44s %9s %9s\n", "grab of the whole screen", "ms", "x memcpy");
    auto row = [&](const char* what, double ms) { std::printf("%-44s %9.2f %9.2f\n", what, ms, ms / floor); };
    row("memcpy of the same bytes (the floor)", floor);
    row("ours, prepared (median)", ours);
    row("ours, prepared, negative (median)", oursNeg);
    row("ours, first call (prepares the segment)", first);
    row("QScreen::grabWindow", qt);
    row("XGetImage", xget);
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
      if (auto m = WaitForMap(d)) {
        t.push_back(Ms(*m - c.started));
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

  // The pin: release to window mapped and to picture on the screen.
  std::vector<double> mapped, picture;
  long rssBig = -1;
  for (int i = 0; i < 5; ++i) {
    Pin p = PinOnce(d, copy, dir, 0, 0, W - 1, H - 1);
    if (p.toMapped >= 0) mapped.push_back(p.toMapped);
    if (p.toPicture >= 0) picture.push_back(p.toPicture);
    if (p.rssKiB > 0) rssBig = p.rssKiB;
  }
  Pin small = PinOnce(d, copy, dir, 100, 100, 110, 110);
  std::vector<double> barePicture;
  for (int i = 0; i < 5; ++i)
    if (double t = PinOnce(d, barePin, dir, 0, 0, W - 1, H - 1).toPicture; t >= 0) barePicture.push_back(t);
  const double bareMs = barePicture.empty() ? 0 : Median(barePicture);
  std::printf("\n%-44s %9s %9s\n", "pin of the whole screen (median of 5)", "ms", "x bare");
  std::printf("%-44s %9.2f\n", "release to snapshot window mapped", Median(mapped));
  std::printf("%-44s %9.2f %9.2f\n", "release to picture on the screen", Median(picture),
              bareMs > 0 ? Median(picture) / bareMs : 0.0);
  std::printf("%-44s %9.2f %9.2f\n", "the same by a bare Xlib client", bareMs, 1.0);
  if (picture.size() < 5) std::printf("  (picture seen in %zu of 5 runs)\n", picture.size());
  if (barePicture.size() < 5) std::printf("  (bare client's picture seen in %zu of 5 runs)\n", barePicture.size());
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
              ours / floor, bareMs > 0 ? Median(picture) / bareMs : 0.0, veil / bareQt, costMB / (bytes / 1e6));
  fs::remove_all(dir);
  XCloseDisplay(d);
  return 0;
}
