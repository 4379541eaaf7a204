// The program's figures on a headless sway at 3840x2160 (started here, as
// nobody when run as root): the left button's release to the pinned picture
// being on the screen, beside the memcpy floor for that many pixels and a
// bare client that pins the same way (bare_layer_pin), timed alike; a
// motion of a drag to the veil's hole being on the screen; and launch to the
// veil being on the screen, beside a bare client that maps one layer
// surface. The screen is watched through screencopy at one pixel, so a
// figure is known to within one of the compositor's frames.
#include "HeadlessSway.h"
#include "Process.h"
#include "Screencopy.h"
#include "TestClient.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qg::wayland;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Options {
  std::string program, bare, barePin;
  int rounds = 7;
};

// A fresh folder with the program copied in and its settings beside it
// (opaque pins), as a user would have it.
class Folder {
 public:
  Folder() {
    char tmpl[] = "/tmp/qg-wl-bench-XXXXXX";
    path = mkdtemp(tmpl);
    fs::create_directory(path + "/run");
    fs::permissions(path + "/run", fs::perms::owner_all);
  }
  ~Folder() { fs::remove_all(path); }
  std::string path;
};

e2e::Child launch(const std::string& exe, const std::string& socket, const Folder& folder) {
  e2e::SpawnOptions o;
  o.argv = {exe};
  o.env = {{"PATH", "/usr/bin:/bin"},
           {"HOME", folder.path},
           {"XDG_RUNTIME_DIR", folder.path + "/run"},
           {"WAYLAND_DISPLAY", socket}};
  o.logFile = folder.path + "/log";
  return e2e::Child(o);
}

