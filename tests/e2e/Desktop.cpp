// What the desktop is made of: Xorg's dummy driver for several monitors,
// the monitors placed through xrandr, the window manager and the compositor.
#include "XServer.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "../support/DesktopWindow.h"

namespace e2e {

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

namespace {
std::string ModeName(int w, int h) { return "qg" + std::to_string(w) + "x" + std::to_string(h); }
}  // namespace

void XServer::RunXrandr(const std::vector<std::string>& argv, const std::string& logDir) {
  const std::string log = logDir + "/xrandr.log";
  SpawnOptions o;
  o.argv = argv;
  o.argv.insert(o.argv.begin(), "xrandr");
  o.env = CurrentEnv();
  o.env["DISPLAY"] = name_;
  o.logFile = log;
  auto code = RunToEnd(o, 20s);
  if (!code || *code != 0) {
    std::string cmd;
    for (const auto& a : o.argv) cmd += a + " ";
    throw std::runtime_error(cmd + "failed\n" + Tail(ReadTextFile(log)));
  }
}

std::vector<std::string> XServer::LayoutCommand() const {
  int totalW = 0, maxH = 0;
  for (auto [w, h] : desktop_.monitorSizes) {
    totalW += w;
    maxH = std::max(maxH, h);
  }
  std::vector<std::string> argv{"--fb", std::to_string(totalW) + "x" + std::to_string(maxH)};
  int x = 0;
  for (size_t i = 0; i < desktop_.monitorSizes.size(); ++i) {
    auto [w, h] = desktop_.monitorSizes[i];
    for (const auto& a : {std::string("--output"), "DUMMY" + std::to_string(i), std::string("--mode"), ModeName(w, h),
                          std::string("--pos"), std::to_string(x) + "x0"})
      argv.push_back(a);
    if (int(i) == desktop_.primary) argv.push_back("--primary");
    x += w;
  }
  return argv;
}

void XServer::PlaceMonitors(const std::string& logDir) {
  // One 60 Hz mode per size (the dummy driver shows whatever it is given).
  std::vector<std::string> made;
  for (size_t i = 0; i < desktop_.monitorSizes.size(); ++i) {
    auto [w, h] = desktop_.monitorSizes[i];
    const std::string name = ModeName(w, h);
    if (std::find(made.begin(), made.end(), name) == made.end()) {
      const int ht = w + 160, vt = h + 30;
      char clock[32];
      std::snprintf(clock, sizeof clock, "%.2f", ht * vt * 60.0 / 1e6);
      RunXrandr({"--newmode", name, clock, std::to_string(w), std::to_string(w + 48), std::to_string(w + 80),
                 std::to_string(ht), std::to_string(h), std::to_string(h + 3), std::to_string(h + 8),
                 std::to_string(vt), "-hsync", "+vsync"},
                logDir);
      made.push_back(name);
    }
    RunXrandr({"--addmode", "DUMMY" + std::to_string(i), name}, logDir);
  }
  RunXrandr(LayoutCommand(), logDir);
  RunXrandr({"--listmonitors"}, logDir);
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
  } else if (wm == "mutter" || wm == "muffin") {
    // NOTE: both need a session bus; settings in memory, so no settings
    // service is asked (their schemas must be installed all the same).
    wo.env["LIBGL_ALWAYS_SOFTWARE"] = "1";
    wo.env["GSETTINGS_BACKEND"] = "memory";
    wo.env["NO_AT_BRIDGE"] = "1";
    wo.argv = {"dbus-run-session", "--", wm, "--x11", "--replace", "--sm-disable"};
  } else if (wm == "marco") {
    wo.env["GSETTINGS_BACKEND"] = "memory";
    wo.env["NO_AT_BRIDGE"] = "1";
    wo.argv = {"dbus-run-session", "--", "marco", "--replace", "--sm-disable",
               desktop_.compositor == "marco" ? "--composite" : "--no-composite"};
  } else if (wm == "kwin") {
    // NOTE: kwin 5.27 composites with OpenGL only; on a software renderer it
    // turns its animations off unless they are forced, and users have them.
    const bool composite = desktop_.compositor == "kwin";
    std::filesystem::create_directories(home + "/.config");
    std::ofstream(home + "/.config/kwinrc") << "[Compositing]\nEnabled=" << (composite ? "true" : "false")
                                            << "\nBackend=OpenGL\n";
    wo.env["KWIN_COMPOSE"] = composite ? "O2" : "N";
    wo.env["KWIN_EFFECTS_FORCE_ANIMATIONS"] = "1";
    wo.env["LIBGL_ALWAYS_SOFTWARE"] = "1";
    wo.env["QT_QPA_PLATFORM"] = "xcb";
    wo.env.erase("QT_SCALE_FACTOR");
    wo.env.erase("QT_SCREEN_SCALE_FACTORS");
    wo.argv = {"dbus-run-session", "--", "kwin_x11", "--replace"};
  } else if (wm == "i3") {
    // Stock behaviour, without a bar (a window of its own on the pattern).
    const std::string conf = home + "/i3.conf";
    std::ofstream(conf) << "# i3 config file (v4)\nfont pango:monospace 8\n";
    wo.argv = {"i3", "-c", conf};
  } else {
    throw std::runtime_error("unknown window manager " + wm);
  }
  wo.logFile = logDir + "/" + wm + ".log";
  wm_ = Child(wo);
  if (!WaitForWindowManager(30s))
    throw std::runtime_error(wm + " did not take the screen:\n" + Tail(ReadTextFile(wo.logFile)));
  if ((wm == "mutter" || wm == "muffin") && !desktop_.monitorSizes.empty()) {
    // NOTE: they lay the monitors out anew at start (each at its largest
    // mode): ours again, once they are up.
    RunXrandr(LayoutCommand(), logDir);
    ReadMonitors(logDir);
  }
}

