#pragma once
// KWin's screenshot interface answers each output's picture as raw bytes
// down a pipe, described by a map (width, height, stride, a QImage format
// number); this puts those pictures together into a rectangle of the
// physical desktop. No Qt or D-Bus here: it is tested on its own.
#include "Pixels.h"
#include "Placement.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qg::wayland {

// QImage::Format numbers KWin answers with.
enum ShotFormat : std::uint32_t {
  kShotRgb32 = 4,                // 0xffRRGGBB
  kShotArgb32 = 5,               // straight alpha: what KWin answers for a screen
  kShotArgb32Premultiplied = 6,  // what KWin renders into
};

struct OutputShot {
  std::uint32_t format = 0;
  int width = 0, height = 0;
  int stride = 0;                    // bytes from one row to the next
  std::vector<unsigned char> bytes;  // as read from the pipe
};

// The bytes a shot of this description takes (the last row needs no padding).
std::size_t shotSize(const OutputShot& shot);

// "" when the shot can stand for this output's whole screen: a format we
// read, the output's physical size (the interface was asked for native
// resolution), all its bytes there; else why not, naming the output.
std::string checkShot(const OutputShot& shot, const OutputGeometry& output, const std::string& name);

// The rectangle `desktop` of the physical desktop from the shots of the
// outputs (shots[i] is geometries[i]'s, nullptr for one the rectangle does
// not touch), opaque 0xffRRGGBB: a pixel short of opaque is what it shows
// over black (a premultiplied one's colour as it stands, a straight one's
// scaled by its alpha). Inverted when negative; pixels
// no output shows are `outside`. Each shot given must pass checkShot.
Pixels assembleShots(const std::vector<OutputGeometry>& geometries, const std::vector<const OutputShot*>& shots,
                     PixelRect desktop, bool negative, std::uint32_t outside);

}  // namespace qg::wayland
