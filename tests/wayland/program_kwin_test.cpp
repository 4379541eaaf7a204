// The program itself on a headless KWin, installed as a user installs it
// (`cmake --install` into a prefix whose desktop entry KWin reads): driven
// by KWin's fake input, watched through KWin's screenshot interface over the
// pattern, and through its exit code and settings file. A copy run from
// elsewhere is refused by KWin and must say so.
#include "KWinRig.h"
#include "Placement.h"
#include "Process.h"
#include "Rig.h"
#include "ScreenShot2.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <string>
#include <thread>

using namespace qg::wayland;
using namespace qg::wayland::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const char* const kSettings = "[Options]\nAutoSave=1\nOpacityImage=255\nOpacityGrab=0100\nInvertColors=0\n";

std::string prefix() { return QG_KWIN_PREFIX; }
std::string installed() { return prefix() + "/bin/quillglass"; }

KWinRig& kwin(const std::string& setup) { return kwinRig(setup, {prefix() + "/share"}); }

// The program with a settings file of its own in a fresh per-user folder.
class Launched {
 public:
  Launched(const KWinRig& r, const std::string& program) {
    char tmpl[] = "/tmp/qg-kwin-program-XXXXXX";
    folder_ = mkdtemp(tmpl);
    fs::create_directories(folder_ + "/config/quillglass");
    std::ofstream(settingsPath()) << kSettings;
    mkdir((folder_ + "/run").c_str(), 0700);
    e2e::SpawnOptions o;
    o.argv = {program};
    o.env = {{"PATH", "/usr/bin:/bin"},
             {"HOME", folder_},
             {"XDG_CONFIG_HOME", folder_ + "/config"},
             {"XDG_RUNTIME_DIR", folder_ + "/run"},
             {"WAYLAND_DISPLAY", r.kwin->socket()},
             {"DBUS_SESSION_BUS_ADDRESS", r.kwin->bus()}};
    // QG_E2E_WAYLAND_DEBUG: the program's protocol trace, into its log.
    if (const char* debug = std::getenv("QG_E2E_WAYLAND_DEBUG"); debug && *debug) o.env["WAYLAND_DEBUG"] = debug;
    o.logFile = folder_ + "/log";
    child_ = e2e::Child(o);
  }
  ~Launched() {
    child_.Stop();
    fs::remove_all(folder_);
  }
  std::optional<int> Wait(std::chrono::milliseconds timeout) { return child_.Wait(timeout); }
  std::string Log() const { return e2e::ReadTextFile(folder_ + "/log"); }
  std::string settingsPath() const { return folder_ + "/config/quillglass/quillglass.ini"; }
  std::string Settings() const { return e2e::ReadTextFile(settingsPath()); }
  std::string Folder() const { return folder_; }

 private:
  std::string folder_;
  e2e::Child child_;
};

// The installed program copied into a fresh folder, which goes with it
// however the case ends: a copy KWin does not know.
struct MovedCopy {
  explicit MovedCopy(const std::string& from) {
    char tmpl[] = "/tmp/qg-kwin-moved-XXXXXX";
    path = std::string(mkdtemp(tmpl)) + "/quillglass";
    fs::copy_file(from, path);
  }
  ~MovedCopy() { fs::remove_all(fs::path(path).parent_path()); }
  std::string path;
};

struct Point {
  int x, y;
};
// A layout (logical) position on the physical desktop.
Point physicalAt(const std::vector<OutputGeometry>& outputs, double lx, double ly) {
  const std::vector<PixelRect> rects = physicalRects(outputs);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputGeometry& g = outputs[i];
    if (lx >= g.logicalX && lx < g.logicalX + g.logicalWidth && ly >= g.logicalY && ly < g.logicalY + g.logicalHeight) {
      const Scale s = trueScale(g);
      return {rects[i].x + int((lx - g.logicalX) * s.x), rects[i].y + int((ly - g.logicalY) * s.y)};
    }
  }
  return {-1, -1};
}