// Polls the pixel until done says so; the time it first did, or -1 after 10 s.
double until(ScreenReader& reader, const PixelRect& at, Clock::time_point start,
             const std::function<bool(std::uint32_t)>& done) {
  while (Clock::now() - start < std::chrono::seconds(10)) {
    const ScreenRead got = reader.read(at, false);
    if (!got.error && done(got.pixels.at(0, 0))) return ms(Clock::now() - start);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--program") opt.program = argv[i + 1];
    else if (key == "--bare") opt.bare = argv[i + 1];
    else if (key == "--bare-pin") opt.barePin = argv[i + 1];
    else if (key == "--rounds") opt.rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  if (opt.program.empty() || opt.bare.empty() || opt.barePin.empty()) {
    std::fprintf(stderr, "usage: %s --program quillglass --bare bare_layer_surface --bare-pin bare_layer_pin [--rounds N]\n",
                 argv[0]);
    return 2;
  }
  test::HeadlessSway sway({{kWidth, kHeight, 0, 0, "1"}});
  if (!sway.error().empty()) {
    std::fprintf(stderr, "error: %s\n", sway.error().c_str());
    return 1;
  }
  test::TestClient client(sway.socket());
  if (!client.error().empty() || !client.paintBackgrounds()) {
    std::fprintf(stderr, "error: %s\n", client.error().c_str());
    return 1;
  }
  WaylandError error;
  const std::unique_ptr<ScreenReader> reader = makeScreencopyReader(client.display(), client.outputs(), error);
  if (!reader) {
    std::fprintf(stderr, "error: %s\n", error.message.c_str());
    return 1;
  }
  const PixelRect spot{kWidth / 2 + 17, kHeight / 2 + 9, 1, 1};
  const std::uint32_t desktop = reader->read(spot, false).pixels.at(0, 0);
  auto changed = [desktop](std::uint32_t px) { return px != desktop; };
  auto gone = [desktop](std::uint32_t px) { return px == desktop; };

  // Launch to the veil on the screen, and the bare client's layer surface.
  std::vector<double> veil, bare;
  for (int i = 0; i < opt.rounds; ++i) {
    {
      Folder folder;
      std::ofstream(folder.path + "/quillglass.ini") << "[Options]\nOpacityImage=255\n";
      fs::copy_file(opt.program, folder.path + "/quillglass");
      const auto t0 = Clock::now();
      e2e::Child program = launch(folder.path + "/quillglass", sway.socket(), folder);
      veil.push_back(until(*reader, spot, t0, changed));
      client.tapKey(KEY_ESC);
      program.Wait(std::chrono::seconds(5));
      until(*reader, spot, Clock::now(), gone);
    }
    {
      Folder folder;
      const auto t0 = Clock::now();
      e2e::Child child = launch(opt.bare, sway.socket(), folder);
      bare.push_back(until(*reader, spot, t0, changed));
      child.Stop();
      until(*reader, spot, Clock::now(), gone);
    }
  }

  // The whole screen pinned negative (a middle drag): its picture differs
  // from both the veil and the desktop, so its arrival shows at the pixel.
  // The same by the bare client, which shows its negative alike.
  auto pinRounds = [&](const std::function<e2e::Child(const Folder&)>& start) {
    std::vector<double> times;
    for (int i = 0; i < std::min(opt.rounds, 5); ++i) {
      Folder folder;
      e2e::Child child = start(folder);
      if (until(*reader, spot, Clock::now(), changed) < 0) break;
      client.movePointer(0, 0);
      client.button(BTN_MIDDLE, true);
      client.movePointer(kWidth / 2, kHeight / 2);
      client.movePointer(kWidth - 1, kHeight - 1);
      const auto t0 = Clock::now();
      client.button(BTN_MIDDLE, false);
      times.push_back(until(*reader, spot, t0, [desktop](std::uint32_t px) { return px == (desktop ^ 0x00ffffffu); }));
      child.Stop();
      until(*reader, spot, Clock::now(), gone);
    }
    return times;
  };
  const std::vector<double> pin = pinRounds([&](const Folder& folder) {
    std::ofstream(folder.path + "/quillglass.ini") << "[Options]\nOpacityImage=255\n";
    fs::copy_file(opt.program, folder.path + "/quillglass");
    return launch(folder.path + "/quillglass", sway.socket(), folder);
  });
  const std::vector<double> barePin =
      pinRounds([&](const Folder& folder) { return launch(opt.barePin, sway.socket(), folder); });

  // The veil's frames during a left drag from the top-left corner: its
  // corner moved back and forth across the spot, so the hole opens over it
  // (the desktop shows) and closes (the veil shows) at each motion.
  std::vector<double> drag;
  {
    Folder folder;
    std::ofstream(folder.path + "/quillglass.ini") << "[Options]\nOpacityImage=255\n";
    fs::copy_file(opt.program, folder.path + "/quillglass");
    e2e::Child program = launch(folder.path + "/quillglass", sway.socket(), folder);
    if (until(*reader, spot, Clock::now(), changed) >= 0) {
      const std::uint32_t veiled = reader->read(spot, false).pixels.at(0, 0);
      client.movePointer(0, 0);
      client.button(BTN_LEFT, true);
      for (int i = 0; i < 2 * opt.rounds; ++i) {
        const bool open = i % 2 == 0;
        const int by = open ? 200 : -200;
        const auto t0 = Clock::now();
        client.movePointer(spot.x + by, spot.y + by);
        drag.push_back(until(*reader, spot, t0, [&](std::uint32_t px) { return px == (open ? desktop : veiled); }));
      }
      client.button(BTN_RIGHT, true);
      client.button(BTN_RIGHT, false);
      client.button(BTN_LEFT, false);
    }
    program.Stop();
    until(*reader, spot, Clock::now(), gone);
  }

  // The floor: the picture's bytes copied once, into memory already touched.
  std::vector<std::uint32_t> from(std::size_t(kWidth) * kHeight, 0x12345678u), to(from.size());
  std::vector<double> floors;
  for (int i = 0; i < 15; ++i) {
    const auto t0 = Clock::now();
    std::memcpy(to.data(), from.data(), to.size() * 4);
    floors.push_back(ms(Clock::now() - t0));
  }
  const double floor = median(floors);

  std::printf("Wayland: headless sway (pixman), output %dx%d, picture %.1f MB\n\n", kWidth, kHeight,
              double(kWidth) * kHeight * 4 / 1e6);
  std::printf("pin of the whole screen (median of %zu)           ms  x memcpy    x bare\n", pin.size());
  std::printf("memcpy of the same bytes (the floor)          %7.2f      1.00\n", floor);
  if (!pin.empty()) {
    char ratio[16] = "        -";
    if (!barePin.empty()) std::snprintf(ratio, sizeof ratio, "%8.2f", median(pin) / median(barePin));
    std::printf("release to picture on the screen              %7.2f  %8.2f  %s\n", median(pin), median(pin) / floor, ratio);
  }
  if (!barePin.empty())
    std::printf("the same by a bare layer-shell client         %7.2f  %8.2f      1.00\n", median(barePin),
                median(barePin) / floor);
  if (!drag.empty()) {
    std::printf("\nthe veil during a drag (median of %zu)          ms\n", drag.size());
    std::printf("motion to its hole on the screen              %7.2f\n", median(drag));
    std::printf("the same, the drag's first motion             %7.2f\n", drag.front());
  }
  std::printf("\nlaunch to on the screen (median of %d)         ms  x bare\n", opt.rounds);
  std::printf("quillglass veil                               %7.2f  %8.2f\n", median(veil), median(veil) / median(bare));
  std::printf("bare layer-surface client                     %7.2f      1.00\n", median(bare));
  const bool missed = std::count(veil.begin(), veil.end(), -1.0) + std::count(bare.begin(), bare.end(), -1.0) +
                          std::count(pin.begin(), pin.end(), -1.0) + std::count(barePin.begin(), barePin.end(), -1.0) +
                          std::count(drag.begin(), drag.end(), -1.0) >
                      0;
  if (missed) std::printf("(some rounds saw nothing within 10 s: counted as -1)\n");
  return missed ? 1 : 0;
}
