/*
 * Checks the pictures KWin gives of single outputs and joins them into one picture of a desktop
 * rectangle. assembleShots reads rows without testing a shot's byte count or stride, so a shot has
 * to pass checkShot first. It splits the rectangle into one part per output touched, then blends a
 * part with translucent pixels over black here and leaves the others to copyOutput.
 */
#include "Shots.h"

#include <wayland-client-protocol.h>

namespace qg::wayland {

namespace {

const std::uint32_t* rowOf(const OutputShot& shot, int y) {
  // The stride counts bytes, so the offset is added before the cast to pixel words.
  return reinterpret_cast<const std::uint32_t*>(shot.bytes.data() + std::size_t(y) * std::size_t(shot.stride));
}

// Whether a straight-alpha shot has a pixel short of opaque in this rectangle.
bool translucent(const OutputShot& shot, PixelRect local) {
  if (shot.format != kShotArgb32) return false;
  // Starting from the alpha bits alone keeps colour out of the result; one pixel of alpha 0xfe
  // clears a bit for good.
  std::uint32_t all = 0xff000000u;
  for (int y = local.y; y < local.y + local.height; ++y) {
    const std::uint32_t* row = rowOf(shot, y);
    for (int x = local.x; x < local.x + local.width; ++x) all &= row[x];
  }
  return all != 0xff000000u;
}

// A straight-alpha pixel over black.
std::uint32_t overBlack(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  // Adding 127 rounds to nearest: 201 at alpha 128 gives 25855 / 255 = 101, where plain division
  // gives 100.
  auto channel = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return 0xff000000u | channel((p >> 16) & 0xff) << 16 | channel((p >> 8) & 0xff) << 8 | channel(p & 0xff);
}

}  // namespace

std::size_t shotSize(const OutputShot& shot) {
  if (shot.width <= 0 || shot.height <= 0) return 0;
  // The last row needs no padding after its pixels: 3x2 with a stride of 16 takes 16 + 12 = 28
  // bytes, not 32.
  return std::size_t(shot.stride) * std::size_t(shot.height - 1) + std::size_t(shot.width) * 4;
}

std::string checkShot(const OutputShot& shot, const OutputGeometry& output, const std::string& name) {
  if (shot.format != kShotRgb32 && shot.format != kShotArgb32 && shot.format != kShotArgb32Premultiplied)
    return "KWin gave the picture of output " + name + " in a pixel format we do not read (QImage format " +
           std::to_string(shot.format) + ")";
  if (shot.width != output.modeWidth || shot.height != output.modeHeight)
    return "KWin gave a picture of output " + name + " of " + std::to_string(shot.width) + "x" +
           std::to_string(shot.height) + " pixels, not its " + std::to_string(output.modeWidth) + "x" +
           std::to_string(output.modeHeight) + " (it changed, or was scaled)";
  // The stride is tested first, since shotSize multiplies by it as an unsigned number.
  if (shot.stride < shot.width * 4 || shot.bytes.size() < shotSize(shot))
    return "KWin's picture of output " + name + " came short (" + std::to_string(shot.bytes.size()) + " of " +
           std::to_string(shotSize(shot)) + " bytes)";
  return "";
}

Pixels assembleShots(const std::vector<OutputGeometry>& geometries, const std::vector<const OutputShot*>& shots,
                     PixelRect desktop, bool negative, std::uint32_t outside) {
  Pixels pixels(desktop.width, desktop.height);
  if (desktop.empty()) return pixels;
  const std::vector<OutputPart> parts = placeRect(geometries, desktop);
  long long covered = 0;
  for (const OutputPart& part : parts) covered += (long long)part.desktop.width * part.desktop.height;
  // Outputs do not overlap: unless their shares fill the rectangle, part of
  // it lies where no output is.
  if (covered != (long long)desktop.width * desktop.height) pixels.fill(outside);
  for (const OutputPart& part : parts) {
    // A null shot, or a list shorter than geometries, leaves that output's part as it was before
    // this loop.
    const OutputShot* shot = part.output < shots.size() ? shots[part.output] : nullptr;
    if (!shot) continue;
    // Both formats lie in memory as a little-endian 0xAARRGGBB word, as
    // wl_shm's XRGB8888 does; its alpha byte is left out, which for a
    // premultiplied pixel is showing it over black.
    std::uint32_t* to = pixels.data() + std::size_t(part.desktop.y - desktop.y) * std::size_t(desktop.width) +
                        std::size_t(part.desktop.x - desktop.x);
    if (translucent(*shot, part.local)) {
      for (int y = 0; y < part.local.height; ++y) {
        const std::uint32_t* from = rowOf(*shot, part.local.y + y) + part.local.x;
        std::uint32_t* row = to + std::size_t(y) * std::size_t(desktop.width);
        // Inverting comes after blending and spares the alpha byte: a fully transparent pixel
        // turns black, then white when negative.
        for (int x = 0; x < part.local.width; ++x) row[x] = overBlack(from[x]) ^ (negative ? 0x00ffffffu : 0u);
      }
      continue;
    }
    const OutputCopy from{shot->bytes.data(), WL_SHM_FORMAT_XRGB8888, shot->width, shot->height, shot->stride, false};
    copyOutput(from, part.local, to, std::size_t(desktop.width), negative);
  }
  return pixels;
}

}  // namespace qg::wayland
