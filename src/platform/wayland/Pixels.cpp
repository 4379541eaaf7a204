#include "Pixels.h"

#include <wayland-client-protocol.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace qg::wayland {

namespace {

// Below this a picture comes from the heap: a mapping of its own would
// cost more than its faults.
constexpr std::size_t kMapFrom = std::size_t(1) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

bool swapsRedAndBlue(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

// Plain loops without branches, for the compiler to vectorise (this file is
// built with the vectoriser on): as fast as a copy of the row.
void convertRow(const std::uint32_t* src, std::uint32_t* dst, int count, bool swap, std::uint32_t invert) {
  if (swap)
    for (int i = 0; i < count; ++i) {
      const std::uint32_t px = src[i];
      dst[i] = ((px & 0x0000ff00u) | ((px & 0xffu) << 16) | ((px >> 16) & 0xffu) | 0xff000000u) ^ invert;
    }
  else
    for (int i = 0; i < count; ++i) dst[i] = (src[i] | 0xff000000u) ^ invert;
}

}  // namespace

Pixels::Pixels(int w, int h) : width(std::max(0, w)), height(std::max(0, h)) {
  const std::size_t n = count();
  if (n == 0) return;
  const std::size_t bytes = n * sizeof(std::uint32_t);
  if (bytes < kMapFrom) {
    memory_ = {new std::uint32_t[n], PixelRelease{}};
    return;
  }
  // Huge pages need an aligned start: mapped a huge page longer, and begun
  // at the first boundary in it.
  const std::size_t length = bytes + kHugePage;
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  const auto start = (reinterpret_cast<std::uintptr_t>(mapping) + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
  auto* p = reinterpret_cast<std::uint32_t*>(start);
  // Both are advice: without them the pages come as they are touched.
  madvise(p, bytes, MADV_HUGEPAGE);
  madvise(p, bytes, MADV_POPULATE_WRITE);
  memory_ = {p, PixelRelease{mapping, length}};
}

void PixelRelease::operator()(std::uint32_t* p) const {
  if (mapping)
    munmap(mapping, length);
  else
    delete[] p;
}

void Pixels::fill(std::uint32_t value) { std::fill_n(data(), count(), value); }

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
    const auto* src = reinterpret_cast<const std::uint32_t*>(
        base + std::size_t(from.yInverted ? from.height - 1 - y : y) * std::size_t(from.stride));
    convertRow(src + local.x, to + std::size_t(row) * toStride, local.width, swap, invert);
  }
}

}  // namespace qg::wayland