void XServer::CreateDesktopWindow() {
  XSetWindowAttributes a{};
  a.background_pixel = 0;
  desktopWindow_ = qgtest::MapDesktopWindow(dpy_, width_, height_, a, CWBackPixel);
  const bool placed = WaitFor([&] { return qgtest::CoversScreen(dpy_, desktopWindow_, width_, height_); }, 10s);
  if (!placed) throw std::runtime_error(desktop_.wm + " did not show the desktop window over the whole screen");
}

void XServer::StartCompositor(const std::string& logDir) {
  const std::string& c = desktop_.compositor;
  std::string log = logDir + "/" + c + ".log";
  if (desktop_.Picom()) {
    SpawnOptions co;
    co.env = CurrentEnv();
    co.env["DISPLAY"] = name_;
    co.argv = {"picom", "--backend", "xrender", "--config", "/dev/null"};
    // Fading windows in and out, as many users have it.
    if (c == "picom-fading") co.argv.push_back("--fading");
    co.logFile = log;
    compositor_ = Child(co);
  } else if (!desktop_.OwnCompositor()) {
    throw std::runtime_error(c + "'s compositor needs " + c + " as the window manager");
  } else {
    log = logDir + "/" + desktop_.wm + ".log";
  }
  if (!WaitFor([&] { return Composited(); }, 20s))
    throw std::runtime_error(c + " did not take _NET_WM_CM_S0:\n" + Tail(ReadTextFile(log)));
}

void XServer::FreezeCompositor(bool frozen) {
  const pid_t group = compositor_.Pid() > 0 ? compositor_.Pid() : wm_.Pid();
  if (group <= 0) throw std::runtime_error("no compositing process to freeze");
  kill(-group, frozen ? SIGSTOP : SIGCONT);
}

const std::vector<std::string>& KnownWindowManagers() {
  static const std::vector<std::string> wms{"none",   "openbox", "fluxbox", "icewm", "xfwm4",
                                            "mutter", "muffin",  "kwin",    "marco", "i3"};
  return wms;
}

const std::vector<std::string>& KnownCompositors() {
  static const std::vector<std::string> compositors{"none",   "picom",  "picom-fading", "xfwm4",
                                                    "mutter", "muffin", "kwin",         "marco"};
  return compositors;
}

std::string WhyNotADesktop(const Desktop& d) {
  auto known = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  if (!known(KnownWindowManagers(), d.wm)) return "unknown window manager " + d.wm;
  if (!known(KnownCompositors(), d.compositor)) return "unknown compositor " + d.compositor;
  if (d.compositor != "none" && !d.Picom() && d.compositor != d.wm)
    return "--compositor " + d.compositor + " needs --wm " + d.compositor;
  if ((d.wm == "mutter" || d.wm == "muffin") && d.compositor != d.wm)
    return d.wm + " always composites: --compositor " + d.wm;
  return "";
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

}  // namespace e2e
