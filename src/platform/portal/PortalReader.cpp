/*
 * Keeps one desktop picture and serves reads from it: Refresh must have succeeded once before read
 * can give pixels, and later reads show that same moment until the next Refresh.
 */
#include "PortalReader.h"

#include <chrono>

#include "PortalMapping.h"
#include "PortalScreenshot.h"

namespace qg::portal {

namespace {
// The user may be reading the desktop's question the first time.
constexpr std::chrono::seconds kWait{30};
}  // namespace

std::string PortalReader::Refresh() {
  Shot shot = TakeScreenshot(kWait);
  // On failure the earlier picture, if there is one, stays and is still served.
  if (shot.image.isNull()) return "The screen could not be read: " + shot.error;
  desktop_ = std::move(shot.image);
  return {};
}

screen::ScreenRead PortalReader::read(screen::PixelRect desktop, bool negative, std::uint32_t outside) {
  screen::ScreenRead r;
  if (desktop_.isNull()) {
    r.error = {screen::ReadError::Kind::NoCompositor, "the screenshot portal gave no picture"};
    return r;
  }
  r.pixels = screen::Pixels(desktop.width, desktop.height);
  // An empty rectangle is no error: it returns with no pixels.
  if (r.pixels.count() == 0) return r;
  // MapOnto counts its stride in pixels, so bytes are divided by 4; this relies on the 32-bit
  // format TakeScreenshot converts to.
  MapOnto(reinterpret_cast<const std::uint32_t*>(desktop_.constBits()), desktop_.width(), desktop_.height(),
          std::size_t(desktop_.bytesPerLine() / 4), {root_.x, root_.y, root_.width, root_.height},
          {desktop.x, desktop.y, desktop.width, desktop.height}, negative, r.pixels.data());
  // Beyond the root: the caller's colour, as the screen's other readers give it.
  if (outside != 0xFF000000u && outside != 0)
    for (int y = 0; y < desktop.height; ++y)
      for (int x = 0; x < desktop.width; ++x) {
        // Written after MapOnto, so this colour is not inverted with the rest.
        const int rx = desktop.x + x - root_.x, ry = desktop.y + y - root_.y;
        if (rx < 0 || ry < 0 || rx >= root_.width || ry >= root_.height)
          r.pixels.data()[std::size_t(y) * std::size_t(desktop.width) + std::size_t(x)] = outside;
      }
  return r;
}

}  // namespace qg::portal