class ProgramOnKWin : public testing::Test {
 public:
  void use(const std::string& setup) {
    r_ = &kwin(setup);
    ASSERT_EQ(r_->error, "");
    outputs_ = physicalRects(r_->client->outputs().geometries());
  }
  ScreenRead read(PixelRect rect) { return r_->reader->read(rect, false); }
  // How many pixels of rect differ from the pattern shifted by moved (and
  // inverted when negative); -1 when the read failed.
  long differing(PixelRect rect, Point moved = {0, 0}, bool negative = false, std::string* first = nullptr) {
    const ScreenRead got = read(rect);
    if (got.error) {
      if (first) *first = got.error.message;
      return -1;
    }
    long wrong = 0;
    for (int y = 0; y < rect.height; ++y)
      for (int x = 0; x < rect.width; ++x) {
        std::uint32_t want = expectedAt(outputs_, rect.x + x - moved.x, rect.y + y - moved.y);
        if (negative) want ^= 0x00ffffffu;
        if (got.pixels.at(x, y) != want && wrong++ < 3 && first) {
          char line[96];
          std::snprintf(line, sizeof line, "\n  (%d,%d): got %08x, want %08x", rect.x + x, rect.y + y,
                        got.pixels.at(x, y), want);
          *first += line;
        }
      }
    return wrong;
  }
  PixelRect corner(const PixelRect& o) const { return {o.x + o.width - 3, o.y + o.height - 3, 2, 2}; }
  // The veil covers every output / has left every output.
  bool veilUp() {
    for (const PixelRect& o : outputs_)
      if (differing(corner(o)) != 4) return false;
    return true;
  }
  bool veilGone() {
    for (const PixelRect& o : outputs_)
      if (differing(corner(o)) != 0) return false;
    return true;
  }
  bool move(double x, double y) { return r_->client->movePointer(x, y); }
  bool click(std::uint32_t button, bool down) { return r_->client->button(button, down); }
  bool drag(std::uint32_t button, double x0, double y0, double x1, double y1) {
    return move(x0, y0) && click(button, true) && move((x0 + x1) / 2, (y0 + y1) / 2) && move(x1, y1) &&
           click(button, false);
  }
  // The picture of rect pinned over its source (shifted by moved), the
  // veil gone, the pin's frame up.
  bool pinnedAt(PixelRect picture, Point moved, bool negative, std::string& why) {
    if (!veilGone()) {
      why = "the veil is still up";
      return false;
    }
    why.clear();
    const long wrong = differing(picture, moved, negative, &why);
    why = std::to_string(wrong) + " of the picture's pixels differ from their source" + why;
    if (wrong == 0 && !frameShown(picture)) why = "no frame: the pin is not up";
    return wrong == 0 && frameShown(picture);
  }
  // The pin's frame shows at the picture's top left corner. A pin exactly
  // over its source looks like the bare desktop but for its frame: without
  // this, the gap between the veil going and the pin coming passes for the
  // pin, and a click then lands on the desktop.
  bool frameShown(const PixelRect& picture) { return differing({picture.x - 1, picture.y - 1, 1, 1}) == 1; }
  // QG_KWIN_SHOTS: a folder that gets the whole desktop as KWin shows it,
  // as a PNG named by the case and the moment, to look at by eye.
  void shoot(const std::string& moment) {
    const char* dir = std::getenv("QG_KWIN_SHOTS");
    if (!dir || !*dir) return;
    PixelRect all{0, 0, 0, 0};
    for (const PixelRect& o : outputs_) {
      all.width = std::max(all.width, o.x + o.width);
      all.height = std::max(all.height, o.y + o.height);
    }
    const ScreenRead got = read(all);
    if (got.error) return;
    QImage image(reinterpret_cast<const uchar*>(got.pixels.data()), all.width, all.height, all.width * 4,
                 QImage::Format_RGB32);
    const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(t->test_suite_name()) + "." + t->name() + "." + moment + ".png";
    std::replace(name.begin(), name.end(), '/', '_');
    fs::create_directories(dir);
    image.save(QString::fromStdString(std::string(dir) + "/" + name));
  }
  KWinRig* r_ = nullptr;
  std::vector<PixelRect> outputs_;
};

