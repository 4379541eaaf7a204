// Figures for GNOME's Wayland session, on a headless GNOME Shell of its own:
// launch to veil (the portal's read included) and release to picture, each
// beside a bare client doing the same in the same run: the portal's
// screenshot, then an X11 window showing it (all of it for the launch, the
// rectangle's negative for the release), until GNOME Shell shows it.
// "On the screen" is seen by polling one pixel through GNOME Shell's
// screenshot interface, so every figure carries its few milliseconds.
#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "GnomeShell.h"
#include "PortalScreenshot.h"

// Xlib after Qt: its macros (Bool, Status ...) break Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using gnome::test::GnomeShell;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

QRgb PixelAt(GnomeShell& shell, int x, int y) {
  static int n = 0;
  const QString file = QString::fromStdString(shell.Home()) + QStringLiteral("/px-%1.png").arg(++n);
  QDBusInterface shot(QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
                      QStringLiteral("org.gnome.Shell.Screenshot"), shell.Bus());
  shot.call(QStringLiteral("ScreenshotArea"), x, y, 1, 1, false, file);
  QImage image(file);
  std::remove(file.toLocal8Bit().constData());
  return image.isNull() ? 0xFF000000u : image.pixel(0, 0) & 0xFFFFFF;  // never a colour
}

// Until the pixel at (x, y) is want; returns when it was first seen.
Clock::time_point Until(GnomeShell& shell, int x, int y, QRgb want) {
  const auto limit = Clock::now() + 10s;
  while (Clock::now() < limit)
    if (PixelAt(shell, x, y) == (want & 0xFFFFFF)) return Clock::now();
  return Clock::time_point{};
}

QRgb Negative(QRgb c) { return ~c & 0xFFFFFF; }

// The bare client: the portal's picture, then an override-redirect X11
// window at rect showing it (negated when asked).
void BareClient(Display* d, const QRect& rect, bool negative, Window& out) {
  qg::portal::Shot shot = qg::portal::TakeScreenshot(30s);
  if (shot.image.isNull()) {
    std::fprintf(stderr, "portal: %s\n", shot.error.c_str());
    std::exit(1);
  }
  QImage part = shot.image.copy(rect).convertToFormat(QImage::Format_RGB32);
  if (negative) part.invertPixels();
  XSetWindowAttributes a{};
  a.override_redirect = True;
  const Window w = XCreateWindow(d, DefaultRootWindow(d), rect.x(), rect.y(), unsigned(rect.width()),
                                 unsigned(rect.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect, &a);
  const Pixmap p = XCreatePixmap(d, w, unsigned(rect.width()), unsigned(rect.height()), 24);
  XImage* xi = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), 24, ZPixmap, 0,
                            reinterpret_cast<char*>(part.bits()), unsigned(part.width()), unsigned(part.height()), 32,
                            int(part.bytesPerLine()));
  XPutImage(d, p, DefaultGC(d, DefaultScreen(d)), xi, 0, 0, 0, 0, unsigned(part.width()), unsigned(part.height()));
  xi->data = nullptr;
  XDestroyImage(xi);
  XSetWindowBackgroundPixmap(d, w, p);
  XFreePixmap(d, p);
  XMapRaised(d, w);
  XFlush(d);
  out = w;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  GnomeShell shell({{1280, 720}});
  if (!shell.error().empty()) {
    std::fprintf(stderr, "%s\n", shell.error().c_str());
    return 1;
  }
  for (const auto& [k, v] : shell.ClientEnv()) setenv(k.c_str(), v.c_str(), 1);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const QRect rect(400, 250, 300, 200);
  const QPoint probe(550, 350), bare(1000, 600);
  const QRgb desktopAtProbe = PixelAt(shell, probe.x(), probe.y());
  const QRgb desktopAtBare = PixelAt(shell, bare.x(), bare.y());
  std::vector<double> bareLaunch, bareRelease, launch, release;
  for (int i = 0; i < runs; ++i) {
    // The bare client, whole screen (its launch) and the rectangle (its release).
    Window w = 0;
    auto t0 = Clock::now();
    BareClient(d, {0, 0, 1280, 720}, true, w);
    bareLaunch.push_back(Ms(Until(shell, bare.x(), bare.y(), Negative(desktopAtBare)) - t0));
    XDestroyWindow(d, w);
    XSync(d, False);
    Until(shell, bare.x(), bare.y(), desktopAtBare);
    t0 = Clock::now();
    BareClient(d, rect, true, w);
    bareRelease.push_back(Ms(Until(shell, probe.x(), probe.y(), Negative(desktopAtProbe)) - t0));
    XDestroyWindow(d, w);
    XSync(d, False);
    Until(shell, probe.x(), probe.y(), desktopAtProbe);

    // The program: launch to veil, then a middle drag's release to its negative.
    t0 = Clock::now();
    e2e::Child program({{QG_PROGRAM}, shell.ClientEnv(), shell.Home() + "/program.log", {}, {}});
    // The veil: the button face at 100 of 255 over the desktop.
    auto mix = [](int u, int o) { return (u * 155 + o * 100 + 127) / 255; };
    const QRgb veil = qRgb(mix(qRed(desktopAtBare), 0xF0), mix(qGreen(desktopAtBare), 0xF0), mix(qBlue(desktopAtBare), 0xF0));
    auto near = [](QRgb a, QRgb b) {
      return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 && std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    const auto veiled = Clock::now() + 10s;
    while (!near(PixelAt(shell, bare.x(), bare.y()), veil) && Clock::now() < veiled) {
    }
    launch.push_back(Ms(Clock::now() - t0));
    shell.MoveTo(rect.left(), rect.top());
    std::this_thread::sleep_for(100ms);
    shell.Button(gnome::test::kBtnMiddle, true);
    shell.MoveTo(rect.center().x(), rect.center().y());
    std::this_thread::sleep_for(50ms);
    shell.MoveTo(rect.right() + 1, rect.bottom() + 1);
    std::this_thread::sleep_for(100ms);
    t0 = Clock::now();
    shell.Button(gnome::test::kBtnMiddle, false);
    // The pin at its opacity (100 of 255) over its source: the negative
    // blended over the desktop.
    const QRgb n = Negative(desktopAtProbe), u = desktopAtProbe;
    const QRgb pinned = qRgb(mix(qRed(u), qRed(n)), mix(qGreen(u), qGreen(n)), mix(qBlue(u), qBlue(n)));
    const auto shown = Clock::now() + 10s;
    while (!near(PixelAt(shell, probe.x(), probe.y()), pinned) && Clock::now() < shown) {
    }
    release.push_back(Ms(Clock::now() - t0));
    shell.Tap(gnome::test::kKeyEsc);
    if (program.Wait(10s) != 0) std::fprintf(stderr, "the program did not end with 0\n");
    Until(shell, probe.x(), probe.y(), desktopAtProbe);
  }
  std::printf("GNOME Shell 1280x720, %d runs, medians in ms (each includes a poll of a few ms)\n", runs);
  std::printf("launch to veil:      program %7.1f  bare portal+window %7.1f  ratio %.2f\n", Median(launch),
              Median(bareLaunch), Median(launch) / Median(bareLaunch));
  std::printf("release to picture:  program %7.1f  bare portal+window %7.1f  ratio %.2f\n", Median(release),
              Median(bareRelease), Median(release) / Median(bareRelease));
  XCloseDisplay(d);
  return 0;
}
