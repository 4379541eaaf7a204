// KWin's pictures of whole outputs put together into a rectangle of the
// physical desktop: each format KWin answers in (alpha short of opaque shown
// over black), row padding, two outputs at different scales meeting in the
// rectangle, a part where no output is, the negative; and the checks that
// keep a picture of the wrong size or too few bytes out of it.
#include "Shots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace qg::wayland;

namespace {

constexpr std::uint32_t kPad = 0xdeadbeefu;

// A shot from rows of pixels, each row followed by `pad` words of padding.
OutputShot shotOf(std::uint32_t format, int width, const std::vector<std::uint32_t>& pixels, int pad = 0) {
  OutputShot s;
  s.format = format;
  s.width = width;
  s.height = int(pixels.size()) / width;
  s.stride = (width + pad) * 4;
  for (int y = 0; y < s.height; ++y) {
    std::vector<std::uint32_t> row(pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
    row.insert(row.end(), std::size_t(pad), kPad);
    const auto* bytes = reinterpret_cast<const unsigned char*>(row.data());
    s.bytes.insert(s.bytes.end(), bytes, bytes + row.size() * 4);
  }
  return s;
}

// Output A: 2x2 physical at scale 1, at 0,0. Output B: 4x4 physical at
// scale 2 (2x2 logical), right of A: desktop pixels x 2..5.
const OutputGeometry kA{2, 2, 0, 0, 2, 2, 1};
const OutputGeometry kB{4, 4, 2, 0, 2, 2, 2};
std::vector<std::uint32_t> bPixels() {
  std::vector<std::uint32_t> p;
  for (std::uint32_t i = 0; i < 16; ++i) p.push_back(0xff000000u | (0xb0 + i) << 16 | i);
  return p;
}

struct Case {
  std::string name;
  std::vector<OutputGeometry> outputs;
  std::vector<OutputShot> shots;  // one per output
  PixelRect desktop;
  bool negative;
  std::vector<std::uint32_t> want;  // rows of desktop.width
};

class AssembleShots : public testing::TestWithParam<Case> {};

TEST_P(AssembleShots, PutsEachOutputsShareInPlace) {
  const Case& c = GetParam();
  std::vector<const OutputShot*> shots;
  for (std::size_t i = 0; i < c.shots.size(); ++i) {
    ASSERT_EQ(checkShot(c.shots[i], c.outputs[i], "out" + std::to_string(i)), "");
    shots.push_back(&c.shots[i]);
  }
  const Pixels p = assembleShots(c.outputs, shots, c.desktop, c.negative, c.negative ? 0xffffffffu : 0xff000000u);
  ASSERT_EQ(p.width, c.desktop.width);
  ASSERT_EQ(p.height, c.desktop.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      EXPECT_EQ(p.at(x, y), c.want[std::size_t(y * p.width + x)]) << std::hex << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AssembleShots,
    testing::Values(
        // Premultiplied: the alpha byte goes, the colour stays (it is already over black).
        Case{"premultiplied_alpha_dropped",
             {kA},
             {shotOf(kShotArgb32Premultiplied, 2, {0xff102030u, 0x80402010u, 0x00000000u, 0xffa0b0c0u})},
             {0, 0, 2, 2},
             false,
             {0xff102030u, 0xff402010u, 0xff000000u, 0xffa0b0c0u}},
        // Straight alpha: scaled by it, as the screen shows it over black.
        Case{"straight_alpha_over_black",
             {kA},
             {shotOf(kShotArgb32, 2, {0xff102030u, 0x80ff8040u, 0x00ffffffu, 0xffa0b0c0u})},
             {0, 0, 2, 2},
             false,
             {0xff102030u, 0xff804020u, 0xff000000u, 0xffa0b0c0u}},
        Case{"straight_alpha_negative",
             {kA},
             {shotOf(kShotArgb32, 2, {0xff102030u, 0x80ff8040u, 0x00ffffffu, 0xffa0b0c0u})},
             {0, 0, 2, 2},
             true,
             {0xffefdfcfu, 0xff7fbfdfu, 0xffffffffu, 0xff5f4f3fu}},
        // RGB32 with junk in the top byte and padded rows; a crop of one pixel.
        Case{"rgb32_padded_crop",
             {kA},
             {shotOf(kShotRgb32, 2, {0x12345678u, 0x00abcdefu, 0x7f010203u, 0x00fedcbau}, 3)},
             {1, 1, 1, 1},
             false,
             {0xfffedcbau}},
        // Across the edge of a scale-1 and a scale-2 output: each output's
        // physical pixels side by side, none rescaled.
        Case{"across_mixed_scales",
             {kA, kB},
             {shotOf(kShotArgb32Premultiplied, 2, {0xff0000a0u, 0xff0000a1u, 0xff0000a2u, 0xff0000a3u}),
              shotOf(kShotArgb32, 4, bPixels())},
             {1, 0, 3, 2},
             false,
             {0xff0000a1u, 0xffb00000u, 0xffb10001u, 0xff0000a3u, 0xffb40004u, 0xffb50005u}},
        // Below output A lies no output (B reaches lower): black there, or
        // white in the negative.
        Case{"where_no_output_is",
             {kA, kB},
             {shotOf(kShotArgb32Premultiplied, 2, {0xff0000a0u, 0xff0000a1u, 0xff0000a2u, 0xff0000a3u}),
              shotOf(kShotArgb32, 4, bPixels())},
             {1, 1, 2, 2},
             true,
             {0xffffff5cu, 0xff4bfffbu, 0xffffffffu, 0xff47fff7u}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

struct CheckCase {
  std::string name;
  OutputShot shot;
  std::string wantIn;  // a part of the reason; "" for a shot that fits
};

class CheckShot : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckShot, KeepsOutWhatCannotStandForTheOutput) {
  const CheckCase& c = GetParam();
  const std::string why = checkShot(c.shot, kA, "Virtual-0");
  if (c.wantIn.empty()) {
    EXPECT_EQ(why, "");
  } else {
    EXPECT_NE(why.find(c.wantIn), std::string::npos) << why;
    EXPECT_NE(why.find("Virtual-0"), std::string::npos) << why;
  }
}

OutputShot cut(OutputShot s, std::size_t bytes) {
  s.bytes.resize(s.bytes.size() - bytes);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckShot,
    testing::Values(
        CheckCase{"fits", shotOf(kShotArgb32, 2, {1, 2, 3, 4}), ""},
        // The last row's padding need not come.
        CheckCase{"last_row_unpadded", cut(shotOf(kShotRgb32, 2, {1, 2, 3, 4}, 2), 8), ""},
        CheckCase{"short_by_a_byte", cut(shotOf(kShotRgb32, 2, {1, 2, 3, 4}), 1), "came short"},
        // A logical-size picture of a scaled output, or a changed output.
        CheckCase{"wrong_size", shotOf(kShotArgb32, 1, {1, 2}), "not its 2x2"},
        CheckCase{"unknown_format", shotOf(17, 2, {1, 2, 3, 4}), "pixel format"}),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

}  // namespace
