// The monitors as the X server has them (RandR), in physical pixels, each
// with the scale factor Qt gives the screen it made for that monitor. The
// server's rectangles decide where things are; Qt's factor only how large
// a frame is drawn there.
#pragma once
#include <string>
#include <vector>

#include "Types.h"

namespace qtbackend {

struct ServerMonitor {
  std::string name;  // RandR's, as in QT_SCREEN_SCALE_FACTORS (DUMMY1, HDMI-1 ...)
  TRect rect;
  double scale = 1.0;
};

// Never empty: without RandR's monitors, the root window is the one monitor.
std::vector<ServerMonitor> ServerMonitors();
// Whether the server is XWayland (it names its monitors XWAYLAND0, ...).
bool OnXWayland();
// The scale factor of the monitor that r (physical pixels) belongs to.
double ScaleOfMonitorFor(const TRect& r);

}  // namespace qtbackend
