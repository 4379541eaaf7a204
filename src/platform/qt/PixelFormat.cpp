/*
 * Reads the root window's pixel layout from the X connection's setup data and converts pixels in
 * that layout to RGB32. RootFormat fills the ServerFormat that ToRgb32 later takes, and ToRgb32
 * either copies whole words or unpacks each channel by its mask. Inversion is an XOR of the three
 * colour bytes in both ToRgb32 and InvertRgb32, since c ^ 255 equals 255 − c.
 */
#include "PixelFormat.h"

#include <QtEndian>
#include <cstring>
#include <xcb/xcb.h>

namespace qtbackend {

ServerFormat RootFormat(xcb_connection_t* c, uint32_t root) {
  // A root that matches no screen leaves the header's default depth and masks in place.
  ServerFormat f;
  const xcb_setup_t* setup = xcb_get_setup(c);
  f.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s)) {
    if (s.data->root != root) continue;
    f.depth = s.data->root_depth;
    for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
        if (v.data->visual_id == s.data->root_visual) {
          f.redMask = v.data->red_mask;
          f.greenMask = v.data->green_mask;
          f.blueMask = v.data->blue_mask;
        }
  }
  // Needs the depth found above: the bits a pixel takes in an image are listed per depth and may
  // exceed it, as with depth 24 stored in 32 bits.
  for (auto p = xcb_setup_pixmap_formats_iterator(setup); p.rem; xcb_format_next(&p))
    if (p.data->depth == f.depth) {
      f.bitsPerPixel = p.data->bits_per_pixel;
      f.scanlinePad = p.data->scanline_pad;
    }
  return f;
}

namespace {
// The zero test ends the loop for an empty mask, which gets shift 0.
int Shift(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

// A channel of any width, scaled to 0..255.
struct Channel {
  // For mask 0xF800 the shift is 11 and max 31, so a channel value of 16 becomes 16 * 255 / 31 =
  // 131. An empty mask has max 0, and Of then gives 0 instead of dividing by it.
  explicit Channel(uint32_t m) : mask(m), shift(Shift(m)), max(m >> Shift(m)) {}
  int Of(uint32_t pixel) const { return max ? static_cast<int>(((pixel & mask) >> shift) * 255 / max) : 0; }
  uint32_t mask;
  int shift;
  uint32_t max;
};

uint32_t ReadPixel(const uint8_t* p, int bpp, bool lsb) {
  switch (bpp) {
    case 8: return p[0];
    case 16: return lsb ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    // No three-byte integer type exists, so the bytes are put together by hand.
    case 24: return lsb ? p[0] | p[1] << 8 | p[2] << 16 : p[2] | p[1] << 8 | p[0] << 16;
    default: return lsb ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
  }
}
}  // namespace

void InvertRgb32(uint32_t* pixels, size_t count) {
  // Sixteen pixels a step in vector registers: the plain loop, as the
  // compiler leaves it, takes one pixel a step and as long as the server's
  // whole copy.
  using Block = uint32_t __attribute__((vector_size(16)));
  constexpr Block kFlip = {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    Block b[4];
    // Copied through memcpy because the pixels need not be aligned to 16 bytes, as a Block must
    // be.
    std::memcpy(b, pixels + i, sizeof b);
    for (Block& v : b) v ^= kFlip;
    std::memcpy(pixels + i, b, sizeof b);
  }
  // The up to 15 pixels left over.
  for (; i < count; ++i) pixels[i] ^= 0x00FFFFFFu;
}

int BandRows(size_t stride) {
  constexpr size_t kBandBytes = size_t(4) << 20;
  // A stride of 15360 bytes gives 4194304 / 15360 = 273 rows. The stride must not be zero.
  return stride >= kBandBytes ? 1 : static_cast<int>(kBandBytes / stride);
}

void ToRgb32(const uint8_t* src, size_t stride, const ServerFormat& f, int width, int height, QImage& dst, int dx,
             int dy, bool invert) {
  const uint32_t flip = invert ? 0x00FFFFFFu : 0u;
  // Whole words can be copied only if the server's byte order is also this machine's; equal masks
  // alone would not do.
  const bool sameLayout = f.bitsPerPixel == 32 && f.lsbFirst == (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) &&
                          f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF;
  if (sameLayout) {
    // The usual 24-bit display: the pixels are RGB32 already, but for the
    // unused top byte, which QImage wants set.
    for (int y = 0; y < height; ++y) {
      const auto* s = reinterpret_cast<const uint32_t*>(src + y * stride);
      auto* d = reinterpret_cast<uint32_t*>(dst.scanLine(dy + y)) + dx;
      for (int x = 0; x < width; ++x) d[x] = (s[x] ^ flip) | 0xFF000000u;
    }
    return;
  }
  const Channel r(f.redMask), g(f.greenMask), b(f.blueMask);
  // Whole bytes a pixel: 2 for 15 or 16 bits, 3 for 24.
  const int bytes = (f.bitsPerPixel + 7) / 8;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + y * stride;
    auto* d = reinterpret_cast<uint32_t*>(dst.scanLine(dy + y)) + dx;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = ReadPixel(s + x * bytes, f.bitsPerPixel, f.lsbFirst);
      d[x] = (static_cast<uint32_t>(qRgb(r.Of(p), g.Of(p), b.Of(p))) ^ flip) | 0xFF000000u;
    }
  }
}

}  // namespace qtbackend
