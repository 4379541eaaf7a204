// Screen rectangles onto Wayland outputs: the physical desktop built from a
// logical layout, each output's share of a rectangle, and the surface that
// shows that share pixel for pixel.
#include "Placement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace qg::wayland;

namespace {

// mode size, logical position, logical size, wl_output.scale
OutputGeometry out(int mw, int mh, int lx, int ly, int lw, int lh, int reported) {
  return {mw, mh, lx, ly, lw, lh, reported};
}
const OutputGeometry kFull1 = out(1920, 1080, 0, 0, 1920, 1080, 1);
// sway reports 2 for a scale of 1.5.
const OutputGeometry kFrac15 = out(1920, 1080, 0, 0, 1280, 720, 2);

OutputGeometry at(OutputGeometry o, int lx, int ly) {
  o.logicalX = lx;
  o.logicalY = ly;
  return o;
}
const OutputGeometry kHiDpi2 = out(3840, 2160, 0, 0, 1920, 1080, 2);

TEST(WaylandTrueScale, ModeOverLogicalSizeNotTheReportedInteger) {
  EXPECT_EQ(trueScale(kFull1), (Scale{1, 1}));
  EXPECT_EQ(trueScale(kHiDpi2), (Scale{2, 2}));
  EXPECT_EQ(trueScale(kFrac15), (Scale{1.5, 1.5}));
  // No xdg-output size yet: the reported scale is all there is.
  EXPECT_EQ(trueScale(out(3840, 2160, 0, 0, 0, 0, 2)), (Scale{2, 2}));
}

struct LayoutCase {
  std::string name;
  std::vector<OutputGeometry> outputs;
  std::vector<PixelRect> physical;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class WaylandPhysicalDesktop : public testing::TestWithParam<LayoutCase> {};

TEST_P(WaylandPhysicalDesktop, OutputsLandWhereTheModelPutsThem) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(physicalRects(c.outputs), c.physical);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WaylandPhysicalDesktop,
    testing::Values(
        LayoutCase{"one_at_scale_1", {kFull1}, {{0, 0, 1920, 1080}}},
        // Logical stretches no output covers count one to one.
        LayoutCase{"one_at_1_5_off_origin", {at(kFrac15, 100, 40)}, {{100, 40, 1920, 1080}}},
        // Side by side: the scale-2 one starts where the scale-1 one ends, not at 2 x 1920.
        LayoutCase{"scale_1_then_2", {kFull1, at(kHiDpi2, 1920, 0)}, {{0, 0, 1920, 1080}, {1920, 0, 3840, 2160}}},
        LayoutCase{"scale_2_then_1", {kHiDpi2, at(kFull1, 1920, 0)}, {{0, 0, 3840, 2160}, {3840, 0, 1920, 1080}}},
        LayoutCase{"scale_1_5_then_1", {kFrac15, at(kFull1, 1280, 0)}, {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}},
        // Left of and above the origin: physical coordinates go negative too.
        LayoutCase{"scale_2_left_of_origin", {kFull1, at(kHiDpi2, -1920, 0)}, {{0, 0, 1920, 1080}, {-3840, 0, 3840, 2160}}},
        LayoutCase{"scale_1_5_above_origin", {kFull1, at(kFrac15, 0, -720)}, {{0, 0, 1920, 1080}, {0, -1080, 1920, 1080}}},
        // Stacked: the narrower scale-1 output sits on the scale-2 one, touching it.
        LayoutCase{"scale_1_over_2", {kFull1, at(kHiDpi2, 0, 1080)}, {{0, 0, 1920, 1080}, {0, 1080, 3840, 2160}}},
        // A scale-2 output under the left one stretches the span a scale-1
        // output beside it starts at: a gap opens, never an overlap.
        LayoutCase{"gap_beside_a_stretched_span",
                   {kFull1, at(kFull1, 1920, 0), at(kHiDpi2, 0, 1080)},
                   {{0, 0, 1920, 1080}, {3840, 0, 1920, 1080}, {0, 1080, 3840, 2160}}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

struct PartExpect {
  std::size_t output;
  PixelRect desktop, local;
  int marginLeft, marginTop, logicalWidth, logicalHeight, bufferWidth, bufferHeight, offsetX, offsetY;
};

struct PlaceCase {
  std::string name;
  std::vector<OutputGeometry> outputs;
  PixelRect rect;
  std::vector<PartExpect> parts;
  Edges edges = Edges::Rounded;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class WaylandPlaceRect : public testing::TestWithParam<PlaceCase> {};

TEST_P(WaylandPlaceRect, SharesAndTheirSurfaces) {
  const PlaceCase& c = GetParam();
  const std::vector<OutputPart> got = placeRect(c.outputs, c.rect, c.edges);
  ASSERT_EQ(got.size(), c.parts.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("part " + std::to_string(i));
    const OutputPart& g = got[i];
    const PartExpect& e = c.parts[i];
    EXPECT_EQ(g.output, e.output);
    EXPECT_EQ(g.desktop, e.desktop);
    EXPECT_EQ(g.local, e.local);
    EXPECT_EQ(g.scale, trueScale(c.outputs[g.output]));
    EXPECT_EQ(g.marginLeft, e.marginLeft);
    EXPECT_EQ(g.marginTop, e.marginTop);
    EXPECT_EQ(g.logicalWidth, e.logicalWidth);
    EXPECT_EQ(g.logicalHeight, e.logicalHeight);
    EXPECT_EQ(g.bufferWidth, e.bufferWidth);
    EXPECT_EQ(g.bufferHeight, e.bufferHeight);
    EXPECT_EQ(g.offsetX, e.offsetX);
    EXPECT_EQ(g.offsetY, e.offsetY);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rects, WaylandPlaceRect,
    testing::Values(
        PlaceCase{"scale_1_exact", {kFull1}, {100, 50, 200, 100},
                  {{0, {100, 50, 200, 100}, {100, 50, 200, 100}, 100, 50, 200, 100, 200, 100, 0, 0}}},
        // Odd physical pixels at scale 2 begin inside a logical pixel: one
        // more logical pixel each side, the share one pixel into the buffer.
        PlaceCase{"scale_2_odd_corner", {kHiDpi2}, {101, 51, 200, 100},
                  {{0, {101, 51, 200, 100}, {101, 51, 200, 100}, 50, 25, 101, 51, 202, 102, 1, 1}}},
        PlaceCase{"scale_2_even", {kHiDpi2}, {100, 50, 200, 100},
                  {{0, {100, 50, 200, 100}, {100, 50, 200, 100}, 50, 25, 100, 50, 200, 100, 0, 0}}},
        // At 1.5, logical 2 starts at physical 3 and logical 5 at round(7.5) = 8.
        PlaceCase{"scale_1_5_aligned", {kFrac15}, {3, 3, 3, 6},
                  {{0, {3, 3, 3, 6}, {3, 3, 3, 6}, 2, 2, 2, 4, 3, 6, 0, 0}}},
        PlaceCase{"scale_1_5_between", {kFrac15}, {4, 4, 3, 3},
                  {{0, {4, 4, 3, 3}, {4, 4, 3, 3}, 2, 2, 3, 3, 5, 5, 1, 1}}},
        PlaceCase{"scale_1_5_whole_output", {kFrac15}, {0, 0, 1920, 1080},
                  {{0, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 0, 0, 1280, 720, 1920, 1080, 0, 0}}},
        PlaceCase{"clipped_to_the_desktop", {kFull1}, {1900, 1000, 100, 100},
                  {{0, {1900, 1000, 20, 80}, {1900, 1000, 20, 80}, 1900, 1000, 20, 80, 20, 80, 0, 0}}},
        PlaceCase{"across_the_edge_1_to_2", {kFull1, at(kHiDpi2, 1920, 0)}, {1800, 101, 300, 200},
                  {{0, {1800, 101, 120, 200}, {1800, 101, 120, 200}, 1800, 101, 120, 200, 120, 200, 0, 0},
                   {1, {1920, 101, 180, 200}, {0, 101, 180, 200}, 0, 50, 90, 101, 180, 202, 0, 1}}},
        PlaceCase{"across_the_edge_1_5_to_1", {kFrac15, at(kFull1, 1280, 0)}, {1910, 10, 20, 10},
                  {{0, {1910, 10, 10, 10}, {1910, 10, 10, 10}, 1273, 6, 7, 8, 10, 12, 0, 1},
                   {1, {1920, 10, 10, 10}, {0, 10, 10, 10}, 0, 10, 10, 10, 10, 10, 0, 0}}},
        PlaceCase{"across_origin_from_negative_scale_2", {kFull1, at(kHiDpi2, -1920, 0)}, {-100, 0, 200, 10},
                  {{0, {0, 0, 100, 10}, {0, 0, 100, 10}, 0, 0, 100, 10, 100, 10, 0, 0},
                   {1, {-100, 0, 100, 10}, {3740, 0, 100, 10}, 1870, 0, 50, 5, 100, 10, 0, 0}}},
        PlaceCase{"stacked_1_over_2", {kFull1, at(kHiDpi2, 0, 1080)}, {10, 1070, 20, 20},
                  {{0, {10, 1070, 20, 10}, {10, 1070, 20, 10}, 10, 1070, 20, 10, 20, 10, 0, 0},
                   {1, {10, 1080, 20, 10}, {10, 0, 20, 10}, 5, 0, 10, 5, 20, 10, 0, 0}}},
        // Edges on whole physical pixels (KWin draws them unrounded): at 1.5
        // on even logical positions, the far edge out from 5 (7.5) to 6 (9).
        PlaceCase{"whole_pixels_1_5_between", {kFrac15}, {4, 4, 3, 3},
                  {{0, {4, 4, 3, 3}, {4, 4, 3, 3}, 2, 2, 4, 4, 6, 6, 1, 1}}, Edges::WholePixels},
        // Odd near edges go back: logical 3 (4.5) to 2 (3).
        PlaceCase{"whole_pixels_1_5_odd_start", {kFrac15}, {5, 6, 4, 3},
                  {{0, {5, 6, 4, 3}, {5, 6, 4, 3}, 2, 4, 4, 2, 6, 3, 2, 0}}, Edges::WholePixels},
        // At 1.25 on multiples of 4: physical [11, 13) in logical 8 (10) to 12 (15).
        PlaceCase{"whole_pixels_1_25", {out(2400, 1350, 0, 0, 1920, 1080, 2)}, {11, 10, 2, 5},
                  {{0, {11, 10, 2, 5}, {11, 10, 2, 5}, 8, 8, 4, 4, 5, 5, 1, 0}}, Edges::WholePixels},
        // Integer scales are whole everywhere: as rounded.
        PlaceCase{"whole_pixels_scale_2_odd_corner", {kHiDpi2}, {101, 51, 200, 100},
                  {{0, {101, 51, 200, 100}, {101, 51, 200, 100}, 50, 25, 101, 51, 202, 102, 1, 1}}, Edges::WholePixels},
        PlaceCase{"off_every_output", {kFull1}, {1920, 0, 10, 10}, {}},
        PlaceCase{"in_the_gap", {kFull1, at(kFull1, 1920, 0), at(kHiDpi2, 0, 1080)}, {2000, 0, 100, 100}, {}},
        PlaceCase{"empty_rect", {kFull1}, {10, 10, 0, 5}, {}}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

}  // namespace