// Over the desktop on every output, tinted and still showing it through;
// Escape, with the keyboard the veil takes, ends the program with code 0 and
// nothing saved.
TEST_F(ProgramOnKWin, VeilIsTranslucentOnEveryOutputAndEscapeEndsIt) {
  use("mixed");
  Launched program(*r_, installed());
  ASSERT_TRUE(waitFor([&] { return veilUp(); }, 10s)) << program.Log();
  shoot("veil");
  for (const PixelRect& o : outputs_) {
    const PixelRect a{o.x + 10, o.y + 20, 1, 1}, b{o.x + 300, o.y + 200, 1, 1};
    const std::uint32_t veilA = read(a).pixels.at(0, 0), veilB = read(b).pixels.at(0, 0);
    EXPECT_NE(veilA, expectedAt(outputs_, a.x, a.y));
    EXPECT_NE(veilA, 0xff000000u) << "opaque black";
    EXPECT_NE(veilA, veilB) << "the desktop does not show through";
  }
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
  EXPECT_TRUE(waitFor([&] { return veilGone(); }));
  EXPECT_EQ(program.Settings(), kSettings);
}

struct PinCase {
  std::string name;
  std::string setup;
  std::uint32_t button;
  double x0, y0, x1, y1;  // layout positions of the press and the release
};
void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

class Pin : public ProgramOnKWin, public testing::WithParamInterface<PinCase> {};

// Each copied pixel over its source pixel; then a right click on the pin
// ends the program with code 0, and the settings are saved. (The keyboard
// on the pin: KWinPinGesture.)
TEST_P(Pin, LiesExactlyOverItsSourceAndARightClickCloses) {
  const PinCase& c = GetParam();
  use(c.setup);
  Launched program(*r_, installed());
  ASSERT_TRUE(waitFor([&] { return veilUp(); }, 10s)) << program.Log();
  ASSERT_TRUE(drag(c.button, c.x0, c.y0, c.x1, c.y1)) << r_->client->error();
  const std::vector<OutputGeometry> g = r_->client->outputs().geometries();
  const Point from = physicalAt(g, c.x0, c.y0), to = physicalAt(g, c.x1, c.y1);
  const PixelRect picture{from.x, from.y, to.x - from.x, to.y - from.y};
  std::string why;
  EXPECT_TRUE(waitFor([&] { return pinnedAt(picture, {0, 0}, c.button == BTN_MIDDLE, why); })) << why << program.Log();
  shoot("pinned");
  ASSERT_TRUE(move(c.x0 + 20, c.y0 + 20) && click(BTN_RIGHT, true) && click(BTN_RIGHT, false));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
  EXPECT_NE(program.Settings().find("OpacityGrab=100\n"), std::string::npos) << program.Settings();
}

INSTANTIATE_TEST_SUITE_P(
    KWin, Pin,
    testing::Values(PinCase{"LeftAtScale1", "one_at_1", BTN_LEFT, 101, 77, 333, 250},
                    PinCase{"MiddleAtScale1", "one_at_1", BTN_MIDDLE, 101, 77, 333, 250},
                    PinCase{"LeftAcrossTwoOutputs", "two_at_1", BTN_LEFT, 701, 77, 901, 250},
                    PinCase{"LeftAtScale1_5", "one_at_1_5", BTN_LEFT, 101, 77, 333, 250},
                    PinCase{"MiddleAtScale1_5", "one_at_1_5", BTN_MIDDLE, 101, 77, 333, 250},
                    PinCase{"LeftAtScale2", "one_at_2", BTN_LEFT, 101, 77, 333, 250},
                    PinCase{"LeftAcrossScales1And1_5", "mixed", BTN_LEFT, 1101, 77, 1301, 250},
                    PinCase{"MiddleOnTheScale1_5Output", "mixed", BTN_MIDDLE, 1301, 77, 1501, 250}),
    [](const auto& info) { return info.param.name; });

