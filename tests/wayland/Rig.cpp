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
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ sway    ] %s: started, outputs described, in %.0f ms\n", setup.c_str(), ms);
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

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace qg::wayland::test
