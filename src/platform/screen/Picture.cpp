#include "Picture.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace qg::screen {

namespace {

// Below this a picture comes from the heap: a mapping of its own would
// cost more than its faults.
constexpr std::size_t kMapFrom = std::size_t(1) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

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

}  // namespace qg::screen
