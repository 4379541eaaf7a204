// The program itself on a headless sway: a copy of it launched as a user
// would (its settings file beside it), driven by the virtual pointer and
// keyboard, watched through screencopy over the pattern and through its exit
// code and settings file.
#include "Placement.h"
#include "Process.h"
#include "Rig.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

using namespace qg::wayland;
using namespace qg::wayland::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Opaque pins, so that a pinned pixel is the copied one as it is; saved at
// close, with a value the save writes differently.
const char* const kSettings = "[Options]\nAutoSave=1\nOpacityImage=255\nOpacityGrab=0100\nInvertColors=0\n";

class Launched {
 public:
  Launched(const std::string& socket, const std::string& settings, const e2e::Env& extra = {}) {
    char tmpl[] = "/tmp/qg-wl-program-XXXXXX";
    folder_ = mkdtemp(tmpl);
    fs::copy_file(QG_PROGRAM, folder_ + "/quillglass");
    std::ofstream(folder_ + "/quillglass.ini") << settings;
    mkdir((folder_ + "/run").c_str(), 0700);
    e2e::SpawnOptions o;
    o.argv = {folder_ + "/quillglass"};
    o.env = {{"PATH", "/usr/bin:/bin"},
             {"HOME", folder_},
             {"XDG_RUNTIME_DIR", folder_ + "/run"},
             {"WAYLAND_DISPLAY", socket}};
    // QG_E2E_WAYLAND_DEBUG: the program's protocol trace (its WAYLAND_DEBUG),
    // into its log, for a run by hand.
    if (const char* debug = std::getenv("QG_E2E_WAYLAND_DEBUG"); debug && *debug) o.env["WAYLAND_DEBUG"] = debug;
    for (const auto& [k, v] : extra) o.env[k] = v;
    o.logFile = folder_ + "/log";
    child_ = e2e::Child(o);
    pid_ = child_.Pid();
  }
  ~Launched() {
    child_.Stop();
    // QG_E2E_KEEP_LOGS: a folder that keeps each run's log, named by its case.
    if (const char* keep = std::getenv("QG_E2E_KEEP_LOGS"); keep && *keep) {
      const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
      std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : "program";
      std::replace(name.begin(), name.end(), '/', '_');
      std::error_code ignored;
      fs::create_directories(keep, ignored);
      fs::copy_file(folder_ + "/log", std::string(keep) + "/" + name + "." + std::to_string(pid_) + ".log",
                    fs::copy_options::overwrite_existing, ignored);
    }
    fs::remove_all(folder_);
  }
  std::optional<int> Wait(std::chrono::milliseconds timeout) { return child_.Wait(timeout); }
  bool Running() { return child_.Running(); }
  // Stops or continues the program, as a machine too busy to run it would.
  bool Pause(bool paused) { return kill(pid_, paused ? SIGSTOP : SIGCONT) == 0; }
  std::string Log() const { return e2e::ReadTextFile(folder_ + "/log"); }
  std::string RuntimeDir() const { return folder_ + "/run"; }
  std::string Settings() const { return e2e::ReadTextFile(folder_ + "/quillglass.ini"); }

 private:
  std::string folder_;
  e2e::Child child_;
  pid_t pid_ = -1;
};

// Where a layout (logical) position lands on the physical desktop: the
// output's physical origin plus the output-local logical position times its
// true scale.
struct Point {
  int x, y;
  std::size_t output = 0;
};
Point physicalAt(const std::vector<OutputGeometry>& outputs, double lx, double ly) {
  const std::vector<PixelRect> rects = physicalRects(outputs);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const OutputGeometry& g = outputs[i];
    if (lx >= g.logicalX && lx < g.logicalX + g.logicalWidth && ly >= g.logicalY && ly < g.logicalY + g.logicalHeight) {
      const Scale s = trueScale(g);
      return {rects[i].x + int((lx - g.logicalX) * s.x), rects[i].y + int((ly - g.logicalY) * s.y), i};
    }
  }
  return {-1, -1, 0};
}

