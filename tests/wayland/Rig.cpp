#include "Rig.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace qg::wayland::test {

const std::map<std::string, std::vector<OutputConfig>> kSetups = {
    {"one_at_1", {{800, 600, 0, 0, "1"}}},
    // Side by side; the scale-2 output is 800 x 600 logical, like its neighbour.
    {"at_1_and_2", {{800, 600, 0, 0, "1"}, {1600, 1200, 800, 0, "2"}}},
    // sway reports 2 for it; logical size 800 x 600.
    {"one_at_1_5", {{1200, 900, 0, 0, "1.5"}}},
};

namespace {

// The outputs as the client sees them, against the setup: "" when they
// match, else what differs.
std::string unlike(const std::vector<OutputGeometry>& got, const std::vector<OutputConfig>& want) {
  if (got.size() != want.size())
    return std::to_string(got.size()) + " outputs, not " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    const OutputGeometry& g = got[i];
    const double scale = std::stod(want[i].scale);
    if (g.modeWidth != want[i].modeWidth || g.modeHeight != want[i].modeHeight || g.logicalX != want[i].x ||
        g.logicalY != want[i].y || g.logicalWidth != int(want[i].modeWidth / scale) ||
        g.logicalHeight != int(want[i].modeHeight / scale))
      return "output " + std::to_string(i + 1) + " " + std::to_string(g.modeWidth) + "x" +
             std::to_string(g.modeHeight) + " at " + std::to_string(g.logicalX) + "," + std::to_string(g.logicalY) +
             " (" + std::to_string(g.logicalWidth) + "x" + std::to_string(g.logicalHeight) + " logical)";
  }
  return "";
}

void start(Rig& r, const std::string& setup, bool nested) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<OutputConfig>& outputs = kSetups.at(setup);
  if (nested) {
    // Each of the parent's outputs shows one window, borderless, at the
    // output's size: the nested outputs get the setup's modes and keep them.
    std::vector<OutputConfig> hosts;
    std::string assign = "default_border none\n";
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      hosts.push_back({outputs[i].modeWidth, outputs[i].modeHeight, outputs[i].x * 4, 0, "1"});
      assign += "assign [title=\"WL-" + std::to_string(i + 1) + "$\"] output HEADLESS-" + std::to_string(i + 1) + "\n";
    }
    r.parent = std::make_unique<HeadlessSway>(hosts, assign);
    if (!r.parent->error().empty()) {
      r.error = r.parent->error();
      return;
    }
  }
  r.sway = std::make_unique<HeadlessSway>(outputs, "", r.parent.get());
  if (!r.sway->error().empty()) {
    r.error = r.sway->error();
    return;
  }
  r.client = std::make_unique<TestClient>(r.sway->socket());
  if (!r.client->error().empty()) {
    r.error = r.client->error() + "\nsway's log:\n" + r.sway->log();
    return;
  }
  // A nested sway's outputs come up at its backend's default size (1280 x
  // 720) and take their windows' size only once the parent sway has mapped
  // and configured those, which a busy machine can delay past our first
  // look: the pattern painted then would not cover them, and the program
  // would start on a desktop still changing. Each output has its setup's
  // size and place first.
  const std::string first = unlike(r.client->outputs().geometries(), outputs);
  const auto described = std::chrono::steady_clock::now();
  for (std::string now = first; !now.empty(); now = unlike(r.client->outputs().geometries(), outputs)) {
    if (std::chrono::steady_clock::now() - described > std::chrono::seconds(20)) {
      r.error = "the outputs did not take the setup's sizes within 20 s: " + now + "\nsway's log:\n" + r.sway->log();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!r.client->sync()) {
      r.error = r.client->error() + "\nsway's log:\n" + r.sway->log();
      return;
    }
  }
  const auto now = std::chrono::steady_clock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - start).count();
  std::printf("[ sway    ] %s: started, outputs described, in %.0f ms\n", setup.c_str(), ms);
  if (!first.empty())
    std::printf("[ sway    ] %s: first seen %s; as set up %.0f ms later\n", setup.c_str(), first.c_str(),
                std::chrono::duration<double, std::milli>(now - described).count());
  WaylandError error;
  r.reader = makeScreencopyReader(r.client->display(), r.client->outputs(), error);
  if (!r.reader)
    r.error = error.message;
  else if (!r.client->paintBackgrounds())
    r.error = r.client->error() + "\nsway's log:\n" + r.sway->log();
}

}  // namespace

Rig& rig(const std::string& setup) {
  // Static, so a sway lives as long as the process that uses it; the rig's
  // members end client first, then sway (and sway dies with us regardless).
  static std::map<std::string, Rig> rigs;
  auto [it, fresh] = rigs.try_emplace(setup);
  if (fresh) start(it->second, setup, false);
  return it->second;
}

std::unique_ptr<Rig> ownRig(const std::string& setup, bool nested) {
  auto r = std::make_unique<Rig>();
  start(*r, setup, nested);
  return r;
}

std::uint32_t expectedAt(const std::vector<PixelRect>& outputs, int x, int y) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const PixelRect& r = outputs[i];
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return patternAt(x - r.x, y - r.y, i);
  }
  return 0;
}

testing::AssertionResult matchesPattern(const ScreenRead& read, PixelRect rect, const std::vector<PixelRect>& outputs,
                                        bool negative, std::uint32_t outside) {
  if (read.error) return testing::AssertionFailure() << "read failed: " << read.error.message;
  if (read.pixels.width != rect.width || read.pixels.height != rect.height)
    return testing::AssertionFailure() << "size " << read.pixels.width << "x" << read.pixels.height;
  long wrong = 0;
  std::string first;
  for (int y = 0; y < rect.height; ++y)
    for (int x = 0; x < rect.width; ++x) {
      std::uint32_t want = expectedAt(outputs, rect.x + x, rect.y + y);
      if (!want) want = outside;
      else if (negative) want ^= 0x00ffffffu;
      const std::uint32_t got = read.pixels.at(x, y);
      if (got != want && wrong++ < 5) {
        char line[128];
        std::snprintf(line, sizeof line, "\n  desktop (%d,%d): got %08x, want %08x", rect.x + x, rect.y + y, got, want);
        first += line;
      }
    }
  if (wrong) return testing::AssertionFailure() << wrong << " pixels differ" << first;
  return testing::AssertionSuccess();
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace qg::wayland::test
