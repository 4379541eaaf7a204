// One output's copy (a wl_shm buffer as a compositor fills it) cropped into a
// picture: the byte order of each format, the crop's offset, row padding on
// both sides, a copy stored upside down, and the negative.
#include "Pixels.h"

#include <wayland-client-protocol.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace qg::wayland;

namespace {

constexpr std::uint32_t kPad = 0xdeadbeefu;  // row padding, and what the picture held before
// A 3x2 output, rows 4 pixels apart; the top byte is whatever the
// compositor left there.
const std::vector<std::uint32_t> kCopy = {0x00112233u, 0x55445566u, 0x00778899u, kPad,
                                          0x00aabbccu, 0x00ddeeffu, 0x7f010203u, kPad};

struct Case {
  std::string name;
  std::uint32_t format;
  bool yInverted, negative;
  PixelRect local;
  std::vector<std::uint32_t> want;  // rows of local.width
};
// The case's name, where gtest would print its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CopyOutput : public testing::TestWithParam<Case> {};

TEST_P(CopyOutput, CropsAndConverts) {
  const Case& c = GetParam();
  const OutputCopy from{kCopy.data(), c.format, 3, 2, 16, c.yInverted};
  // Into a picture one pixel wider than the crop: that column stays as it was.
  const std::size_t stride = std::size_t(c.local.width) + 1;
  std::vector<std::uint32_t> to(stride * std::size_t(c.local.height), kPad);
  copyOutput(from, c.local, to.data(), stride, c.negative);
  for (int y = 0; y < c.local.height; ++y) {
    for (int x = 0; x < c.local.width; ++x)
      EXPECT_EQ(to[std::size_t(y) * stride + std::size_t(x)], c.want[std::size_t(y * c.local.width + x)])
          << std::hex << "at " << x << "," << y;
    EXPECT_EQ(to[std::size_t(y) * stride + std::size_t(c.local.width)], kPad) << "past row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyOutput,
    testing::Values(
        Case{"xrgb_whole", WL_SHM_FORMAT_XRGB8888, false, false, {0, 0, 3, 2},
             {0xff112233u, 0xff445566u, 0xff778899u, 0xffaabbccu, 0xffddeeffu, 0xff010203u}},
        Case{"argb_cropped", WL_SHM_FORMAT_ARGB8888, false, false, {1, 1, 2, 1}, {0xffddeeffu, 0xff010203u}},
        Case{"xbgr_red_and_blue_swapped", WL_SHM_FORMAT_XBGR8888, false, false, {0, 0, 2, 1},
             {0xff332211u, 0xff665544u}},
        Case{"abgr_cropped", WL_SHM_FORMAT_ABGR8888, false, false, {2, 1, 1, 1}, {0xff030201u}},
        Case{"y_inverted", WL_SHM_FORMAT_XRGB8888, true, false, {1, 0, 2, 2},
             {0xffddeeffu, 0xff010203u, 0xff445566u, 0xff778899u}},
        Case{"negative", WL_SHM_FORMAT_XRGB8888, false, true, {0, 1, 2, 1}, {0xff554433u, 0xff221100u}},
        Case{"negative_xbgr_y_inverted", WL_SHM_FORMAT_XBGR8888, true, true, {2, 1, 1, 1}, {0xff667788u}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(ReadableFormat, TheFour32BitOnes) {
  for (const std::uint32_t f : {WL_SHM_FORMAT_XRGB8888, WL_SHM_FORMAT_ARGB8888, WL_SHM_FORMAT_XBGR8888,
                                WL_SHM_FORMAT_ABGR8888})
    EXPECT_TRUE(readableFormat(f)) << f;
  for (const std::uint32_t f : {WL_SHM_FORMAT_RGB565, WL_SHM_FORMAT_XRGB2101010, WL_SHM_FORMAT_RGB888})
    EXPECT_FALSE(readableFormat(f)) << f;
}

}  // namespace