class ProgramOnSway : public testing::Test {
 public:  // for the cases' tables too
  void use(const std::string& setup) {
    r_ = &rig(setup);
    ASSERT_EQ(r_->error, "");
    outputs_ = physicalRects(r_->client->outputs().geometries());
  }
  ScreenRead read(PixelRect rect) { return r_->reader->read(rect, false); }
  // Whether the screen shows the pattern unchanged there.
  bool showsPattern(PixelRect rect) {
    const ScreenRead got = read(rect);
    if (got.error) return false;
    for (int y = 0; y < rect.height; ++y)
      for (int x = 0; x < rect.width; ++x)
        if (got.pixels.at(x, y) != expectedAt(outputs_, rect.x + x, rect.y + y)) return false;
    return true;
  }
  // Pixels far from where the cases drag, one at each output's corner.
  PixelRect corner(const PixelRect& output) const {
    return {output.x + output.width - 3, output.y + output.height - 3, 2, 2};
  }
  // The veil is up once it shows on every output: each output's share of it
  // is a surface of its own, and a drag may begin on any output.
  bool veilUp() {
    for (const PixelRect& o : outputs_)
      if (showsPattern(corner(o))) return false;
    return true;
  }
  // Whether the veil shows on some output still.
  bool veilLeft() {
    for (const PixelRect& o : outputs_)
      if (!showsPattern(corner(o))) return true;
    return false;
  }
  // What each output's corner shows where it is not the pattern: the veil's
  // tint, or something else.
  std::string cornersShown() {
    std::string said;
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
      const PixelRect c = corner(outputs_[i]);
      const ScreenRead got = read(c);
      if (got.error) {
        said += "\n  output " + std::to_string(i) + ": " + got.error.message;
        continue;
      }
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          const std::uint32_t want = expectedAt(outputs_, c.x + x, c.y + y);
          if (got.pixels.at(x, y) == want) continue;
          char line[96];
          std::snprintf(line, sizeof line, "\n  output %zu (%d,%d): got %08x, want %08x", i, c.x + x, c.y + y,
                        got.pixels.at(x, y), want);
          said += line;
        }
    }
    return said;
  }
  bool move(double x, double y) { return r_->client->movePointer(x, y); }
  bool click(std::uint32_t button, bool down) { return r_->client->button(button, down); }
  bool drag(std::uint32_t button, double x0, double y0, double x1, double y1) {
    return move(x0, y0) && click(button, true) && move((x0 + x1) / 2, (y0 + y1) / 2) && move(x1, y1) &&
           click(button, false);
  }
  // Off our windows, onto the background, which hides the cursor: the
  // headless sway draws the cursor into the picture it copies.
  void awayFromThePin() {
    const OutputGeometry last = r_->client->outputs().geometries().back();
    ASSERT_TRUE(move(last.logicalX + last.logicalWidth - 1, last.logicalY + last.logicalHeight - 1));
  }
  // Whether a pin shows at picture the pattern from picture shifted back by
  // moved (its negative), framed by a ring border pixels wide, with the veil
  // gone; why not, when not.
  bool pinnedAt(PixelRect picture, Point moved, bool negative, int border, std::string& why) {
    if (veilLeft()) {
      why = "the veil is still up:" + cornersShown() + "\n";
      return false;
    }
    const PixelRect framed{picture.x - border, picture.y - border, picture.width + 2 * border,
                           picture.height + 2 * border};
    const ScreenRead got = read(framed);
    if (got.error) {
      why = got.error.message;
      return false;
    }
    long wrong = 0, ringSame = 0, ring = 0;
    std::string first;
    for (int y = 0; y < framed.height; ++y)
      for (int x = 0; x < framed.width; ++x) {
        const int dx = framed.x + x, dy = framed.y + y;
        const bool inside =
            dx >= picture.x && dx < picture.x + picture.width && dy >= picture.y && dy < picture.y + picture.height;
        if (!inside) {
          ++ring;
          ringSame += got.pixels.at(x, y) == expectedAt(outputs_, dx, dy);
          continue;
        }
        std::uint32_t want = expectedAt(outputs_, dx - moved.x, dy - moved.y);
        if (negative) want ^= 0x00ffffffu;
        if (got.pixels.at(x, y) != want && wrong++ < 5) {
          char line[96];
          std::snprintf(line, sizeof line, "\n  (%d,%d): got %08x, want %08x", dx, dy, got.pixels.at(x, y), want);
          first += line;
        }
      }
    if (wrong) {
      // Where nearby the picture shows instead: a misplaced pin, or one
      // whose picture slid inside its frame, says so.
      const int m = 3;
      const ScreenRead wide = read({picture.x - m, picture.y - m, picture.width + 2 * m, picture.height + 2 * m});
      for (int oy = -m; oy <= m && !wide.error; ++oy)
        for (int ox = -m; ox <= m; ++ox) {
          long same = 0, samples = 0;
          for (int y = 0; y < picture.height; y += 7)
            for (int x = 0; x < picture.width; x += 7, ++samples)
              same += wide.pixels.at(x + m + ox, y + m + oy) ==
                      (expectedAt(outputs_, picture.x + x - moved.x, picture.y + y - moved.y) ^
                       (negative ? 0x00ffffffu : 0u));
          if (same * 2 > samples)
            first += "\n  shifted by (" + std::to_string(ox) + "," + std::to_string(oy) + ") " + std::to_string(same) +
                     " of " + std::to_string(samples) + " sampled pixels match";
        }
    }
    why = std::to_string(wrong) + " of the picture's pixels differ from their source" + first + "\n" +
          std::to_string(ringSame) + " of " + std::to_string(ring) + " frame pixels show the desktop\n";
    return wrong == 0 && ringSame * 10 < ring;
  }
  Rig* r_ = nullptr;
  std::vector<PixelRect> outputs_;
};