// A copy KWin does not know (run from elsewhere than where it is installed)
// is refused the screen: before any veil it says why and what to do, in a
// box and on stderr, and once the box is dismissed ends with a non-zero
// code, leaving nothing on the screen and the settings as they were.
TEST_F(ProgramOnKWin, CopyKWinRefusesSaysWhyAndEnds) {
  use("one_at_1");
  const MovedCopy copy(installed());
  const std::string& moved = copy.path;
  {
    Launched program(*r_, moved);
    // The box lies centred, a little above the middle.
    const PixelRect middle{outputs_[0].width / 2 - 20, outputs_[0].height / 3, 40, 40};
    // Its first text waits for Qt's fonts, which under a fresh HOME can take
    // seconds.
    const bool boxed = waitFor([&] { return differing(middle) > 0; }, 30s);
    shoot("box");
    ASSERT_TRUE(boxed) << "no box:\n" << program.Log();
    EXPECT_TRUE(veilGone()) << "the veil is up";
    EXPECT_TRUE(program.Wait(0ms) == std::nullopt) << "ended before the box was dismissed";
    ASSERT_TRUE(r_->client->tapKey(KEY_ENTER));
    const std::optional<int> code = program.Wait(5s);
    ASSERT_TRUE(code.has_value()) << "still running:\n" << program.Log();
    EXPECT_NE(*code, 0) << program.Log();
    const std::string log = program.Log();
    EXPECT_NE(log.find("X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"), std::string::npos) << log;
    EXPECT_NE(log.find(moved), std::string::npos) << "the message names the refused copy:\n" << log;
    EXPECT_EQ(program.Settings(), kSettings);
    EXPECT_TRUE(veilGone()) << "something of the program is left on the screen";
  }
}

// The veil's other ways to end without a picture: exit 0, the screen bare,
// the settings file as it was.
struct CancelCase {
  std::string name;
  std::function<bool(ProgramOnKWin&)> act;
};
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class Cancel : public ProgramOnKWin, public testing::WithParamInterface<CancelCase> {};

TEST_P(Cancel, EndsWithNothingPinnedAndNothingSaved) {
  use("one_at_1");
  Launched program(*r_, installed());
  ASSERT_TRUE(waitFor([&] { return veilUp(); }, 10s)) << program.Log();
  ASSERT_TRUE(GetParam().act(*this));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
  EXPECT_TRUE(waitFor([&] { return differing({0, 0, 800, 600}) == 0; }));
  EXPECT_EQ(program.Settings(), kSettings);
}

INSTANTIATE_TEST_SUITE_P(
    KWin, Cancel,
    testing::Values(CancelCase{"RightClick",
                               [](ProgramOnKWin& t) {
                                 return t.move(200, 200) && t.click(BTN_RIGHT, true) && t.click(BTN_RIGHT, false);
                               }},
                    CancelCase{"ReleaseOnThePressPoint",
                               [](ProgramOnKWin& t) {
                                 return t.move(200, 200) && t.click(BTN_LEFT, true) && t.click(BTN_LEFT, false);
                               }}),
    [](const auto& info) { return info.param.name; });

