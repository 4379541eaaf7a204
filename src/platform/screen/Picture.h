#pragma once
// A picture read from the screen, whichever reader read it.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qg::screen {

struct PixelRelease {
  void* mapping = nullptr;  // nullptr for a small picture from the heap
  std::size_t length = 0;
  void operator()(std::uint32_t* p) const;
};

// 0xAARRGGBB, rows top to bottom, width * height of them. A big picture's
// memory is in huge pages where the system allows them, put in place before
// it is written: the first touch of each 4 KiB page can cost far more than
// writing it (a 4K picture took 100 ms and more in faults alone, in a
// virtual machine), and a huge page is touched once per 2 MiB. It starts
// out unwritten.
class Pixels {
 public:
  Pixels() = default;
  Pixels(int width, int height);

  int width = 0, height = 0;
  std::uint32_t* data() const { return memory_.get(); }
  std::size_t count() const { return std::size_t(width) * std::size_t(height); }
  std::uint32_t at(int x, int y) const { return memory_[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  void fill(std::uint32_t value);

 private:
  std::unique_ptr<std::uint32_t[], PixelRelease> memory_;
};

}  // namespace qg::screen