TEST_F(ProgramOnSway, VeilIsTranslucentOverEveryOutput) {
  use("at_1_and_2");
  Launched program(r_->sway->socket(), kSettings);
  ASSERT_TRUE(waitFor([&] { return veilUp(); })) << program.Log();
  // Two pixels of each output, of different pattern colours: tinted, and
  // still different from each other, so the pattern shows through.
  for (const PixelRect& o : outputs_) {
    const PixelRect a{o.x + 10, o.y + 20, 1, 1}, b{o.x + 300, o.y + 200, 1, 1};
    const std::uint32_t veilA = read(a).pixels.at(0, 0), veilB = read(b).pixels.at(0, 0);
    EXPECT_NE(veilA, expectedAt(outputs_, a.x, a.y));
    EXPECT_NE(veilB, expectedAt(outputs_, b.x, b.y));
    EXPECT_NE(veilA, veilB);
  }
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
}

// Space shows the veil's slider at its right edge; the thumb taken to the
// top (the least opacity) lets more of the pattern through, live.
TEST_F(ProgramOnSway, SpaceShowsTheVeilSliderWhichReblends) {
  use("one_at_1");
  Launched program(r_->sway->socket(), kSettings);
  ASSERT_TRUE(waitFor([&] { return veilUp(); })) << program.Log();
  const PixelRect sample{200, 200, 1, 1}, edge{784, 500, 1, 1};  // edge: on the groove
  const std::uint32_t before = read(sample).pixels.at(0, 0), edgeBefore = read(edge).pixels.at(0, 0);
  ASSERT_TRUE(r_->client->tapKey(KEY_SPACE));
  EXPECT_TRUE(waitFor([&] { return read(edge).pixels.at(0, 0) != edgeBefore; })) << "no slider at the right edge";
  ASSERT_TRUE(move(785, 1) && click(BTN_LEFT, true) && click(BTN_LEFT, false));
  // Fainter: each channel nearer the pattern's than before.
  const std::uint32_t pattern = expectedAt(outputs_, sample.x, sample.y);
  auto distance = [pattern](std::uint32_t px) {
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(int((px >> shift) & 0xff) - int((pattern >> shift) & 0xff));
    return d;
  };
  EXPECT_TRUE(waitFor([&] { return distance(read(sample).pixels.at(0, 0)) < distance(before); }))
      << std::hex << before << " then " << read(sample).pixels.at(0, 0);
  EXPECT_TRUE(veilUp());
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
}

// A held arrow key repeats, at the compositor's rate, as on other desktops:
// the veil's slider runs on while Right is held, and the pin that follows
// saves where it stopped.
TEST_F(ProgramOnSway, AHeldArrowKeyRunsTheSliderOn) {
  use("one_at_1");
  Launched program(r_->sway->socket(), kSettings);
  ASSERT_TRUE(waitFor([&] { return veilUp(); })) << program.Log();
  ASSERT_TRUE(r_->client->tapKey(KEY_SPACE));
  ASSERT_TRUE(r_->client->key(KEY_RIGHT, true));
  std::this_thread::sleep_for(2s);  // sway repeats after 600 ms, 25 a second
  ASSERT_TRUE(r_->client->key(KEY_RIGHT, false));
  ASSERT_TRUE(drag(BTN_LEFT, 101, 77, 333, 250)) << r_->client->error();
  awayFromThePin();
  std::string why;
  ASSERT_TRUE(waitFor([&] { return pinnedAt({101, 77, 232, 173}, {0, 0}, false, 1, why); })) << why << program.Log();
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
  const std::string settings = program.Settings();
  const auto at = settings.find("OpacityGrab=");
  ASSERT_NE(at, std::string::npos) << settings;
  // One step per key press: 101 if nothing repeats.
  EXPECT_GE(std::stoi(settings.substr(at + 12)), 105) << settings;
}

// One veil at a time in a session: a second copy started while the first's
// veil is up ends at once, and the first goes on.
TEST_F(ProgramOnSway, SecondCopyWhileTheVeilIsUpEndsAtOnce) {
  use("one_at_1");
  Launched first(r_->sway->socket(), kSettings);
  ASSERT_TRUE(waitFor([&] { return veilUp(); })) << first.Log();
  Launched second(r_->sway->socket(), kSettings, {{"XDG_RUNTIME_DIR", first.RuntimeDir()}});
  EXPECT_EQ(second.Wait(5s), 0) << second.Log();
  EXPECT_NE(second.Log().find("quillglass: a capture is already under way (its veil is up); this start ends\n"),
            std::string::npos)
      << second.Log();
  EXPECT_TRUE(first.Running());
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(first.Wait(5s), 0) << first.Log();
}