// Space on the veil shows its slider at the right edge.
TEST_F(ProgramOnKWin, SpaceOnTheVeilShowsItsSlider) {
  use("one_at_1");
  Launched program(*r_, installed());
  ASSERT_TRUE(waitFor([&] { return veilUp(); }, 10s)) << program.Log();
  const PixelRect edge{784, 500, 1, 1};  // on the groove
  const std::uint32_t before = read(edge).pixels.at(0, 0);
  ASSERT_TRUE(r_->client->tapKey(KEY_SPACE));
  EXPECT_TRUE(waitFor([&] { return read(edge).pixels.at(0, 0) != before; })) << "no slider at the right edge";
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
}

// The veil's slider moved with the keys (one step a press), then a pin made
// and closed with code 0: the settings file holds the new opacity.
TEST_F(ProgramOnKWin, TheSliderMovedOnTheVeilIsSaved) {
  use("one_at_1");
  Launched program(*r_, installed());
  ASSERT_TRUE(waitFor([&] { return veilUp(); }, 10s)) << program.Log();
  const PixelRect edge{784, 500, 1, 1};  // on the groove
  const std::uint32_t before = read(edge).pixels.at(0, 0);
  ASSERT_TRUE(r_->client->tapKey(KEY_SPACE));
  ASSERT_TRUE(waitFor([&] { return read(edge).pixels.at(0, 0) != before; })) << "no slider at the right edge";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(r_->client->tapKey(KEY_RIGHT));
  ASSERT_TRUE(drag(BTN_LEFT, 101, 77, 333, 250)) << r_->client->error();
  std::string why;
  ASSERT_TRUE(waitFor([&] { return pinnedAt({101, 77, 232, 173}, {0, 0}, false, why); })) << why << program.Log();
  ASSERT_TRUE(move(150, 100) && click(BTN_RIGHT, true) && click(BTN_RIGHT, false));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
  EXPECT_NE(program.Settings().find("OpacityGrab=103\n"), std::string::npos) << program.Settings();
}

// A left drag that carries the pin from the output it was made on across
// the edge onto the next: every pixel of the picture over its source on
// both sides, then a right click closes it with code 0.
struct PinMoveCase {
  std::string name;
  std::string setup;
  double x0, y0, x1, y1;                        // the drag that pins (layout positions)
  std::vector<std::pair<double, double>> path;  // the move's press, the pointer's way, its release
};
void PrintTo(const PinMoveCase& c, std::ostream* os) { *os << c.name; }

class PinMove : public ProgramOnKWin, public testing::WithParamInterface<PinMoveCase> {};

TEST_P(PinMove, StaysExactAcrossTheEdgeBetweenOutputs) {
  const PinMoveCase& c = GetParam();
  use(c.setup);
  Launched program(*r_, installed());
  ASSERT_TRUE(waitFor([&] { return veilUp(); }, 10s)) << program.Log();
  ASSERT_TRUE(drag(BTN_LEFT, c.x0, c.y0, c.x1, c.y1)) << r_->client->error();
  const std::vector<OutputGeometry> g = r_->client->outputs().geometries();
  const Point from = physicalAt(g, c.x0, c.y0), to = physicalAt(g, c.x1, c.y1);
  const PixelRect picture{from.x, from.y, to.x - from.x, to.y - from.y};
  std::string why;
  ASSERT_TRUE(waitFor([&] { return pinnedAt(picture, {0, 0}, false, why); })) << why << program.Log();
  ASSERT_TRUE(move(c.path.front().first, c.path.front().second) && click(BTN_LEFT, true));
  for (const auto& [x, y] : c.path) ASSERT_TRUE(move(x, y));
  ASSERT_TRUE(click(BTN_LEFT, false));
  const Point a = physicalAt(g, c.path.front().first, c.path.front().second),
              b = physicalAt(g, c.path.back().first, c.path.back().second);
  const Point moved{b.x - a.x, b.y - a.y};
  const PixelRect at{picture.x + moved.x, picture.y + moved.y, picture.width, picture.height};
  ASSERT_LT(at.x, outputs_[1].x);
  ASSERT_GT(at.x + at.width, outputs_[1].x) << "the move does not end across the edge";
  EXPECT_TRUE(waitFor([&] { return pinnedAt(at, moved, false, why); }))
      << "moved by " << moved.x << "," << moved.y << ": " << why << program.Log();
  shoot("across");
  ASSERT_TRUE(move(c.path.back().first, c.path.back().second) && click(BTN_RIGHT, true) && click(BTN_RIGHT, false));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
}

