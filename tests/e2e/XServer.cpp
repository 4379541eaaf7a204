// Starting and stopping the harness's X server and what it runs.
#include "XServer.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace e2e {

namespace {

// Windows come and go while the harness looks at them; a request on a window
// that has just gone is no failure of the harness.
int g_xerrors = 0;
// Returning lets Xlib carry on, where its default handler would end the process. The failed call
// then reports through its own result.
int IgnoreXError(Display*, XErrorEvent*) {
  ++g_xerrors;
  return 0;
}

}  // namespace

XServer& XServer::Get() {
  static XServer server;
  return server;
}

Atom XServer::A(const char* name) { return XInternAtom(dpy_, name, False); }

// The server picks a free display and writes its number to the pipe, and the steps after that
// depend on the name. The desktop window has to exist before the pattern is painted, and it comes
// after the window manager it makes up for.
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
  // With our copy of the write end closed, a server that dies ends the pipe and the read returns
  // at once instead of waiting out the poll.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Collects digits up to the newline, so "12" gives the display ":12". The 15 seconds apply to
  // each wait for a byte, not to the whole.
  while (poll(&p, 1, 15000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("the X server did not start:\n" + Tail(ReadTextFile(serverLog)));
  name_ = ":" + number;
  // Comes before OpenDisplay because a connection keeps the screen size it was opened with.
  if (!desktop.monitorSizes.empty()) PlaceMonitors(logDir);
  OpenDisplay();
  ReadMonitors(logDir);

  if (desktop.wm != "none") StartWindowManager(logDir);
  if (desktop.compositor != "none") StartCompositor(logDir);
  if (desktop.PaintsOverRoot()) CreateDesktopWindow();
  PaintPattern();
}

void XServer::OpenDisplay() {
  dpy_ = XOpenDisplay(name_.c_str());
  if (!dpy_) throw std::runtime_error("cannot open display " + name_);
  // The handler holds for the whole process, so it also covers the separate connection that
  // CaughtUp opens.
  XSetErrorHandler(IgnoreXError);
  root_ = DefaultRootWindow(dpy_);
  int ev, err, major, minor;
  if (!XTestQueryExtension(dpy_, &ev, &err, &major, &minor)) throw std::runtime_error("the X server has no XTEST");
  if (!XShapeQueryExtension(dpy_, &ev, &err)) throw std::runtime_error("the X server has no SHAPE");
}

void XServer::ReadMonitors(const std::string& logDir) {
  // Asked of the server: a connection keeps the screen's size it was opened
  // with, and a window manager may have laid the monitors out anew since.
  Window r;
  int x0, y0;
  unsigned w, h, border, depth;
  XGetGeometry(dpy_, root_, &r, &x0, &y0, &w, &h, &border, &depth);
  width_ = int(w);
  height_ = int(h);
  monitors_.clear();
  if (desktop_.monitorSizes.empty()) {
    monitors_.push_back({0, 0, width_, height_});
    return;
  }
  int x = 0;
  // The origins add up the widths: 1920 and 1280 wide monitors start at x 0 and 1920, and the
  // screen must then be 3200 wide.
  for (auto [mw, mh] : desktop_.monitorSizes) {
    monitors_.push_back({x, 0, mw, mh});
    x += mw;
  }
  if (x != width_)
    throw std::runtime_error("RandR did not place the monitors: the screen is " + std::to_string(width_) +
                             " wide\n" + Tail(ReadTextFile(logDir + "/xrandr.log")));
}

bool XServer::Composited() {
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy_));
  return XGetSelectionOwner(dpy_, A(selection.c_str())) != None;
}

void XServer::Stop() {
  // The connection closes before the server ends, since Xlib ends the process when it loses a
  // server in use. Clearing the pointer makes a second Stop harmless here.
  if (dpy_) {
    XCloseDisplay(dpy_);
    dpy_ = nullptr;
  }
  desktopWindow_ = 0;
  compositor_.Stop();
  wm_.Stop();
  xvfb_.Stop();
}

bool XServer::WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The condition is tested before the deadline, so it runs at least once even with a zero
    // timeout, and once more after the last sleep.
    if (cond()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(25ms);
  }
}

}  // namespace e2e
