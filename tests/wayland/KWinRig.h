#pragma once
// A headless KWin per output setup, kept for the test program's life, with
// our client on it (input through KWin's fake input), every output's
// background painted with the pattern, and the screen read through KWin's
// screenshot interface.
#include "HeadlessKWin.h"
#include "Screencopy.h"
#include "TestClient.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qg::wayland::test {

struct KWinSetup {
  KWinConfig config;
  // What the client must then see: mode size and logical position per output.
  struct Seen {
    int modeWidth, modeHeight, x, y;
  };
  std::vector<Seen> outputs;
};

// one_at_1; two_at_1 (side by side); one_at_1_5; one_at_2; mixed (1 and 1.5).
extern const std::map<std::string, KWinSetup> kKWinSetups;

struct KWinRig {
  std::unique_ptr<HeadlessKWin> kwin;
  std::unique_ptr<TestClient> client;
  std::unique_ptr<ScreenReader> reader;
  std::string error;
};

// dataDirs: folders whose applications/ KWin reads besides its own (the
// program's test install); only the first call for a setup uses them.
KWinRig& kwinRig(const std::string& setup, const std::vector<std::string>& dataDirs = {});

}  // namespace qg::wayland::test
