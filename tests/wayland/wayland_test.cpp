// The Wayland parts against a real compositor: a headless sway per output
// setup, our test client painting a known pattern on every output, and our
// screen reader, output discovery and the virtual pointer checked against it.
#include "HeadlessSway.h"
#include "Rig.h"
#include "Outputs.h"
#include "Placement.h"
#include "Screencopy.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <wayland-client.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qg::wayland;
using namespace qg::wayland::test;

namespace {

// Fixture whose parameter is a setup name, used as the key both for rig() and for kSetups. The rig
// comes back by reference, so r_ does not own it and there is no teardown here.
class SwaySetup : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    r_ = &rig(GetParam());
    // A fatal failure in SetUp makes gtest skip the test body, so tests may use r_->client and
    // r_->reader without checking them.
    ASSERT_EQ(r_->error, "");
  }
  std::vector<PixelRect> physical() { return physicalRects(r_->client->outputs().geometries()); }
  Rig* r_ = nullptr;
};

TEST_P(SwaySetup, DiscoveredOutputsMatchTheConfig) {
  const std::vector<OutputConfig>& want = kSetups.at(GetParam());
  const std::vector<const Output*> got = r_->client->outputs().outputs();
  // Must be fatal, because the loop indexes want by positions in got. It also pairs them by index,
  // so discovery has to keep the config's order.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(got[i]->name);
    const OutputGeometry& g = got[i]->geometry;
    const double scale = std::stod(want[i].scale);
    EXPECT_EQ(g.modeWidth, want[i].modeWidth);
    EXPECT_EQ(g.modeHeight, want[i].modeHeight);
    EXPECT_EQ(g.logicalX, want[i].x);
    EXPECT_EQ(g.logicalY, want[i].y);
    // Logical size is the mode divided by the scale, cut to a whole number: 1600 at scale 2 gives
    // 800, and 1000 at 1.5 would give 666.
    EXPECT_EQ(g.logicalWidth, int(want[i].modeWidth / scale));
    EXPECT_EQ(g.logicalHeight, int(want[i].modeHeight / scale));
    EXPECT_EQ(trueScale(g), (Scale{scale, scale}));
  }
}

// Every pixel of every output, read back through the screen reader.
TEST_P(SwaySetup, WholeDesktopReadsBackThePattern) {
  const std::vector<PixelRect> outputs = physical();
  // Grows a bounding box to the right and downwards while keeping the first output's corner, so
  // that output must be the top-left one. With a second output at {800, 0, 1600, 1200} and the
  // first at x 0, the width becomes 2400.
  PixelRect all = outputs[0];
  for (const PixelRect& o : outputs) {
    all.width = std::max(all.x + all.width, o.x + o.width) - all.x;
    all.height = std::max(all.y + all.height, o.y + o.height) - all.y;
  }
  EXPECT_TRUE(matchesPattern(r_->reader->read(all, false), all, outputs));
}

// Small rectangles at odd places, and one reaching past the desktop.
TEST_P(SwaySetup, RectanglesReadBackThePattern) {
  const std::vector<PixelRect> outputs = physical();
  const PixelRect last = outputs.back();
  // The last rectangle starts 7 by 5 pixels inside the last output's far corner, so the rest of
  // its 20 by 20 lies beyond that output.
  for (const PixelRect rect : {PixelRect{1, 1, 1, 1}, PixelRect{257, 3, 300, 261},
                               PixelRect{last.x + last.width - 7, last.y + last.height - 5, 20, 20}}) {
    SCOPED_TRACE(std::to_string(rect.x) + "," + std::to_string(rect.y));
    EXPECT_TRUE(matchesPattern(r_->reader->read(rect, false), rect, outputs));
  }
}