// two_at_1: both at scale 1, the edge at x 800. mixed: scale 1 at 0-1199,
// scale 1.5 from 1200 (layout positions).
INSTANTIATE_TEST_SUITE_P(
    KWin, PinMove,
    testing::Values(PinMoveCase{"AcrossTwoOutputsAtScale1", "two_at_1", 101, 77, 333, 250,
                                {{150, 100}, {400, 100}, {702, 111}}},
                    PinMoveCase{"FromScale1AcrossOntoScale1_5", "mixed", 701, 77, 901, 250,
                                {{750, 100}, {900, 105}, {1100, 111}}}),
    [](const auto& info) { return info.param.name; });

// What the pin does with the pointer and the keys, on one output at scale 1;
// under it a normal window, focused before the program starts: the one the
// user types in.
class KWinPinGesture : public ProgramOnKWin {
 protected:
  void SetUp() override {
    use("one_at_1");
    // KWin centres it: at 350,270, clear of the pinned rectangle.
    if (typing_ < 0) typing_ = r_->client->addWindow(100, 60);
    ASSERT_GE(typing_, 0) << r_->client->error();
    program_ = std::make_unique<Launched>(*r_, installed());
    ASSERT_TRUE(waitFor([&] { return veilUp(); }, 10s)) << program_->Log();
    ASSERT_TRUE(drag(BTN_LEFT, 101, 77, 333, 250));
    std::string why;
    ASSERT_TRUE(waitFor([&] { return pinnedAt(kPicture, {0, 0}, false, why); })) << why << program_->Log();
  }
  void TearDown() override { program_.reset(); }
  static constexpr PixelRect kPicture{101, 77, 232, 173};
  static inline int typing_ = -1;  // one for the rig's life
  std::unique_ptr<Launched> program_;
};

// A left drag on the pin moves it by as much as the pointer moved.
TEST_F(KWinPinGesture, LeftDragMovesItToWhereThePointerSays) {
  ASSERT_TRUE(move(150, 100) && click(BTN_LEFT, true));
  for (int step = 1; step <= 4; ++step) ASSERT_TRUE(move(150 + 10 * step, 100 + 7 * step));
  ASSERT_TRUE(move(187, 123) && click(BTN_LEFT, false));
  const PixelRect moved{kPicture.x + 37, kPicture.y + 23, kPicture.width, kPicture.height};
  std::string why;
  EXPECT_TRUE(waitFor([&] { return pinnedAt(moved, {37, 23}, false, why); })) << why << program_->Log();
  shoot("moved");
  ASSERT_TRUE(click(BTN_RIGHT, true) && click(BTN_RIGHT, false));
  EXPECT_EQ(program_->Wait(5s), 0) << program_->Log();
}

// Space on the pin shows the slider below the picture, which stays as it is.
TEST_F(KWinPinGesture, SpaceShowsTheSliderBelowThePicture) {
  const PixelRect below{kPicture.x, kPicture.y + kPicture.height + 2, kPicture.width, 30};
  ASSERT_EQ(differing(below), 0);
  ASSERT_TRUE(move(150, 100) && click(BTN_LEFT, true) && click(BTN_LEFT, false));
  ASSERT_TRUE(r_->client->tapKey(KEY_SPACE));
  EXPECT_TRUE(waitFor([&] { return differing(below) > 0; })) << program_->Log();
  EXPECT_TRUE(waitFor([&] { return differing(kPicture) == 0; })) << "the slider covers the picture";
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program_->Wait(5s), 0) << program_->Log();
}

