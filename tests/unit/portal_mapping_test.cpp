// The portal's picture (the whole desktop, in its own pixels) cut to a
// rectangle of X11's root coordinates: small pictures whose every pixel
// says where it came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PortalMapping.h"

namespace {

using qg::portal::Area;
using qg::portal::MapOnto;

// Pixel (x, y) of a picture: 0xRRGGBB with R = x, G = y, and a top byte
// that the copy must not keep.
constexpr std::uint32_t At(int x, int y) { return 0x5A000000u | std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | 0x33u; }
constexpr std::uint32_t Opaque(std::uint32_t p) { return (p & 0xFFFFFFu) | 0xFF000000u; }
constexpr std::uint32_t Negative(std::uint32_t p) { return (~p & 0xFFFFFFu) | 0xFF000000u; }
constexpr std::uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

struct Picture {
  int width, height;
  std::size_t stride;
  std::vector<std::uint32_t> pixels;
};

Picture Make(int width, int height, std::size_t stride) {
  Picture p{width, height, stride, std::vector<std::uint32_t>(stride * std::size_t(height), 0xDEADBEEFu)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.pixels[std::size_t(y) * stride + std::size_t(x)] = At(x, y);
  return p;
}

struct MappingCase {
  const char* name;
  int width, height;
  std::size_t stride;
  Area root, area;
  bool negative;
  std::vector<std::uint32_t> want;  // area.width × area.height, rows top to bottom
};

void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class PortalMappingTest : public testing::TestWithParam<MappingCase> {};

TEST_P(PortalMappingTest, CopiesWhatTheScreenShowedThere) {
  const MappingCase& c = GetParam();
  const Picture picture = Make(c.width, c.height, c.stride);
  std::vector<std::uint32_t> out(std::size_t(c.area.width) * std::size_t(c.area.height), 0x12345678u);
  MapOnto(picture.pixels.data(), c.width, c.height, c.stride, c.root, c.area, c.negative, out.data());
  ASSERT_EQ(out.size(), c.want.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    EXPECT_EQ(out[i], c.want[i]) << "pixel " << i % std::size_t(c.area.width) << "," << i / std::size_t(c.area.width);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortalMappingTest,
    testing::Values(
        // One pixel of the picture for each of the root's.
        MappingCase{"SameSize", 4, 3, 4, {0, 0, 4, 3}, {1, 1, 2, 2}, false,
                    {Opaque(At(1, 1)), Opaque(At(2, 1)), Opaque(At(1, 2)), Opaque(At(2, 2))}},
        MappingCase{"Negative", 4, 3, 4, {0, 0, 4, 3}, {2, 0, 2, 1}, true, {Negative(At(2, 0)), Negative(At(3, 0))}},
        // Rows longer than the picture is wide.
        MappingCase{"PaddedRows", 3, 2, 5, {0, 0, 3, 2}, {0, 1, 3, 1}, false,
                    {Opaque(At(0, 1)), Opaque(At(1, 1)), Opaque(At(2, 1))}},
        // A desktop whose top-left corner is not (0, 0).
        MappingCase{"RootOffCorner", 4, 2, 4, {-2, 10, 4, 2}, {-1, 11, 2, 1}, false,
                    {Opaque(At(1, 1)), Opaque(At(2, 1))}},
        // Beyond the root there is nothing: black, white in a negative.
        MappingCase{"PartlyBeyondTheRoot", 2, 2, 2, {0, 0, 2, 2}, {1, 1, 2, 2}, false,
                    {Opaque(At(1, 1)), kBlack, kBlack, kBlack}},
        MappingCase{"BeyondTheRootNegative", 2, 2, 2, {0, 0, 2, 2}, {-1, 0, 2, 1}, true,
                    {kWhite, Negative(At(0, 0))}},
        // A scaled session: the portal's pixels are twice the root's; each
        // root pixel takes the picture's pixel under its centre.
        MappingCase{"PictureTwiceTheRoot", 4, 4, 4, {0, 0, 2, 2}, {0, 0, 2, 2}, false,
                    {Opaque(At(1, 1)), Opaque(At(3, 1)), Opaque(At(1, 3)), Opaque(At(3, 3))}},
        // 1.5: root pixels 0, 1 have centres 0.75, 2.25 in the picture.
        MappingCase{"PictureOneAndAHalfTimesTheRoot", 3, 1, 3, {0, 0, 2, 1}, {0, 0, 2, 1}, false,
                    {Opaque(At(0, 0)), Opaque(At(2, 0))}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortalMappingEdges, NoPictureGivesBlack) {
  std::vector<std::uint32_t> out(2, 0u);
  MapOnto(nullptr, 0, 0, 0, {0, 0, 4, 4}, {0, 0, 2, 1}, false, out.data());
  EXPECT_EQ(out, (std::vector<std::uint32_t>{kBlack, kBlack}));
}

}  // namespace
