#pragma once
// A headless sway per output setup, kept for the test program's life, with
// our client on it and every output's background painted with the pattern.
#include "HeadlessSway.h"
#include "ScreenReader.h"
#include "TestClient.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qg::wayland::test {

// one_at_1; at_1_and_2 (side by side, 800 x 600 logical each); one_at_1_5.
extern const std::map<std::string, std::vector<OutputConfig>> kSetups;

struct Rig {
  std::unique_ptr<HeadlessSway> sway;
  std::unique_ptr<TestClient> client;
  std::unique_ptr<ScreenReader> reader;
  std::string error;
};

Rig& rig(const std::string& setup);

// What the pattern shows at a pixel of the physical desktop, or 0 off every output.
std::uint32_t expectedAt(const std::vector<PixelRect>& outputs, int x, int y);

}  // namespace qg::wayland::test