// The seat's only keyboard goes and another comes (a keyboard plugged in
// after the start, a virtual one made for each use): the veil takes its
// keys as it took the first one's.
TEST_F(ProgramOnSway, AKeyboardPluggedInLaterIsHeard) {
  use("one_at_1");
  Launched program(r_->sway->socket(), kSettings);
  ASSERT_TRUE(waitFor([&] { return veilUp(); })) << program.Log();
  ASSERT_TRUE(r_->client->replugKeyboard()) << r_->client->error();
  // The program binds the new keyboard on its own connection; a key sent
  // before that would be nobody's.
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
}

// The veil's ways to end without a picture: exit 0, nothing pinned, the
// settings file as it was.
struct CancelCase {
  std::string name;
  std::function<bool(ProgramOnSway&)> act;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class Cancel : public ProgramOnSway, public testing::WithParamInterface<CancelCase> {};

TEST_P(Cancel, EndsWithNothingPinnedAndNothingSaved) {
  use("one_at_1");
  Launched program(r_->sway->socket(), kSettings);
  ASSERT_TRUE(waitFor([&] { return veilUp(); })) << program.Log();
  ASSERT_TRUE(GetParam().act(*this));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
  EXPECT_TRUE(waitFor([&] { return showsPattern({0, 0, 800, 600}); }));
  EXPECT_EQ(program.Settings(), kSettings);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Cancel,
    testing::Values(CancelCase{"Escape", [](ProgramOnSway& t) { return t.r_->client->tapKey(KEY_ESC); }},
                    CancelCase{"RightClick",
                               [](ProgramOnSway& t) {
                                 return t.move(200, 200) && t.click(BTN_RIGHT, true) && t.click(BTN_RIGHT, false);
                               }},
                    CancelCase{"ReleaseOnThePressPoint",
                               [](ProgramOnSway& t) {
                                 return t.move(200, 200) && t.click(BTN_LEFT, true) && t.click(BTN_LEFT, false);
                               }}),
    [](const auto& info) { return info.param.name; });

// A drag on the veil, then the pin: each copied pixel over its source pixel,
// framed; then a right click on it ends the program with code 0, and the
// settings are saved.
struct PinCase {
  std::string name;
  std::string setup;
  std::uint32_t button;
  double x0, y0, x1, y1;  // layout (logical) positions of the press and the release
  int border;             // the frame: the border metric of the output that holds the centre
};

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

class Pin : public ProgramOnSway, public testing::WithParamInterface<PinCase> {};

TEST_P(Pin, LiesExactlyOverItsSourceAndClosesWithCodeZero) {
  const PinCase& c = GetParam();
  use(c.setup);
  Launched program(r_->sway->socket(), kSettings);
  ASSERT_TRUE(waitFor([&] { return veilUp(); })) << program.Log();
  ASSERT_TRUE(drag(c.button, c.x0, c.y0, c.x1, c.y1)) << r_->client->error();
  awayFromThePin();
  const std::vector<OutputGeometry> geometries = r_->client->outputs().geometries();
  const Point from = physicalAt(geometries, c.x0, c.y0), to = physicalAt(geometries, c.x1, c.y1);
  const PixelRect picture{from.x, from.y, to.x - from.x, to.y - from.y};
  std::string why;
  EXPECT_TRUE(waitFor([&] { return pinnedAt(picture, {0, 0}, c.button == BTN_MIDDLE, c.border, why); }))
      << why << program.Log();

  ASSERT_TRUE(move(c.x0 + 2, c.y0 + 2) && click(BTN_RIGHT, true) && click(BTN_RIGHT, false));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
  EXPECT_NE(program.Settings().find("OpacityGrab=100\n"), std::string::npos) << program.Settings();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pin,
    testing::Values(PinCase{"LeftAtScale1", "one_at_1", BTN_LEFT, 101, 77, 333, 250, 1},
                    PinCase{"MiddleAtScale1", "one_at_1", BTN_MIDDLE, 101, 77, 333, 250, 1},
                    PinCase{"LeftOnTheScale2Output", "at_1_and_2", BTN_LEFT, 901, 77, 1133, 250, 2},
                    PinCase{"MiddleOnTheScale2Output", "at_1_and_2", BTN_MIDDLE, 901, 77, 1133, 250, 2},
                    PinCase{"LeftOnTheScale1OutputBesideScale2", "at_1_and_2", BTN_LEFT, 101, 77, 333, 250, 1},
                    // Each output shows its part of the pin.
                    PinCase{"LeftAcrossScales1And2", "at_1_and_2", BTN_LEFT, 701, 77, 901, 250, 2},
                    // Fractional: viewporter maps its logical size onto whole physical pixels.
                    PinCase{"LeftAtScale1_5", "one_at_1_5", BTN_LEFT, 101, 77, 333, 250, 2},
                    PinCase{"MiddleAtScale1_5", "one_at_1_5", BTN_MIDDLE, 101, 77, 333, 250, 2}),
    [](const auto& info) { return info.param.name; });

// What the pin does with the pointer and the keys, on one output at scale 1.
class PinGesture : public ProgramOnSway {
 protected:
  // A left drag from (101,77) to (333,250), pinned.
  void SetUp() override {
    use("one_at_1");
    program_ = std::make_unique<Launched>(r_->sway->socket(), kSettings);
    ASSERT_TRUE(waitFor([&] { return veilUp(); })) << program_->Log();
    ASSERT_TRUE(drag(BTN_LEFT, 101, 77, 333, 250));
    awayFromThePin();
    std::string why;
    ASSERT_TRUE(waitFor([&] { return pinnedAt(kPicture, {0, 0}, false, 1, why); })) << why << program_->Log();
  }
  void TearDown() override { program_.reset(); }
  static constexpr PixelRect kPicture{101, 77, 232, 173};
  std::unique_ptr<Launched> program_;
};

TEST_F(PinGesture, LeftDragMovesItToWhereThePointerSays) {
  ASSERT_TRUE(move(150, 100) && click(BTN_LEFT, true));
  for (int step = 1; step <= 4; ++step) ASSERT_TRUE(move(150 + 10 * step, 100 + 7 * step));
  ASSERT_TRUE(move(187, 123) && click(BTN_LEFT, false));
  awayFromThePin();
  const PixelRect moved{kPicture.x + 37, kPicture.y + 23, kPicture.width, kPicture.height};
  std::string why;
  EXPECT_TRUE(waitFor([&] { return pinnedAt(moved, {37, 23}, false, 1, why); })) << why << program_->Log();
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program_->Wait(5s), 0) << program_->Log();
}