// A middle click on the pin brings the veil back; a new drag pins anew.
TEST_F(KWinPinGesture, MiddleReleaseBringsTheVeilBack) {
  ASSERT_TRUE(move(150, 100) && click(BTN_MIDDLE, true) && click(BTN_MIDDLE, false));
  EXPECT_TRUE(waitFor([&] { return veilUp(); })) << program_->Log();
  ASSERT_TRUE(drag(BTN_LEFT, 501, 401, 601, 481));
  std::string why;
  EXPECT_TRUE(waitFor([&] { return pinnedAt({501, 401, 100, 80}, {0, 0}, false, why); })) << why << program_->Log();
  ASSERT_TRUE(move(550, 440) && click(BTN_LEFT, true) && click(BTN_LEFT, false));
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program_->Wait(5s), 0) << program_->Log();
}

// Once the user clicks into the window they type in, keys go there, not to
// the pin, which stays; after a click back on the pin, Escape closes it.
TEST_F(KWinPinGesture, KeysAwayFromThePinGoWhereTheUserTypes) {
  ASSERT_TRUE(move(400, 300) && click(BTN_LEFT, true) && click(BTN_LEFT, false));
  const std::size_t before = r_->client->keysOn(typing_).size();
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_TRUE(waitFor([&] { return r_->client->sync() && r_->client->keysOn(typing_).size() > before; }))
      << "the key went elsewhere";
  EXPECT_FALSE(program_->Wait(300ms).has_value()) << "the pin took the key: " << program_->Log();
  ASSERT_TRUE(move(150, 100) && click(BTN_LEFT, true) && click(BTN_LEFT, false));
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program_->Wait(5s), 0) << program_->Log();
}

// A normal window opened, raised and focused over the pin, and clicked,
// stays below it.
TEST_F(KWinPinGesture, StaysAboveANormalWindowOverIt) {
  const int window = r_->client->addWindow(800, 600);
  ASSERT_GE(window, 0) << r_->client->error();
  ASSERT_TRUE(move(700, 560) && click(BTN_LEFT, true) && click(BTN_LEFT, false));  // on the window
  ASSERT_TRUE(waitFor([&] { return r_->client->sync() && r_->client->pointerOn(window).entered; }))
      << "the window is not under the pointer";
  std::string why;
  EXPECT_TRUE(waitFor([&] { return differing(kPicture) == 0; })) << "the window covers the pin";
  shoot("under-a-window");
  // It still takes the pointer: a right click on it closes it.
  ASSERT_TRUE(move(150, 100) && click(BTN_RIGHT, true) && click(BTN_RIGHT, false));
  EXPECT_EQ(program_->Wait(5s), 0) << program_->Log();
}

// KWin stops letting the program read the screen while its veil is up (its
// desktop entry went): the drag ends in the message, a non-zero exit, the
// settings file untouched, nothing pinned.
TEST_F(ProgramOnKWin, RefusedInTheMiddleSaysWhyAndEnds) {
  use("one_at_1");
  const MovedCopy copy(installed());
  const std::string& moved = copy.path;
  const std::string entry = "quillglass-moved-" + std::to_string(getpid());
  r_->kwin->desktopEntry(entry, "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\nExec=" + moved + "\n");
  std::this_thread::sleep_for(2s);  // KWin reads desktop entries again after some 1.5 s
  {
    Launched program(*r_, moved);
    const bool up = waitFor([&] { return veilUp(); }, 10s);
    r_->kwin->desktopEntry(entry, "");
    ASSERT_TRUE(up) << program.Log();
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(drag(BTN_LEFT, 101, 77, 333, 250));
    const PixelRect middle{outputs_[0].width / 2 - 20, outputs_[0].height / 3, 40, 40};
    const bool boxed = waitFor([&] { return veilGone() && differing(middle) > 0; }, 10s);
    shoot("refused-box");
    EXPECT_TRUE(boxed) << program.Log();
    ASSERT_TRUE(r_->client->tapKey(KEY_ENTER));
    const std::optional<int> code = program.Wait(5s);
    ASSERT_TRUE(code.has_value()) << "still running:\n" << program.Log();
    EXPECT_NE(*code, 0) << program.Log();
    EXPECT_NE(program.Log().find("X-KDE-DBUS-Restricted-Interfaces"), std::string::npos) << program.Log();
    EXPECT_EQ(program.Settings(), kSettings);
    EXPECT_TRUE(waitFor([&] { return differing({0, 0, 800, 600}) == 0; })) << "something is left on the screen";
  }
  r_->kwin->desktopEntry(entry, "");
}

