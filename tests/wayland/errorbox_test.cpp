// The native backend's error box, in this process, on a headless sway: it
// shows over the output, takes the keyboard and the pointer, and goes when
// dismissed. (The program shows it for an error it cannot go on from.)
#include "Backend.h"
#include "Rig.h"
#include "Screencopy.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <thread>

using namespace qg::wayland;
using namespace qg::wayland::test;
using namespace std::chrono_literals;

namespace {

struct Dismissal {
  const char* name;
  // Done on the box, whose OK button's centre is given.
  std::function<bool(Rig&, int x, int y)> dismiss;
};
// The way's name, where gtest would print its bytes.
void PrintTo(const Dismissal& d, std::ostream* os) { *os << d.name; }

class ErrorBox : public testing::TestWithParam<Dismissal> {};

TEST_P(ErrorBox, ShowsOverTheOutputUntilDismissed) {
  std::unique_ptr<Rig> r = ownRig("one_at_1");
  ASSERT_EQ(r->error, "");
  setenv("WAYLAND_DISPLAY", r->sway->socket().c_str(), 1);
  setenv("QUILLGLASS_BACKEND", "wayland", 1);
  backend::Active().Initialize();
  // The outputs' pattern everywhere but where the box lies: the middle of
  // the output, a little above its centre.
  const PixelRect middle{300, 150, 200, 100};
  const auto shows = [&](PixelRect rect) {
    const ScreenRead got = r->reader->read(rect, false);
    if (got.error) return false;
    const std::vector<PixelRect> outputs = physicalRects(r->client->outputs().geometries());
    for (int y = 0; y < rect.height; ++y)
      for (int x = 0; x < rect.width; ++x)
        if (got.pixels.at(x, y) != expectedAt(outputs, rect.x + x, rect.y + y)) return false;
    return true;
  };
  ASSERT_TRUE(shows(middle));
  bool seen = false, dismissed = false, gone = false;
  std::thread user([&] {
    seen = waitFor([&] { return !shows(middle); });
    if (!seen) return;
    // The OK button, found by looking as a user would: the lowest, then
    // rightmost, pixel of its face among those the box changed.
    const ScreenRead got = r->reader->read({0, 0, 800, 600}, false);
    const std::vector<PixelRect> outputs = physicalRects(r->client->outputs().geometries());
    int okX = -1, okY = -1;
    for (int y = 599; y >= 0 && okX < 0; --y)
      for (int x = 799; x >= 0; --x) {
        const std::uint32_t px = got.pixels.at(x, y);
        if (px != expectedAt(outputs, x, y) && (px & 0xffffff) == 0xe1e1e1) {
          okX = x - 20, okY = y - 5;  // well inside the button
          break;
        }
      }
    dismissed = okX >= 0 && GetParam().dismiss(*r, okX, okY);
    gone = dismissed && waitFor([&] { return shows(middle); });
  });
  backend::Active().ShowErrorBox("Quillglass", "The screen could not be read.");
  user.join();
  EXPECT_TRUE(seen) << "no box over the middle of the output";
  EXPECT_TRUE(dismissed) << "no OK button found, or the input was not sent";
  EXPECT_TRUE(gone) << "the box stayed";
  backend::Active().Finalize();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ErrorBox,
    testing::Values(Dismissal{"Enter", [](Rig& r, int, int) { return r.client->tapKey(KEY_ENTER); }},
                    Dismissal{"Escape", [](Rig& r, int, int) { return r.client->tapKey(KEY_ESC); }},
                    Dismissal{"ClickOnOk",
                              [](Rig& r, int x, int y) {
                                return r.client->movePointer(x, y) && r.client->button(BTN_LEFT, true) &&
                                       r.client->button(BTN_LEFT, false);
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