TEST_F(PinGesture, EscapeAfterAClickCloses) {
  ASSERT_TRUE(move(150, 100) && click(BTN_LEFT, true) && click(BTN_LEFT, false));
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program_->Wait(5s), 0) << program_->Log();
  EXPECT_NE(program_->Settings().find("OpacityGrab=100\n"), std::string::npos) << program_->Settings();
}

// Space shows the slider along the pin's bottom, below the picture, which
// stays where it is.
TEST_F(PinGesture, SpaceShowsTheSliderBelowThePicture) {
  ASSERT_TRUE(move(150, 100) && click(BTN_LEFT, true) && click(BTN_LEFT, false));
  awayFromThePin();
  const PixelRect below{kPicture.x, kPicture.y + kPicture.height + 1, kPicture.width, 30};
  ASSERT_TRUE(showsPattern(below));
  ASSERT_TRUE(r_->client->tapKey(KEY_SPACE));
  EXPECT_TRUE(waitFor([&] { return !showsPattern(below); })) << program_->Log();
  const PixelRect picture = kPicture;
  // The frame now runs below the slider: only the picture itself is checked.
  EXPECT_TRUE(waitFor([&] {
    const ScreenRead got = read(picture);
    if (got.error) return false;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        if (got.pixels.at(x, y) != expectedAt(outputs_, picture.x + x, picture.y + y)) return false;
    return true;
  }));
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program_->Wait(5s), 0) << program_->Log();
}

