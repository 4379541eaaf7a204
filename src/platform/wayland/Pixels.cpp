/*
 * Converts a rectangle of one output's copy into opaque pixels of a picture. copyOutput settles
 * the channel order and the inversion mask once, then convertRow applies both to each row. The
 * format must be one that readableFormat accepts, and the rectangle must lie inside the copy.
 */
#include "Pixels.h"

#include <wayland-client-protocol.h>

#include <algorithm>
#include <cstdint>

namespace qg::wayland {

namespace {

bool swapsRedAndBlue(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

// Plain loops without branches, for the compiler to vectorise (this file is
// built with the vectoriser on): as fast as a copy of the row.
void convertRow(const std::uint32_t* src, std::uint32_t* dst, int count, bool swap, std::uint32_t invert) {
  if (swap)
    for (int i = 0; i < count; ++i) {
      const std::uint32_t px = src[i];
      // 0x00112233 becomes 0xff332211: green stays while the outer bytes trade places. The mask's
      // top byte is zero, so inverting keeps alpha at 0xff.
      dst[i] = ((px & 0x0000ff00u) | ((px & 0xffu) << 16) | ((px >> 16) & 0xffu) | 0xff000000u) ^ invert;
    }
  else
    for (int i = 0; i < count; ++i) dst[i] = (src[i] | 0xff000000u) ^ invert;
}

}  // namespace

bool readableFormat(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XBGR8888 ||
         format == WL_SHM_FORMAT_ABGR8888;
}

void copyOutput(const OutputCopy& from, PixelRect local, std::uint32_t* to, std::size_t toStride, bool negative) {
  const std::uint32_t invert = negative ? 0x00ffffffu : 0;
  const bool swap = swapsRedAndBlue(from.format);
  const auto* base = static_cast<const char*>(from.data);
  for (int row = 0; row < local.height; ++row) {
    const int y = local.y + row;
    // With yInverted, row 0 of a copy 1080 high is read from stored row 1079. The stride is in
    // bytes, hence the char pointer.
    const auto* src = reinterpret_cast<const std::uint32_t*>(
        base + std::size_t(from.yInverted ? from.height - 1 - y : y) * std::size_t(from.stride));
    convertRow(src + local.x, to + std::size_t(row) * toStride, local.width, swap, invert);
  }
}

}  // namespace qg::wayland
