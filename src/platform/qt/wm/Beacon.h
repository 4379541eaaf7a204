// The colours of the compositor wait's beacon (wm/Compositor.cpp): its two
// pixels lie over the veil at the screen's corner while the veil is up, so
// they must look like the veil there to a person, yet be told apart by the
// wait, exactly, from the veil, from the desktop and from each other.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qtbackend {

// Two pixels, 0xRRGGBB each.
using BeaconPair = std::array<uint32_t, 2>;

struct BeaconColours {
  BeaconPair up;     // while the veil is up
  BeaconPair after;  // once the veil has gone (the second picture)
};

// How many levels each beacon pixel lies off the veil in one channel: a
// compositor's blend may round a level either way from ours, never three.
constexpr int kBeaconOffset = 3;

// `veil` (0xRRGGBB) at `alpha` (255 opaque) over each of the `desktop`'s two
// pixels, as a compositor blends it.
inline uint32_t VeilOver(uint32_t desktop, uint32_t veil, int alpha) {
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    const int d = int(desktop >> shift & 0xFF), c = int(veil >> shift & 0xFF);
    out |= uint32_t((c * alpha + d * (255 - alpha) + 127) / 255) << shift;
  }
  return out;
}

// `base` moved kBeaconOffset levels in the channel at `shift`, up if
// `upward` and there is room, else down; the other way, or failing that in
// red, where that lands on `avoid`.
inline uint32_t Nudged(uint32_t base, int shift, bool upward, uint32_t avoid) {
  const std::array<std::pair<int, int>, 4> tries = {
      std::pair{shift, upward ? kBeaconOffset : -kBeaconOffset}, std::pair{shift, upward ? -kBeaconOffset : kBeaconOffset},
      std::pair{16, kBeaconOffset}, std::pair{16, -kBeaconOffset}};
  for (const auto& [s, by] : tries) {
    const int n = int(base >> s & 0xFF) + by;
    if (n < 0 || n > 255) continue;
    const uint32_t moved = (base & ~(0xFFu << s)) | uint32_t(n) << s;
    if (moved != avoid) return moved;
  }
  return base ^ 0x010101u;  // not reached: one of the four lies in range and off `avoid`
}

// The beacon's pixels over the veil `veil` at `alpha` where the desktop
// shows `desktop` at the corner: the first picture off the veil in green,
// the second in blue; the two pixels of each off in opposite directions
// where they can, so that no even change of the corner shows either.
inline BeaconColours BeaconColoursOver(const BeaconPair& desktop, uint32_t veil, int alpha) {
  BeaconColours b{};
  for (int i = 0; i < 2; ++i) {
    const uint32_t shown = VeilOver(desktop[std::size_t(i)], veil, alpha);
    b.up[std::size_t(i)] = Nudged(shown, 8, i == 0, desktop[std::size_t(i)]);
    b.after[std::size_t(i)] = Nudged(shown, 0, i == 0, desktop[std::size_t(i)]);
    if (b.after[std::size_t(i)] == b.up[std::size_t(i)]) b.after[std::size_t(i)] = Nudged(shown, 16, i != 0, desktop[std::size_t(i)]);
  }
  return b;
}

}  // namespace qtbackend
