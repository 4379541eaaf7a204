// The test fixture against a headless KWin: the outputs each setup should
// give, the pattern read back through KWin's screenshot interface, and the
// fake-input pointer and keyboard reaching a surface.
#include "KWinRig.h"
#include "Outputs.h"
#include "Placement.h"
#include "Rig.h"
#include "ScreenShot2.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace qg::wayland;
using namespace qg::wayland::test;

namespace {

class KWinFixture : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    r_ = &kwinRig(GetParam());
    ASSERT_EQ(r_->error, "");
  }
  std::vector<PixelRect> physical() { return physicalRects(r_->client->outputs().geometries()); }
  KWinRig* r_ = nullptr;
};

TEST_P(KWinFixture, OutputsAreAsSetUp) {
  const std::vector<KWinSetup::Seen>& want = kKWinSetups.at(GetParam()).outputs;
  const std::vector<OutputGeometry> got = r_->client->outputs().geometries();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].modeWidth, want[i].modeWidth);
    EXPECT_EQ(got[i].modeHeight, want[i].modeHeight);
    EXPECT_EQ(got[i].logicalX, want[i].x);
    EXPECT_EQ(got[i].logicalY, want[i].y);
  }
}

// Each output whole, a rectangle across every edge and past the desktop's
// end, plain and negative: every physical pixel where the pattern put it.
TEST_P(KWinFixture, ScreenShotReadsThePatternExactly) {
  const std::vector<PixelRect> outputs = physical();
  std::vector<PixelRect> rects = outputs;
  PixelRect all = outputs[0];
  for (const PixelRect& o : outputs) {
    const int right = std::max(all.x + all.width, o.x + o.width), bottom = std::max(all.y + all.height, o.y + o.height);
    all.x = std::min(all.x, o.x);
    all.y = std::min(all.y, o.y);
    all.width = right - all.x;
    all.height = bottom - all.y;
  }
  rects.push_back({all.x + all.width / 3, all.y + 7, all.width / 2, all.height / 2});
  rects.push_back({all.x + all.width - 40, all.y + all.height - 30, 80, 60});  // past the end
  for (bool negative : {false, true})
    for (const PixelRect& rect : rects) {
      SCOPED_TRACE(testing::Message() << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height
                                      << (negative ? " negative" : ""));
      const std::uint32_t outside = negative ? 0xffffffffu : 0xff000000u;
      EXPECT_TRUE(matchesPattern(r_->reader->read(rect, negative, outside), rect, outputs, negative, outside));
    }
}

// The fake pointer lands where it is sent, on every output, and the fake
// keyboard's keys reach the surface that took the keyboard.
TEST_P(KWinFixture, FakeInputReachesSurfaces) {
  TestClient& c = *r_->client;
  const std::vector<OutputGeometry> outputs = c.outputs().geometries();
  const OutputGeometry& last = outputs.back();
  const int target = c.addTarget(outputs.size() - 1, 40, 30, 100, 80, true);
  ASSERT_GE(target, 0) << c.error();
  ASSERT_TRUE(c.movePointer(last.logicalX + 40 + 25, last.logicalY + 30 + 10));
  ASSERT_TRUE(waitFor([&] { return c.sync() && c.pointerOn(target).entered; })) << "the pointer never reached it";
  EXPECT_NEAR(c.pointerOn(target).x, 25, 0.01);
  EXPECT_NEAR(c.pointerOn(target).y, 10, 0.01);
  ASSERT_TRUE(c.tapKey(KEY_A));
  EXPECT_TRUE(waitFor([&] { return c.sync() && !c.keysOn(target).empty(); })) << "no key came";
  EXPECT_EQ(c.keysOn(target), std::vector<std::uint32_t>{KEY_A});
}

INSTANTIATE_TEST_SUITE_P(Setups, KWinFixture,
                         testing::Values("one_at_1", "two_at_1", "one_at_1_5", "one_at_2", "mixed"));

}  // namespace

int main(int argc, char** argv) {
  // The screenshot interface is reached through Qt's D-Bus module.
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
