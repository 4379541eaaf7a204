#include <gtest/gtest.h>

#include "Monitors.h"
#include "Placement.h"

namespace {

struct PlaceCase {
  TRect grab;
  TPoint border;
  TRect window;  // where the snapshot window must lie
};

TEST(Placement, WindowFramesThePictureByTheBorderMetric) {
  const PlaceCase cases[] = {
      {{100, 100, 300, 250}, {1, 1}, {99, 99, 301, 251}},
      {{200, 300, 300, 350}, {1, 1}, {199, 299, 301, 351}},
      {{0, 0, 10, 10}, {1, 1}, {-1, -1, 11, 11}},               // at the desktop's corner
      {{-1100, -50, -1000, 20}, {1, 1}, {-1101, -51, -999, 21}},  // a monitor left of and above the primary
      {{100, 100, 100, 105}, {1, 1}, {99, 99, 101, 106}},        // zero width: only the frame
      {{100, 100, 300, 250}, {2, 2}, {98, 98, 302, 252}},        // 192 dpi
      {{100, 100, 300, 250}, {2, 1}, {98, 99, 302, 251}},
  };
  for (const auto& c : cases) {
    TPoint size = SnapshotClientSize(c.grab.Width(), c.grab.Height(), c.border);
    TPoint origin = SnapshotOrigin(c.grab.Left, c.grab.Top, c.border);
    EXPECT_EQ((TRect{origin.X, origin.Y, origin.X + size.X, origin.Y + size.Y}), c.window)
        << c.grab.Left << "," << c.grab.Top << " border " << c.border.X;
  }
}

TEST(Placement, NormalizedRectTakesEachAxisByItself) {
  struct {
    TPoint a, b;
    TRect r;
  } cases[] = {
      {{100, 100}, {300, 250}, {100, 100, 300, 250}},
      {{300, 250}, {100, 100}, {100, 100, 300, 250}},
      {{100, 100}, {40, 300}, {40, 100, 100, 300}},
      {{100, 100}, {100, 105}, {100, 100, 100, 105}},
      {{-5, 10}, {-20, -3}, {-20, -3, -5, 10}},
      {{7, 7}, {7, 7}, {7, 7, 7, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizedRect(c.a, c.b), c.r);
}

TEST(Placement, ScreenToOverlaySubtractsTheOverlayCorner) {
  EXPECT_EQ(ScreenToOverlay({100, 100}, 0, 0), (TPoint{100, 100}));
  EXPECT_EQ(ScreenToOverlay({-1000, 50}, -1920, -200), (TPoint{920, 250}));
}

// Two monitors side by side, and one left of and above them.
const std::vector<TRect> kMonitors{{0, 0, 800, 600}, {800, 0, 1600, 600}, {-1024, -200, 0, 568}};

TEST(Placement, AWindowBelongsToTheMonitorOfItsCentre) {
  const struct {
    const char* what;
    TRect r;
    int monitor;
  } cases[] = {
      {"inside the first", {100, 100, 300, 250}, 0},
      {"inside the second", {937, 101, 1142, 252}, 1},
      {"inside the one left of and above", {-300, -150, -100, -50}, 2},
      {"across an edge, mostly left", {697, 211, 902, 362}, 0},
      {"across an edge, even: the half pixel goes left", {700, 0, 900, 10}, 0},
      {"across an edge, one pixel further right", {701, 0, 901, 10}, 1},
      {"centre half a pixel left of 0 rounds down", {-2, 0, 2, 10}, 2},
      {"in no monitor: the nearest", {1700, 100, 1800, 200}, 1},
      {"below two: the nearer", {790, 700, 830, 720}, 1},
      {"empty: the pixel up and left of its corner", {800, 300, 800, 300}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MonitorOf(kMonitors, c.r), c.monitor) << c.what;
  EXPECT_EQ(MonitorOf({}, {0, 0, 10, 10}), -1);
}

// A pin is measured for its monitor before it is placed: the picked spot and
// the pin framing it must have the same monitor at every border width, or the
// frame changes once the pin lies there and the picture slides off its source.
TEST(Placement, APinHasTheMonitorOfTheSpotItFrames) {
  for (int32_t left = 690; left <= 810; ++left)
    for (int32_t width : {0, 1, 2, 205, 206})
      for (int32_t border : {1, 2, 3}) {
        const TRect spot{left, 100, left + width, 100 + 31};
        const TPoint size = SnapshotClientSize(width, spot.Height(), {border, border});
        const TPoint origin = SnapshotOrigin(spot.Left, spot.Top, {border, border});
        const TRect pin{origin.X, origin.Y, origin.X + size.X, origin.Y + size.Y};
        EXPECT_EQ(MonitorOf(kMonitors, pin), MonitorOf(kMonitors, spot))
            << "spot at " << left << " width " << width << " border " << border;
      }
}

}  // namespace
