/*
 * Fills a rectangle given in root coordinates from a picture of another size, by taking the
 * nearest source pixel for each one without blending.
 */
#include "PortalMapping.h"

namespace qg::portal {

namespace {

// The picture's column (or row) under the centre of root pixel i of n.
int Under(int i, int n, int pictureSize) {
  // The centre of i lies at (2i + 1) / 2n of the span. For n = 100 and 150 columns, i = 99 gives
  // 199 * 150 / 200 = 149, the last column; 64 bits keep the product from overflowing.
  return static_cast<int>((int64_t{2} * i + 1) * pictureSize / (int64_t{2} * n));
}

}  // namespace

void MapOnto(const std::uint32_t* picture, int width, int height, std::size_t stride, Area root, Area area,
             bool negative, std::uint32_t* out) {
  const std::uint32_t flip = negative ? 0x00FFFFFFu : 0u;
  const bool readable = picture && width > 0 && height > 0 && root.width > 0 && root.height > 0;
  for (int y = 0; y < area.height; ++y) {
    const int ry = area.y + y - root.y;
    const bool rowInside = readable && ry >= 0 && ry < root.height;
    const std::uint32_t* row = rowInside ? picture + std::size_t(Under(ry, root.height, height)) * stride : nullptr;
    for (int x = 0; x < area.width; ++x) {
      const int rx = area.x + x - root.x;
      std::uint32_t pixel = 0;
      if (row && rx >= 0 && rx < root.width) pixel = row[Under(rx, root.width, width)];
      *out++ = ((pixel & 0x00FFFFFFu) ^ flip) | 0xFF000000u;
    }
  }
}

}  // namespace qg::portal
