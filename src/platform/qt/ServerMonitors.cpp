/*
 * Lists the X server's monitors with Qt's scale for each, and answers questions about them.
 * ServerMonitors fills a cache from RandR and from Qt's screens; Qt's screen signals empty it, so
 * the next call asks the server again. ScaleOfMonitorFor goes through that cache, while OnXWayland
 * asks RandR itself and keeps its answer for good.
 */
#include "ServerMonitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <optional>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include "Monitors.h"
#include "X11.h"

namespace qtbackend {

namespace {
std::string AtomName(xcb_connection_t* c, xcb_atom_t atom) {
  std::string name;
  if (xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr)) {
    // The name in the reply has no terminating zero, so its length must be passed. Without a reply
    // the name stays empty.
    name.assign(xcb_get_atom_name_name(r), static_cast<size_t>(xcb_get_atom_name_name_length(r)));
    std::free(r);
  }
  return name;
}

std::vector<ServerMonitor> RandrMonitors() {
  std::vector<ServerMonitor> monitors;
  xcb_connection_t* c = x11::connection();
  if (!c) return monitors;
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
  if (!ext || !ext->present) return monitors;
  // Monitors came with RandR 1.5; an older server answers with an error.
  const auto root = static_cast<xcb_window_t>(x11::Root());
  // The last argument, 1, asks for active monitors only.
  xcb_randr_get_monitors_reply_t* reply = xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr);
  if (!reply) return monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t* m = it.data;
    // Right and bottom are exclusive: x 1920 and width 2560 give 1920 to 4480. The scale of 1.0
    // holds until ServerMonitors sets the real one.
    monitors.push_back({AtomName(c, m->name), {m->x, m->y, m->x + m->width, m->y + m->height}, 1.0});
  }
  std::free(reply);
  return monitors;
}

// Qt makes one screen a monitor and names it as RandR does; its geometry
// keeps the monitor's physical top-left corner.
double ScaleOfScreenFor(const ServerMonitor& m) {
  // The name is tried on every screen before any corner is, then the primary screen's ratio
  // serves, and 1.0 if there is no screen.
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (const QScreen* s : screens)
    if (s->name().toStdString() == m.name) return s->devicePixelRatio();
  for (const QScreen* s : screens)
    if (s->geometry().topLeft() == QPoint(m.rect.Left, m.rect.Top)) return s->devicePixelRatio();
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->devicePixelRatio() : 1.0;
}

// Asked once: frames are measured many times a capture. Qt hears of every
// change of the monitors from the server and tells its screens' watchers.
std::optional<std::vector<ServerMonitor>> gMonitors;

void Forget() { gMonitors.reset(); }

void ForgetOnChanges() {
  static bool watching = false;
  // Without an application there is nothing to connect to; watching stays false, so a later call
  // tries again.
  if (watching || !qGuiApp) return;
  watching = true;
  auto watch = [](QScreen* s) { QObject::connect(s, &QScreen::geometryChanged, qGuiApp, Forget); };
  for (QScreen* s : QGuiApplication::screens()) watch(s);
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, qGuiApp, [watch](QScreen* s) {
    Forget();
    // A screen plugged in later needs its own geometry watcher, as the loop above saw only those
    // present then.
    watch(s);
  });
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, qGuiApp, Forget);
}
}  // namespace

std::vector<ServerMonitor> ServerMonitors() {
  ForgetOnChanges();
  if (gMonitors) return *gMonitors;
  std::vector<ServerMonitor> monitors = RandrMonitors();
  // Keeps the list from ever being empty, as the header promises.
  if (monitors.empty()) monitors.push_back({"", x11::RootGeometry(), 1.0});
  for (ServerMonitor& m : monitors) m.scale = ScaleOfScreenFor(m);
  gMonitors = monitors;
  return monitors;
}

bool OnXWayland() {
  static const bool xwayland = [] {
    // Tests for a prefix, since a number follows it. The result is static, so the server is asked
    // once a process.
    for (const ServerMonitor& m : RandrMonitors())
      if (m.name.rfind("XWAYLAND", 0) == 0) return true;
    return false;
  }();
  return xwayland;
}

double ScaleOfMonitorFor(const TRect& r) {
  const std::vector<ServerMonitor> monitors = ServerMonitors();
  std::vector<TRect> rects;
  rects.reserve(monitors.size());
  for (const ServerMonitor& m : monitors) rects.push_back(m.rect);
  // The rectangles keep the monitors' order, so the index fits both lists; a negative one means no
  // monitor and gives scale 1.0.
  const int i = MonitorOf(rects, r);
  return i >= 0 ? monitors[size_t(i)].scale : 1.0;
}

}  // namespace qtbackend