// Ctrl+C offers the picture on the clipboard, where another program
// (wl-paste) reads it pixel for pixel while the pin stays; once the program
// has ended, nothing serves it any more.
TEST_F(PinGesture, CtrlCCopiesThePictureWhileThePinRuns) {
  constexpr std::uint32_t kControl = 4;
  ASSERT_TRUE(r_->client->key(KEY_LEFTCTRL, true) && r_->client->modifiers(kControl) && r_->client->tapKey(KEY_C) &&
              r_->client->key(KEY_LEFTCTRL, false) && r_->client->modifiers(0));
  char tmpl[] = "/tmp/qg-wl-paste-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  e2e::SpawnOptions o;
  o.env = {{"PATH", "/usr/bin:/bin"}, {"WAYLAND_DISPLAY", r_->sway->socket()}};
  o.argv = {"/bin/sh", "-c",
            "wl-paste --no-newline --type image/png > " + dir + "/picture.png && convert png:" + dir +
                "/picture.png ppm:" + dir + "/picture.ppm"};
  o.logFile = dir + "/log";
  // The program takes the key on its own connection, a moment after ours
  // has seen it sent: until then the clipboard is not its.
  const bool read = waitFor([&] { return e2e::RunToEnd(o, 10s) == std::optional<int>(0); });
  const std::string log = e2e::ReadTextFile(o.logFile), ppm = e2e::ReadTextFile(dir + "/picture.ppm");
  fs::remove_all(dir);
  ASSERT_TRUE(read) << log;
  std::istringstream in(ppm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  ASSERT_TRUE(in >> magic >> w >> h >> max) << log;
  in.get();
  const std::size_t start = std::size_t(in.tellg());
  ASSERT_EQ(magic, "P6");
  ASSERT_EQ(w, kPicture.width);
  ASSERT_EQ(h, kPicture.height);
  ASSERT_GE(ppm.size(), start + std::size_t(w) * std::size_t(h) * 3);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + start + 3 * (std::size_t(y) * w + x));
      const std::uint32_t got = 0xff000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
      wrong += got != (expectedAt(outputs_, kPicture.x + x, kPicture.y + y) | 0xff000000u);
    }
  EXPECT_EQ(wrong, 0) << "of " << w * h << " pixels";
  EXPECT_TRUE(program_->Running()) << "the pin stays";
  std::string why;
  EXPECT_TRUE(pinnedAt(kPicture, {0, 0}, false, 1, why)) << why;

  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program_->Wait(5s), 0) << program_->Log();
}

TEST_F(PinGesture, MiddleReleaseBringsTheVeilBack) {
  ASSERT_TRUE(move(150, 100) && click(BTN_MIDDLE, true) && click(BTN_MIDDLE, false));
  EXPECT_TRUE(waitFor([&] { return veilUp(); })) << program_->Log();
  // A new drag pins the new rectangle.
  ASSERT_TRUE(drag(BTN_LEFT, 401, 301, 501, 381));
  awayFromThePin();
  std::string why;
  EXPECT_TRUE(waitFor([&] { return pinnedAt({401, 301, 100, 80}, {0, 0}, false, 1, why); })) << why << program_->Log();
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program_->Wait(5s), 0) << program_->Log();
}

// A left drag that carries the pin onto the other output, and across the
// edge between them: the pin lies where the pointer put it (the pointer's
// physical moves added up, through the output under it each time), its
// picture unchanged, each part on its output; a further move, then a right
// click that closes it, still work.
struct PinMoveCase {
  std::string name;
  double x0, y0, x1, y1;                        // the drag that pins (layout positions)
  int border;                                   // the pin's frame, from the output it was made on
  std::vector<std::pair<double, double>> path;  // the move's press, the pointer's way, its release
  // The program is stopped while the first move is made, the pointer taken
  // off the pin after it: it reads the press, the way, the release and the
  // pointer leaving all at once, as a busy program does.
  bool readAtOnce = false;
};

void PrintTo(const PinMoveCase& c, std::ostream* os) { *os << c.name; }

class PinMove : public ProgramOnSway, public testing::WithParamInterface<PinMoveCase> {};

TEST_P(PinMove, CarriesItAcrossOutputsToWhereThePointerSays) {
  const PinMoveCase& c = GetParam();
  use("at_1_and_2");
  Launched program(r_->sway->socket(), kSettings);
  ASSERT_TRUE(waitFor([&] { return veilUp(); })) << program.Log();
  ASSERT_TRUE(drag(BTN_LEFT, c.x0, c.y0, c.x1, c.y1)) << r_->client->error();
  awayFromThePin();
  const std::vector<OutputGeometry> geometries = r_->client->outputs().geometries();
  const Point from = physicalAt(geometries, c.x0, c.y0), to = physicalAt(geometries, c.x1, c.y1);
  const PixelRect picture{from.x, from.y, to.x - from.x, to.y - from.y};
  std::string why;
  ASSERT_TRUE(waitFor([&] { return pinnedAt(picture, {0, 0}, false, c.border, why); })) << why << program.Log();

  // One move along the path, then a short one from where it ended.
  Point moved{0, 0};
  auto moveAlong = [&](const std::vector<std::pair<double, double>>& path, bool readAtOnce) {
    ASSERT_TRUE(move(path.front().first, path.front().second));
    if (readAtOnce) {
      ASSERT_TRUE(program.Pause(true));
    }
    ASSERT_TRUE(click(BTN_LEFT, true));
    for (const auto& [x, y] : path) ASSERT_TRUE(move(x, y));
    ASSERT_TRUE(click(BTN_LEFT, false));
    const Point a = physicalAt(geometries, path.front().first, path.front().second),
                b = physicalAt(geometries, path.back().first, path.back().second);
    moved.x += b.x - a.x;
    moved.y += b.y - a.y;
    awayFromThePin();
    if (readAtOnce) {
      ASSERT_TRUE(program.Pause(false));
    }
    const PixelRect at{picture.x + moved.x, picture.y + moved.y, picture.width, picture.height};
    EXPECT_TRUE(waitFor([&] { return pinnedAt(at, moved, false, c.border, why); }))
        << "moved by " << moved.x << "," << moved.y << ": " << why << program.Log();
  };
  moveAlong(c.path, c.readAtOnce);
  const auto [endX, endY] = c.path.back();
  moveAlong({{endX, endY}, {endX + 10, endY + 5}, {endX + 21, endY + 13}}, false);

  ASSERT_TRUE(move(endX + 21, endY + 13) && click(BTN_RIGHT, true) && click(BTN_RIGHT, false));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
  EXPECT_NE(program.Settings().find("OpacityGrab=100\n"), std::string::npos) << program.Settings();
}

