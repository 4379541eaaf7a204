#pragma once
// A headless sway per output setup, kept for the test program's life, with
// our client on it and every output's background painted with the pattern.
#include "HeadlessSway.h"
#include "Screencopy.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qg::wayland::test {

// one_at_1; at_1_and_2 (side by side, 800 x 600 logical each); one_at_1_5.
extern const std::map<std::string, std::vector<OutputConfig>> kSetups;

struct Rig {
  std::unique_ptr<HeadlessSway> parent;  // the sway the rig's sway runs in, when nested
  std::unique_ptr<HeadlessSway> sway;
  std::unique_ptr<TestClient> client;
  std::unique_ptr<ScreenReader> reader;
  std::string error;
};

Rig& rig(const std::string& setup);
// A rig of its own, for a case that changes the compositor (outputs taken
// away, sway killed): check its error. Nested: its sway runs in a headless
// sway whose outputs each hold one of its outputs' windows, the same modes
// as the setup's; closing the window of WL-<n> there unplugs that output
// (a headless sway 1.7 cannot disable one).
std::unique_ptr<Rig> ownRig(const std::string& setup, bool nested = false);

// Polls done until it holds (true) or the timeout passes (false).
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// What the pattern shows at a pixel of the physical desktop, or 0 off every output.
std::uint32_t expectedAt(const std::vector<PixelRect>& outputs, int x, int y);
// Compares a read of desktop rectangle rect with the pattern (inverted for a
// negative; outside, the colour the read was asked to give off every
// output); reports the first few differences.
testing::AssertionResult matchesPattern(const ScreenRead& read, PixelRect rect, const std::vector<PixelRect>& outputs,
                                        bool negative = false, std::uint32_t outside = 0);

}  // namespace qg::wayland::test
