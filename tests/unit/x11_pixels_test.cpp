// The grab's negative of RGB32 pixels in place: every channel flipped, the
// unused top byte kept (the pixels go back to the server as they are), at
// lengths that end inside and past the sixteen-pixel steps, and nothing
// touched beyond the count.
#include "PixelFormat.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using qtbackend::InvertRgb32;

namespace {

constexpr std::uint32_t kGuard = 0x5a5a5a5au;  // past the count: stays

// The i-th pixel of a run: every channel and the top byte vary.
std::uint32_t PixelOf(std::size_t i) {
  const auto k = static_cast<std::uint32_t>(i);
  return (k * 37u & 0xFFu) << 24 | (k * 11u & 0xFFu) << 16 | (255u - (k * 5u & 0xFFu)) << 8 | (k * 3u & 0xFFu);
}

struct Case {
  std::string name;
  std::size_t count;
  std::size_t offset;  // pixels into the buffer: a start that is not 16-byte aligned
};

class Invert : public testing::TestWithParam<Case> {};

TEST_P(Invert, FlipsEachChannelAndKeepsTheTopByte) {
  const Case& c = GetParam();
  std::vector<std::uint32_t> buffer(c.offset + c.count + 4, kGuard);
  for (std::size_t i = 0; i < c.count; ++i) buffer[c.offset + i] = PixelOf(i);
  InvertRgb32(buffer.data() + c.offset, c.count);
  for (std::size_t i = 0; i < c.offset; ++i) EXPECT_EQ(buffer[i], kGuard) << "before the run, pixel " << i;
  for (std::size_t i = 0; i < c.count; ++i) {
    const std::uint32_t was = PixelOf(i), now = buffer[c.offset + i];
    EXPECT_EQ(now >> 24, was >> 24) << "top byte of pixel " << i;
    EXPECT_EQ(now >> 16 & 0xFF, 255 - (was >> 16 & 0xFF)) << "red of pixel " << i;
    EXPECT_EQ(now >> 8 & 0xFF, 255 - (was >> 8 & 0xFF)) << "green of pixel " << i;
    EXPECT_EQ(now & 0xFF, 255 - (was & 0xFF)) << "blue of pixel " << i;
  }
  for (std::size_t i = c.offset + c.count; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kGuard) << "past the run, " << i;
}

INSTANTIATE_TEST_SUITE_P(Runs, Invert,
                         testing::Values(Case{"none", 0, 0}, Case{"one", 1, 0}, Case{"short_of_a_step", 15, 0},
                                         Case{"one_step", 16, 0}, Case{"a_step_and_one", 17, 0},
                                         Case{"steps_and_a_tail", 16 * 5 + 7, 0},
                                         Case{"unaligned_start", 16 * 3 + 3, 1},
                                         Case{"a_4k_row", 3840, 3}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
