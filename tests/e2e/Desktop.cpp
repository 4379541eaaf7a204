// What the desktop is made of: Xorg's dummy driver for several monitors,
// the monitors placed through xrandr, the window manager and the compositor.
#include "XServer.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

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
