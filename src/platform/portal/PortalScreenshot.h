#pragma once
// One picture of the whole desktop from the screenshot portal
// (org.freedesktop.portal.Screenshot), asked without the portal's own
// dialog. The first time, the desktop asks the user whether the program may
// take screenshots; the answer is kept, so later calls answer at once. The
// file the portal writes for the call is read and removed: the program
// leaves no screenshots behind.
#include <QImage>
#include <chrono>
#include <string>

namespace qg::portal {

struct Shot {
  QImage image;        // Format_RGB32; null when it failed
  std::string error;   // why not, in words for the user, with what to do
};

// Waits for the answer up to wait (the user may be answering the question).
Shot TakeScreenshot(std::chrono::milliseconds wait);

}  // namespace qg::portal
