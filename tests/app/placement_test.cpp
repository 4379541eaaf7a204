#include <gtest/gtest.h>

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

}  // namespace
