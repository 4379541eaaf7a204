#pragma once
// The screenshot portal answers with a picture of the whole desktop in its
// own pixels; the program asks for a rectangle in X11's root coordinates.
// Where the two differ in size (a scaled session, whose XWayland root is
// the layout in logical pixels), each pixel of the rectangle takes the
// picture's pixel under its centre. Portable: no toolkit, no bus.
#include <cstddef>
#include <cstdint>

namespace qg::portal {

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// picture: width × height pixels 0x??RRGGBB, stride pixels a row, showing
// the root (root coordinates). Writes area.width × area.height opaque
// pixels into out, rows top to bottom: what the screen showed at area,
// black beyond the root; negative inverts every colour, those too.
void MapOnto(const std::uint32_t* picture, int width, int height, std::size_t stride, Area root, Area area,
             bool negative, std::uint32_t* out);

}  // namespace qg::portal