// The parameter doubles as the test name suffix. Gtest accepts just letters, digits and
// underscores there, hence one_at_1_5 without a dot.
INSTANTIATE_TEST_SUITE_P(Setups, SwaySetup, testing::Values("one_at_1", "at_1_and_2", "one_at_1_5"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// A suite of its own, so tests that index a second output run on the two-output setup alone. The
// tests of SwaySetup are not repeated for it.
class SwayTwoOutputs : public SwaySetup {};

TEST_P(SwayTwoOutputs, RectangleAcrossScales1And2IsAssembled) {
  const std::vector<PixelRect> outputs = physical();
  ASSERT_EQ(outputs.size(), 2u);
  // The scale-2 output starts where the scale-1 one ends, in physical pixels.
  ASSERT_EQ(outputs[1], (PixelRect{800, 0, 1600, 1200}));
  const PixelRect across{701, 550, 301, 101};  // 99 px on the first, 202 on the second; past its bottom edge
  EXPECT_TRUE(matchesPattern(r_->reader->read(across, false), across, outputs));
  // The flag given to read must also be given to matchesPattern, which is called without it for a
  // false read.
  EXPECT_TRUE(matchesPattern(r_->reader->read(across, true), across, outputs, true));
}

TEST_P(SwayTwoOutputs, PointerReachesSurfacesAtTheirLocalPosition) {
  // One target per output, each 100 logical pixels in and 50 down.
  const int onFirst = r_->client->addTarget(0, 100, 50, 200, 100);
  const int onSecond = r_->client->addTarget(1, 100, 50, 200, 100);
  ASSERT_GE(onFirst, 0) << r_->client->error();
  ASSERT_GE(onSecond, 0) << r_->client->error();
  // The expected local position is the layout position minus the output's origin and the target's
  // offset: 1075 - 800 - 100 = 175 and 140 - 50 = 90. Both stay in logical pixels, so wrongly
  // applying the second output's scale of 2 would show up.
  struct Case {
    double x, y;  // layout position
    int target;
    double localX, localY;
  };
  for (const Case c : {Case{130, 60, onFirst, 30, 10}, Case{800 + 275, 140, onSecond, 175, 90},
                       Case{800 + 101, 51, onSecond, 1, 1}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    ASSERT_TRUE(r_->client->movePointer(c.x, c.y)) << r_->client->error();
    const PointerSeen seen = r_->client->pointerOn(c.target);
    EXPECT_TRUE(seen.entered);
    // Exact comparison works because Wayland's fixed-point coordinates hold whole numbers without
    // rounding.
    EXPECT_EQ(seen.x, c.localX);
    EXPECT_EQ(seen.y, c.localY);
  }
}

TEST_P(SwayTwoOutputs, KeysReachTheSurfaceThatTakesTheKeyboard) {
  const int target = r_->client->addTarget(1, 10, 10, 50, 50, true);
  ASSERT_GE(target, 0) << r_->client->error();
  constexpr std::uint32_t kEsc = 1, kSpace = 57;  // linux input codes
  ASSERT_TRUE(r_->client->tapKey(kSpace)) << r_->client->error();
  ASSERT_TRUE(r_->client->tapKey(kEsc)) << r_->client->error();
  // Comparing whole vectors also checks the order and catches extra or repeated keys. Space goes
  // first, so the expected codes are not in ascending order.
  EXPECT_EQ(r_->client->keysOn(target), (std::vector<std::uint32_t>{kSpace, kEsc}));
}

INSTANTIATE_TEST_SUITE_P(Setups, SwayTwoOutputs, testing::Values("at_1_and_2"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

class SwayFractional : public SwaySetup {};

TEST_P(SwayFractional, TrueScaleIsOneAndAHalfThoughTwoIsReported) {
  const std::vector<const Output*> got = r_->client->outputs().outputs();
  ASSERT_EQ(got.size(), 1u);
  // wl_output announces whole-number scales, so 1.5 arrives as 2. Coordinate conversions have to
  // use trueScale instead.
  EXPECT_EQ(got[0]->geometry.reportedScale, 2);
  EXPECT_EQ(trueScale(got[0]->geometry), (Scale{1.5, 1.5}));
}

INSTANTIATE_TEST_SUITE_P(Setups, SwayFractional, testing::Values("one_at_1_5"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// Faults, each on a sway of its own since it breaks it: a clear error from the
// reader, not a crash or a picture.
class SwayFault : public testing::Test {
 protected:
  // Each step needs the one before: the client connects to sway's socket, and the reader borrows
  // the client's display and outputs.
  void SetUp() override {
    sway_ = std::make_unique<HeadlessSway>(kSetups.at("at_1_and_2"));
    ASSERT_EQ(sway_->error(), "");
    client_ = std::make_unique<TestClient>(sway_->socket());
    ASSERT_EQ(client_->error(), "") << sway_->log();
    WaylandError error;
    reader_ = makeScreencopyReader(client_->display(), client_->outputs(), error);
    ASSERT_TRUE(reader_) << error.message;
    // A good read before the fault shows that the later error comes from the fault and not from a
    // broken start.
    ASSERT_FALSE(reader_->read({0, 0, 10, 10}, false).error);
  }
  // Releases in reverse order of creation, so the reader goes before the display it was built on.
  // This runs even when SetUp failed halfway, where resetting an empty pointer does nothing.
  void TearDown() override {
    reader_.reset();
    client_.reset();
    sway_.reset();
  }
  std::unique_ptr<HeadlessSway> sway_;
  std::unique_ptr<TestClient> client_;
  std::unique_ptr<ScreenReader> reader_;
};

TEST_F(SwayFault, CompositorGone) {
  // SIGKILL cannot be caught, so sway gets no chance to shut down in order and the reader has to
  // notice from its connection.
  ASSERT_EQ(kill(sway_->pid(), SIGKILL), 0);
  const ScreenRead read = reader_->read({0, 0, 10, 10}, false);
  EXPECT_EQ(read.error.kind, WaylandError::Kind::CompositorGone) << read.error.message;
}

TEST_F(SwayFault, ProtocolErrorNamesTheInterface) {
  // The reader shares the client's connection, and a Wayland protocol error is fatal to the whole
  // connection. The reader's own valid request therefore fails, and its message must name the
  // interface that was misused, not the one it was using.
  client_->sendInvalidRequest();
  const ScreenRead read = reader_->read({0, 0, 10, 10}, false);
  EXPECT_EQ(read.error.kind, WaylandError::Kind::ProtocolError) << read.error.message;
  EXPECT_NE(read.error.message.find("zwlr_layer_shell_v1"), std::string::npos) << read.error.message;
}

}  // namespace
