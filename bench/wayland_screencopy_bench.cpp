// Reading a 3840x2160 output through our screencopy reader, beside the floor
// of copying the same bytes in memory. Starts its own headless sway (as nobody
// when run as root); needs no display.
#include "HeadlessSway.h"
#include "Outputs.h"
#include "Screencopy.h"

#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace qg::wayland;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  test::HeadlessSway sway({{3840, 2160, 0, 0, "1"}});
  if (!sway.error().empty()) {
    std::fprintf(stderr, "error: %s\n", sway.error().c_str());
    return 1;
  }
  wl_display* display = wl_display_connect(sway.socket().c_str());
  if (!display) {
    std::fprintf(stderr, "error: cannot connect to %s\n", sway.socket().c_str());
    return 1;
  }
  int status = 0;
  {
    OutputList outputs(display);
    WaylandError error = outputs.error();
    std::unique_ptr<ScreenReader> reader = error ? nullptr : makeScreencopyReader(display, outputs, error);
    if (!reader) {
      std::fprintf(stderr, "error: %s\n", error.message.c_str());
      status = 1;
    } else {
      const PixelRect all{0, 0, 3840, 2160};
      std::vector<double> copies, floors;
      for (int i = 0; i <= rounds; ++i) {
        const auto t0 = Clock::now();
        const ScreenRead read = reader->read(all, false);
        const auto t1 = Clock::now();
        if (read.error) {
          std::fprintf(stderr, "error: %s\n", read.error.message.c_str());
          status = 1;
          break;
        }
        // The floor: the same bytes copied once, into memory already touched.
        std::vector<std::uint32_t> to(read.pixels.count());
        std::memcpy(to.data(), read.pixels.data(), to.size() * 4);
        const auto t2 = Clock::now();
        std::memcpy(to.data(), read.pixels.data(), to.size() * 4);
        const auto t3 = Clock::now();
        if (i == 0) continue;  // the first copy sets up the compositor's side
        copies.push_back(ms(t1 - t0));
        floors.push_back(ms(t3 - t2));
      }
      if (!status) {
        const double copy = median(copies), floor = median(floors);
        std::printf("screencopy of 3840x2160 (headless sway, pixman), median of %d: %.2f ms\n", rounds, copy);
        std::printf("memcpy of the same %.1f MB, median: %.2f ms\n", 3840.0 * 2160 * 4 / 1e6, floor);
        std::printf("ratio: %.1f\n", copy / floor);
      }
    }
  }
  wl_display_disconnect(display);
  return status;
}
