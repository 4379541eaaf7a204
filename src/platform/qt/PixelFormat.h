// The layout of the server's ZPixmap images, and the one pass that turns
// them into RGB32 pixels, inverted on the way when asked.
#pragma once
#include <QImage>
#include <cstddef>
#include <cstdint>

struct xcb_connection_t;

namespace qtbackend {

struct ServerFormat {
  int depth = 24;
  int bitsPerPixel = 32;
  int scanlinePad = 32;
  bool lsbFirst = true;
  uint32_t redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;

  size_t Stride(int width) const {
    const size_t bitsPerLine = static_cast<size_t>(width) * bitsPerPixel;
    return (bitsPerLine + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
  }
};

// The format of the root window of Qt's screen.
ServerFormat RootFormat(xcb_connection_t* connection, uint32_t root);

// Inverts count RGB32 pixels in place: each channel c becomes 255 − c; the
// top byte stays as it was.
void InvertRgb32(uint32_t* pixels, size_t count);

// The rows of one band of a grab inverted band by band (see Grab.cpp), for
// rows of `stride` bytes: some 4 MB (the server's copy of a band then takes
// longer than a round trip, and a few bands are in flight at 4K); one row
// at least.
int BandRows(size_t stride);

// Copies a width × height block of server pixels into dst at (dx, dy); with
// invert, each channel c becomes 255 − c.
void ToRgb32(const uint8_t* src, size_t stride, const ServerFormat& format, int width, int height, QImage& dst,
             int dx, int dy, bool invert);

}  // namespace qtbackend
