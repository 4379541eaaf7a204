#pragma once
// How one output's copy becomes part of a picture read from the screen. No
// Wayland or Qt headers: it is tested on its own.
#include "Picture.h"
#include "Placement.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qg::wayland {

using screen::Pixels;

// One output's copy as the compositor wrote it into a wl_shm buffer.
struct OutputCopy {
  const void* data = nullptr;
  std::uint32_t format = 0;  // wl_shm format
  int width = 0, height = 0;
  int stride = 0;            // bytes from one row to the next
  bool yInverted = false;    // the last row first
};

// The 32-bit wl_shm formats copyOutput reads.
bool readableFormat(std::uint32_t format);

// The output-local rectangle `local` of from, written at `to` (rows
// toStride pixels apart) as opaque 0xffRRGGBB, whatever the copy's alpha or
// padding byte says; its colours inverted when negative.
void copyOutput(const OutputCopy& from, PixelRect local, std::uint32_t* to, std::size_t toStride, bool negative);

}  // namespace qg::wayland
