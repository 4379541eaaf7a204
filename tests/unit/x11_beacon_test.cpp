// The colours of the two pixels the X11 backend lays over the veil at the
// screen's corner under a compositor: each within a few levels of what the
// veil shows there (nobody sees them), yet never what a compositor's blend
// shows (it may round a level either way), never the desktop there, and the
// two pictures never alike; at the ends of a channel too, and where the
// nudge would land on the desktop.
#include "wm/Beacon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace qtbackend;

namespace {

// The largest difference of one channel between two 0xRRGGBB colours.
int Distance(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift : {16, 8, 0}) most = std::max(most, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
  return most;
}

struct Case {
  std::string name;
  BeaconPair desktop;
  std::uint32_t veil;
  int alpha;
};

class Beacon : public testing::TestWithParam<Case> {};

TEST_P(Beacon, LooksLikeTheVeilYetIsToldApart) {
  const Case& c = GetParam();
  const BeaconColours b = BeaconColoursOver(c.desktop, c.veil, c.alpha);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE("pixel " + std::to_string(i));
    const std::uint32_t shown = VeilOver(c.desktop[i], c.veil, c.alpha);
    for (const auto& [what, pixel] : {std::pair{"up", b.up[i]}, std::pair{"after", b.after[i]}}) {
      EXPECT_LE(Distance(pixel, shown), kBeaconOffset) << what << ": a person would see it";
      EXPECT_GE(Distance(pixel, shown), 2) << what << ": a compositor's blend could show it";
      EXPECT_NE(pixel, c.desktop[i]) << what << ": the bare desktop shows it";
      EXPECT_EQ(pixel >> 24, 0u) << what;
    }
    EXPECT_NE(b.up[i], b.after[i]) << "the two pictures alike";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corners, Beacon,
    testing::Values(Case{"grey_veil_over_a_pattern", {0x203040, 0x405060}, 0xEFEBE7, 160},
                    Case{"white_veil_over_white", {0xFFFFFF, 0xFFFFFF}, 0xFFFFFF, 160},
                    Case{"black_veil_over_black", {0x000000, 0x000000}, 0x000000, 200},
                    Case{"a_veil_not_seen", {0x123456, 0x654321}, 0xEFEBE7, 0},
                    Case{"an_opaque_veil", {0x123456, 0x654321}, 0xEFEBE7, 255},
                    // The nudge up in green would land on the desktop.
                    Case{"desktop_three_above_the_veil", {0x102310, 0x102010}, 0x102010, 255},
                    // Green and blue at the top, and down in green is the desktop.
                    Case{"desktop_where_the_only_room_is", {0xFFFCFF, 0xFFFFFC}, 0xFFFFFF, 255}),
    [](const auto& info) { return info.param.name; });

}  // namespace