// The outputs: scale 1 at x 0-799, scale 2 at 800-1599 (layout positions).
INSTANTIATE_TEST_SUITE_P(
    Cases, PinMove,
    testing::Values(
        PinMoveCase{"FromScale1OntoScale2", 101, 77, 333, 250, 1, {{150, 100}, {500, 110}, {790, 120}, {830, 120}, {1010, 130}}},
        PinMoveCase{"FromScale1AcrossTheEdge", 101, 77, 333, 250, 1, {{150, 100}, {400, 100}, {702, 111}}},
        PinMoveCase{"FromScale2OntoScale1", 901, 77, 1133, 250, 2, {{950, 100}, {820, 100}, {700, 90}, {301, 81}}},
        PinMoveCase{"FromScale2AcrossTheEdge", 1001, 77, 1133, 250, 2, {{1050, 100}, {900, 100}, {812, 107}}},
        // Over and back: the output it was pressed on is left and met again.
        PinMoveCase{"FromScale1OverAndBack", 101, 77, 333, 250, 1, {{150, 100}, {900, 100}, {1100, 120}, {500, 140}}},
        PinMoveCase{"FromScale1OntoScale2ReadAtOnce", 101, 77, 333, 250, 1,
                    {{150, 100}, {500, 110}, {790, 120}, {830, 120}, {1010, 130}}, true}),
    [](const auto& info) { return info.param.name; });

// An output unplugged while the veil or a pin is up: where something of
// ours is left to show, it carries on there; where nothing is, a message and
// exit code 1, and the settings file untouched. Each case has a nested sway
// of its own (scale 1 at x 0, scale 2 at x 800), whose output goes as its
// window in the parent sway is closed.
struct OutputGoneCase {
  std::string name;
  std::optional<std::array<double, 4>> pin;  // the drag that pins first (layout positions), if any
  int gone;                                  // the output unplugged: 1 (scale 1) or 2 (scale 2)
  bool carriesOn;
};

void PrintTo(const OutputGoneCase& c, std::ostream* os) { *os << c.name; }

class OutputGone : public ProgramOnSway, public testing::WithParamInterface<OutputGoneCase> {};

