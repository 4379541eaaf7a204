#pragma once
// Where a rectangle of the screen lies on a Wayland compositor's outputs, and
// how a surface is placed to show it pixel for pixel. Portable arithmetic: no
// Wayland or Qt headers, so it is tested on its own.
//
// The physical desktop. The program works in physical pixels ("screen
// coordinates"), but a Wayland layout is logical: each output is a rectangle
// at its logical position, and shows scale x logical size physical pixels.
// Outputs of different scales do not tile in physical pixels, so we build one
// physical desktop from the layout, separately per axis: every stretch of the
// axis between output edges counts the largest true scale of the outputs that
// cover it (1 where none does), and logical 0 stays physical 0. An output's
// physical rectangle starts where its logical position maps to and is its
// mode size. So:
//   - outputs never overlap and keep their order, and outputs that touch in
//     the layout touch here too, except after an output whose span the axis
//     stretches further for a larger-scale output beside or under it: there
//     a gap opens (no output shows those desktop pixels);
//   - inside one output a physical desktop point is its origin plus the
//     output-local logical position times its true scale: the veil on an
//     output turns its surface coordinates into desktop ones by that, the
//     grab crops the same output-local physical pixels, and the pin is put
//     back by the inverse, so the three agree.
#include "PixelRect.h"

#include <cstddef>
#include <vector>

namespace qg::wayland {

using screen::PixelRect;

struct OutputGeometry {
  int modeWidth = 0, modeHeight = 0;        // physical pixels, as shown (after the output's rotation)
  int logicalX = 0, logicalY = 0;           // xdg-output logical position
  int logicalWidth = 0, logicalHeight = 0;  // xdg-output logical size; 0 when not known
  int reportedScale = 1;                    // wl_output.scale: an integer, rounded up from a fractional one
};

struct Scale {
  double x = 1, y = 1;
  friend bool operator==(const Scale&, const Scale&) = default;
};

// The scale the output really renders at: mode size over logical size (sway
// reports 2 for 1.5); the reported integer only when the logical size is not
// known.
Scale trueScale(const OutputGeometry& output);

// Each output's rectangle in physical desktop pixels, in the given order.
std::vector<PixelRect> physicalRects(const std::vector<OutputGeometry>& outputs);

// One output's share of a desktop rectangle.
struct OutputPart {
  std::size_t output = 0;   // index into the outputs given
  Scale scale;              // the output's true scale
  PixelRect desktop;        // the share, physical desktop pixels
  PixelRect local;          // the same pixels, output-local physical (what a copy of the output crops)
  // A surface showing them exactly: at these output-local logical margins,
  // of this logical (viewport destination) size, it covers bufferWidth x
  // bufferHeight physical pixels, in which the share starts at
  // (offsetX, offsetY); the rest of that buffer is left transparent. At a
  // fractional scale not every physical pixel begins a logical one, hence the
  // border.
  int marginLeft = 0, marginTop = 0;
  int logicalWidth = 0, logicalHeight = 0;
  int bufferWidth = 0, bufferHeight = 0;
  int offsetX = 0, offsetY = 0;
};

// The outputs a desktop rectangle touches, in the given order, with its
// share on each. Empty when it touches none.
std::vector<OutputPart> placeRect(const std::vector<OutputGeometry>& outputs, PixelRect desktop);

}  // namespace qg::wayland