// A KWin of the case's own with the program's veil up on it, for the cases
// that take something away under it.
class KWinFault : public testing::Test {
 protected:
  void SetUp() override {
    r.kwin = std::make_unique<HeadlessKWin>(kKWinSetups.at("one_at_1").config,
                                            std::vector<std::string>{prefix() + "/share"});
    ASSERT_EQ(r.kwin->error(), "");
    client = std::make_unique<TestClient>(r.kwin->socket());
    ASSERT_EQ(client->error(), "") << r.kwin->log();
    WaylandError error;
    std::unique_ptr<ScreenReader> reader;
    ASSERT_TRUE(waitFor([&] { return bool(reader = makeScreenShot2Reader(client->display(), client->outputs(), error, r.kwin->bus())); }, 20s)) << error.message;
    const std::uint32_t bare = reader->read({10, 10, 1, 1}, false).pixels.at(0, 0);
    program = std::make_unique<Launched>(r, installed());
    ASSERT_TRUE(waitFor([&] {
      const ScreenRead got = reader->read({10, 10, 1, 1}, false);
      return !got.error && got.pixels.at(0, 0) != bare;
    }, 10s)) << program->Log();
  }
  KWinRig r;
  std::unique_ptr<TestClient> client;
  std::unique_ptr<Launched> program;
};

// KWin going away under the veil: a message, a non-zero exit, the settings
// file untouched, no hang.
TEST_F(KWinFault, KWinGoneEndsWithAMessage) {
  ASSERT_EQ(kill(r.kwin->pid(), SIGKILL), 0);
  const std::optional<int> code = program->Wait(10s);
  ASSERT_TRUE(code.has_value()) << "still running: " << program->Log();
  EXPECT_EQ(*code, 1) << program->Log();
  EXPECT_NE(program->Log().find("quillglass: "), std::string::npos) << program->Log();
  EXPECT_EQ(program->Settings(), kSettings);
}

// KWin's screenshot interface gone (the session bus it answers on died)
// while KWin itself stays up, under the veil: the drag ends in a message,
// a non-zero exit, the settings untouched; never a picture of nothing.
TEST_F(KWinFault, ScreenShotGoneWhileKWinStaysUpEndsWithAMessage) {
  ASSERT_EQ(kill(r.kwin->busPid(), SIGKILL), 0);
  ASSERT_TRUE(client->movePointer(101, 77) && client->button(BTN_LEFT, true) && client->movePointer(333, 250) &&
              client->button(BTN_LEFT, false));
  // Nothing left to see the screen through: Enter, for any box there may
  // be, until the program ends; a pin would take no notice.
  std::optional<int> code;
  waitFor([&] { return client->tapKey(KEY_ENTER) && (code = program->Wait(200ms)).has_value(); }, 15s);
  ASSERT_TRUE(code.has_value()) << "still running: " << program->Log();
  EXPECT_EQ(kill(r.kwin->pid(), 0), 0) << "KWin went with its bus";
  EXPECT_NE(*code, 0) << program->Log();
  EXPECT_NE(program->Log().find("quillglass: "), std::string::npos) << program->Log();
  EXPECT_EQ(program->Settings(), kSettings);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