TEST_P(OutputGone, CarriesOnWhereItStillShowsElseEndsWithAMessage) {
  const OutputGoneCase& c = GetParam();
  const std::unique_ptr<Rig> own = ownRig("at_1_and_2", true);
  ASSERT_EQ(own->error, "");
  r_ = own.get();
  outputs_ = physicalRects(r_->client->outputs().geometries());
  const std::vector<PixelRect> before = outputs_;
  // A pixel of the output that stays.
  const PixelRect sample = c.gone == 2 ? PixelRect{20, 500, 1, 1} : PixelRect{900, 500, 1, 1};
  Launched program(r_->sway->socket(), kSettings);
  ASSERT_TRUE(waitFor([&] { return veilUp(); })) << program.Log();
  std::optional<PixelRect> picture;
  if (c.pin) {
    const auto [x0, y0, x1, y1] = *c.pin;
    ASSERT_TRUE(drag(BTN_LEFT, x0, y0, x1, y1));
    awayFromThePin();
    const std::vector<OutputGeometry> g = r_->client->outputs().geometries();
    const Point from = physicalAt(g, x0, y0), to = physicalAt(g, x1, y1);
    picture = PixelRect{from.x, from.y, to.x - from.x, to.y - from.y};
    std::string why;
    const int border = from.output == 0 ? 1 : 2;
    ASSERT_TRUE(waitFor([&] { return pinnedAt(*picture, {0, 0}, false, border, why); })) << why << program.Log();
  }

  std::string said;
  ASSERT_TRUE(r_->parent->command("[title=\"WL-" + std::to_string(c.gone) + "$\"] kill", said)) << said;
  if (!c.carriesOn) {
    const std::optional<int> code = program.Wait(5s);
    ASSERT_TRUE(code.has_value()) << program.Log();
    EXPECT_EQ(*code, 1) << program.Log();
    EXPECT_NE(program.Log().find("quillglass: the output the window was on went away"), std::string::npos)
        << program.Log();
    EXPECT_EQ(program.Settings(), kSettings);
    return;
  }
  // What is left keeps its place on the desktop (and its pattern).
  if (c.gone == 2) outputs_ = {before.front()};
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(program.Running()) << program.Log();
  if (picture) {
    // The pin, untouched, still answers: a right click closes it, and saves.
    std::string why;
    EXPECT_TRUE(waitFor([&] { return pinnedAt(*picture, {0, 0}, false, 1, why); })) << why << program.Log();
    ASSERT_TRUE(move((*c.pin)[0] + 2, (*c.pin)[1] + 2) && click(BTN_RIGHT, true) && click(BTN_RIGHT, false));
    EXPECT_EQ(program.Wait(5s), 0) << program.Log();
    EXPECT_NE(program.Settings().find("OpacityGrab=100\n"), std::string::npos) << program.Settings();
    return;
  }
  // The veil goes on over the output left: still tinted there, and still
  // has the keyboard: Escape ends it. On the scale-1 output a drag on it
  // first pins exactly.
  EXPECT_FALSE(showsPattern(sample));
  if (c.gone == 1) {
    ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
    EXPECT_EQ(program.Wait(5s), 0) << program.Log();
    EXPECT_EQ(program.Settings(), kSettings);
    return;
  }
  ASSERT_TRUE(drag(BTN_LEFT, 101, 77, 333, 250));
  ASSERT_TRUE(move(790, 590));
  std::string why;
  EXPECT_TRUE(waitFor([&] { return pinnedAt({101, 77, 232, 173}, {0, 0}, false, 1, why); })) << why << program.Log();
  ASSERT_TRUE(r_->client->tapKey(KEY_ESC));
  EXPECT_EQ(program.Wait(5s), 0) << program.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputGone,
    testing::Values(
        OutputGoneCase{"VeilUpScale2OutputGoes", std::nullopt, 2, true},
        OutputGoneCase{"VeilUpScale1OutputGoes", std::nullopt, 1, true},
        OutputGoneCase{"PinOnScale1TheOtherOutputGoes", std::array<double, 4>{101, 77, 333, 250}, 2, true},
        OutputGoneCase{"PinOnScale2ItsOutputGoes", std::array<double, 4>{901, 77, 1133, 250}, 2, false}),
    [](const auto& info) { return info.param.name; });

// The compositor going away under the veil: a message, a non-zero exit, the
// settings file untouched.
TEST(ProgramFault, CompositorGoneEndsWithAMessage) {
  HeadlessSway sway(kSetups.at("one_at_1"));
  ASSERT_EQ(sway.error(), "");
  TestClient client(sway.socket());
  ASSERT_EQ(client.error(), "") << sway.log();
  WaylandError error;
  const std::unique_ptr<ScreenReader> reader = makeScreencopyReader(client.display(), client.outputs(), error);
  ASSERT_TRUE(reader) << error.message;
  const std::uint32_t bare = reader->read({10, 10, 1, 1}, false).pixels.at(0, 0);
  Launched program(sway.socket(), kSettings);
  // The veil is up: the screen has changed.
  ASSERT_TRUE(waitFor([&] {
    const ScreenRead got = reader->read({10, 10, 1, 1}, false);
    return !got.error && got.pixels.at(0, 0) != bare;
  })) << program.Log() << "\nsway's log:\n" << sway.log();
  ASSERT_EQ(kill(sway.pid(), SIGKILL), 0);
  const std::optional<int> code = program.Wait(5s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1) << program.Log();
  EXPECT_NE(program.Log().find("quillglass: the connection to the compositor broke"), std::string::npos)
      << program.Log();
  EXPECT_EQ(program.Settings(), kSettings);
}

// The switch forces X11 even here, where there is no X display: the X11
// backend's own refusal shows it was the one chosen.
TEST(ProgramSwitch, X11ForcedOnSwayWithoutADisplayRefusesPlainly) {
  const Rig& r = rig("one_at_1");
  ASSERT_EQ(r.error, "");
  Launched program(r.sway->socket(), kSettings, {{"QUILLGLASS_BACKEND", "x11"}});
  EXPECT_EQ(program.Wait(5s), 1);
  EXPECT_NE(program.Log().find("DISPLAY is not set"), std::string::npos) << program.Log();
}

}  // namespace
