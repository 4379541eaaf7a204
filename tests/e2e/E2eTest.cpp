/*
 * Drives the program under test on an X display and judges it by what the screen, its windows'
 * properties, the clipboard and its folder show. A typical case launches the program, waits for
 * the screen-sized veil, drags out a hole in it, then waits for the single framed window that
 * remains and compares its pixels with the pattern painted beneath. SetUp and TearDown give each
 * case its own Program, while the X server and its screen are shared, so a case may begin only
 * when no window is left on it. What takes time is polled through XServer::WaitFor, and the
 * polling lambdas store what they last saw outside themselves, so that a timeout can report it.
 */
#include "E2eTest.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace e2e {

namespace {

// Where on the screen a pattern colour came from; none if it is not one.
std::optional<Point> PatternSource(uint32_t rgb) {
  // The blue byte carries the high bits of both coordinates: bits 3 to 6 those of x, bits 0 to 2
  // those of y, while red and green hold the low eight. So 0x2C010D has blue 13, which gives x = 1
  // * 256 + 44 = 300 and y = 5 * 256 + 1 = 1281. Bit 7 is unused, hence 0x80 and above is no
  // pattern colour.
  const uint32_t b = rgb & 0xFF;
  if (b >= 0x80) return std::nullopt;
  Point p{int((b >> 3) << 8 | (rgb >> 16)), int((b & 7) << 8 | ((rgb >> 8) & 0xFF))};
  // Decoding yields a point for nearly any colour, so only one that PatternAt maps back to the
  // same colour counts.
  if (PatternAt(p.x, p.y) != rgb) return std::nullopt;
  return p;
}

// Names the pattern pixel a wrong colour belongs to, so that a failure tells a shifted or inverted
// picture from a foreign one. Both notes may appear, as a colour and its negative are looked up
// independently.
std::string DescribeColour(uint32_t rgb) {
  std::string s = Hex(rgb);
  if (auto p = PatternSource(rgb)) s += " (pattern of " + std::to_string(p->x) + "," + std::to_string(p->y) + ")";
  if (auto p = PatternSource(Negative(rgb)))
    s += " (negative of pattern of " + std::to_string(p->x) + "," + std::to_string(p->y) + ")";
  return s;
}

// The plain sum of the three channels, 0 to 765; it serves only to rank two colours in BevelNow.
int Brightness(uint32_t rgb) { return int(rgb >> 16 & 0xFF) + int(rgb >> 8 & 0xFF) + int(rgb & 0xFF); }

// A carriage return is cut at the end but not at the front: getline leaves one there when the file
// has CRLF line ends.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

}  // namespace

// Only the variable's presence counts: set to an empty value or to 0 it still switches the checks
// on.
bool RunNotYet() { return std::getenv("QG_E2E_RUN_NOT_YET") != nullptr; }

// True tells the caller to skip its check: `cond` holds and QG_E2E_RUN_NOT_YET is not set.
// Otherwise nothing is printed and the check must run. GoogleTest keeps one value for a property
// key, so when a test leaves out several checks its report names the last, while the output lists
// them all.
bool CheckNotYet(bool cond, const std::string& what) {
  if (!cond || RunNotYet()) return false;
  std::cout << "[ not yet  ] check left out: " << what << std::endl;
  ::testing::Test::RecordProperty("not_yet", what);
  return true;
}

// Corners may come in any order: (300,250) and (100,100) give 100,100 with size 200x150. The size
// is the plain difference, so the right and bottom edges are exclusive, and equal coordinates give
// a width or height of 0.
Rect Normalised(Point a, Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

// Keeps the entries of a section in file order, duplicates included, so that a test can notice a
// key written twice. Entries ahead of the first header go under the empty section name, and a line
// without an equals sign becomes a key with an empty value.
IniSections ParseIni(const std::string& text) {
  IniSections ini;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      // The lookup alone creates the entry, so a section without keys still shows up in the
      // result.
      ini[section];
      continue;
    }
    auto eq = line.find('=');
    if (eq == std::string::npos) {
      ini[section].emplace_back(line, "");
    } else {
      // Only the first equals sign splits, so a value may contain more of them.
      ini[section].emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
  }
  return ini;
}

void E2eTest::SetUp() {
  ASSERT_TRUE(fs::exists(M().program)) << "the program to test is missing: " << M().program
                                       << "\nbuild it first (target quillglass)";
  if (X().HasWindowManager()) {
    ASSERT_TRUE(X().WindowManagerRunning()) << M().desktop.wm << " has died";
  }
  // Input is let go and the pattern painted before the wait for an empty screen. A window left by
  // an earlier case would spoil WaitSnapshot, which insists on exactly one besides those it is
  // told to ignore.
  X().ReleaseEverything();
  X().PaintPattern();
  ASSERT_TRUE(XServer::WaitFor([&] { return X().TopWindows().empty(); }, std::chrono::seconds(5)))
      << "windows left on the screen before the case:\n"
      << X().DescribeTopWindows();
  program_ = std::make_unique<Program>();
}

void E2eTest::TearDown() {
  X().ReleaseEverything();
  // GoogleTest calls TearDown even when an assertion in SetUp failed, and then there may be no
  // program yet.
  if (!program_) return;
  if (HasFailure()) {
    // This must come before Kill: the diagnostics describe the windows and the state of the
    // program while it is still as the failure left it.
    std::cout << Diagnostics() << "\nthe program's output:\n" << Tail(P().Log(), 30) << std::endl;
  }
  program_->Kill();
  program_.reset();
}

std::string E2eTest::Diagnostics() {
  std::ostringstream os;
  auto [px, py] = X().Pointer();
  os << "mode " << M().name << "; program " << P().Describe() << "; pointer at " << px << "," << py << "; focus ";
  if (auto f = X().FocusWindow())
    os << "0x" << std::hex << *f << std::dec;
  else
    os << "PointerRoot/None";
  os << "; " << X().DescribeUnderPointer() << "\n" << X().DescribeTopWindows();
  return os.str();
}

// Settings have to be on disk before the start. Without a value no file is written, which is not
// the same as passing an empty string.
void E2eTest::Launch(const std::optional<std::string>& settings) {
  if (settings) P().WriteSettings(*settings);
  P().Start();
}

// The veil is recognised by its geometry alone: a top window whose rectangle equals the whole
// screen. NonVeilWindows uses the same test the other way round, so a window falls into exactly
// one of the two groups.
std::optional<TopWindow> E2eTest::FindVeil() {
  const Rect screen{0, 0, X().Width(), X().Height()};
  for (const auto& w : X().TopWindows())
    if (w.rect == screen) return w;
  return std::nullopt;
}

std::optional<TopWindow> E2eTest::WaitVeil() {
  std::optional<TopWindow> veil;
  const bool ok = XServer::WaitFor(
      [&] {
        veil = FindVeil();
        // A program that has ended also stops the wait, so a crash is reported at once instead of
        // after the full start timeout; `veil` is then still empty and the check below fails.
        return veil.has_value() || !P().Running();
      },
      M().StartTimeout());
  if (!ok || !veil) {
    ADD_FAILURE() << "no veil over the whole screen\n" << Diagnostics();
    return std::nullopt;
  }
  // NOTE: Wine confines the pointer to a foreground window that covers the
  // whole screen, with a pointer grab on an InputOnly window of its own over
  // the screen, once it learns that the window has the focus. When a press
  // is held elsewhere at that moment (a window manager's click-to-raise
  // grab), that grab fails and the InputOnly window stays up, taking every
  // later press and move: the veil sees nothing more. So a gesture waits
  // until the program has the focus and has handled it; on a loaded machine
  // Wine learns of it long after the server.
  if (M().Wine()) {
    // The result is not looked at: without the focus after five seconds the gesture still goes
    // ahead, provided the ping below is answered.
    XServer::WaitFor([&] { return X().FocusIsIn(veil->id); }, std::chrono::seconds(5));
    if (!X().CaughtUp(veil->id, M().StartTimeout())) {
      ADD_FAILURE() << "the program did not answer a ping on its veil\n" << Diagnostics();
      return std::nullopt;
    }
  }
  // The veil is up; give the program a moment to take input there.
  Pause();
  return veil;
}

std::vector<TopWindow> E2eTest::NonVeilWindows() {
  const Rect screen{0, 0, X().Width(), X().Height()};
  std::vector<TopWindow> result;
  for (const auto& w : X().TopWindows())
    if (!(w.rect == screen)) result.push_back(w);
  return result;
}

bool E2eTest::WaitNoVeil() {
  return XServer::WaitFor([&] { return !FindVeil(); }, std::chrono::seconds(10));
}

// Waits until the veil is gone and exactly one window besides `others` is left, framing `picture`
// evenly. Pass the ids of pins made earlier in `others`, or they count as extra windows and the
// wait runs out.
std::optional<Snapshot> E2eTest::WaitSnapshot(const Rect& picture, const std::vector<Window>& others) {
  std::optional<Snapshot> found;
  XServer::WaitFor(
      [&] {
        found.reset();
        if (FindVeil()) return false;
        auto windows = NonVeilWindows();
        std::erase_if(windows, [&](const TopWindow& w) {
          return std::find(others.begin(), others.end(), w.id) != others.end();
        });
        if (windows.size() != 1) return false;
        const TopWindow& w = windows[0];
        // The frame width is read from the left edge and must then hold on the other three sides.
        // For a picture at 100,100 of 200x150, a window at 98,98 of 204x154 gives frame 2; at
        // 98,99 it is refused, since the top offset is 1.
        const int frame = picture.x - w.rect.x;
        if (frame < 1 || picture.y - w.rect.y != frame || w.rect.w != picture.w + 2 * frame ||
            w.rect.h != picture.h + 2 * frame)
          return false;
        found = Snapshot{w, frame};
        return true;
      },
      std::chrono::seconds(M().Wine() ? 20 : 10));
  if (!found)
    ADD_FAILURE() << "no single snapshot window framing the picture " << picture
                  << " (window = picture grown by the same frame width >= 1 on every side)\n"
                  << Diagnostics();
  return found;
}

std::optional<Snapshot> E2eTest::LaunchAndPin(const Rect& picture, const std::optional<std::string>& settings) {
  Launch(settings);
  auto veil = WaitVeil();
  if (!veil) return std::nullopt;
  // The drag ends on the exclusive corner, because the size of the hole is the difference of the
  // two points: from x = 100 to 300 makes a picture 200 wide. The result is dropped here; whether
  // a pin came of it is decided by WaitSnapshot.
  DragOnVeil(*veil, kLeft, {picture.x, picture.y}, {picture.Right(), picture.Bottom()});
  return WaitSnapshot(picture);
}

// `paces` scales the mode's own pace, so slower modes wait longer at the same call; the product is
// cut to whole milliseconds.
void E2eTest::Pause(double paces) {
  std::this_thread::sleep_for(std::chrono::milliseconds(int(M().Pace().count() * paces)));
}

void E2eTest::Click(unsigned button, Point at) {
  X().MoveTo(at.x, at.y);
  Pause(0.5);
  X().Button(button, true);
  Pause(0.5);
  X().Button(button, false);
  Pause(0.5);
}

// The pointer goes through seven points in between before the end, so the program sees a movement
// and not one jump: from 100 to 300 it passes 125, 150 and so on up to 275. With `holdUntil` the
// button stays down until that condition holds, for at most five seconds.
void E2eTest::Drag(unsigned button, Point from, Point to, const std::function<bool()>& holdUntil) {
  X().MoveTo(from.x, from.y);
  Pause(0.5);
  X().Button(button, true);
  Pause();
  const int steps = 8;
  for (int i = 1; i < steps; ++i) {
    X().MoveTo(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  X().MoveTo(to.x, to.y);
  // A condition that came true releases the button without a further pause; without one, or when
  // it ran out of time, the usual pause gives the program time to take in the last move.
  if (!holdUntil || !XServer::WaitFor(holdUntil, std::chrono::seconds(5))) Pause();
  X().Button(button, false);
  Pause(0.5);
}

::testing::AssertionResult E2eTest::DragOnVeil(const TopWindow& veil, unsigned button, Point from, Point to) {
  ::testing::AssertionResult hole = ::testing::AssertionFailure() << "the drag never reached its end";
  // The hole is examined while the button is still down, since letting go ends the selection and
  // the veil with it. Each look overwrites `hole`, so the caller gets the last verdict with its
  // reason.
  Drag(button, from, to, [&] {
    hole = HoleIs(veil, Normalised(from, to));
    return bool(hole);
  });
  return hole;
}

// A key goes to whichever window has the focus, so `target` is only waited for, not addressed.
// Another client's hold on the keyboard ends the wait too, as the focus says little then. The key
// is sent even if the wait runs out.
void E2eTest::Key(unsigned long keysym, const TopWindow& target) {
  XServer::WaitFor([&] { return X().FocusIsIn(target.id) || X().KeyboardHeldByAnother(); }, std::chrono::seconds(3));
  // The program learns of a new focus a moment after the server.
  Pause(0.5);
  X().TapKey(keysym);
  Pause(0.5);
}

::testing::AssertionResult E2eTest::HoleIs(const TopWindow& veil, const Rect& hole, int exceptRight) {
  // Compared over the veil less its `exceptRight` rightmost columns.
  const Rect area{0, 0, veil.rect.w - exceptRight, veil.rect.h};
  auto rects = X().ShapeRects(veil.id);
  long long covered = 0;
  std::ostringstream bad;
  for (const auto& shape : rects) {
    // What the server shows is the shape within the window: a shape that
    // runs past the window's edge (Wine's, by a few rows, on a desktop of
    // several monitors) shows nothing there.
    const int left = std::max(shape.x, 0), top = std::max(shape.y, 0);
    const int right = std::min(shape.Right(), area.Right()), bottom = std::min(shape.Bottom(), area.Bottom());
    // A rectangle wholly outside comes out with a negative width or height. Two negatives would
    // multiply to a positive area, so both are floored at 0.
    const Rect r{left, top, std::max(0, right - left), std::max(0, bottom - top)};
    covered += (long long)r.w * r.h;
    const bool meetsHole = hole.w > 0 && hole.h > 0 && r.w > 0 && r.h > 0 && r.x < hole.Right() &&
                           hole.x < r.Right() && r.y < hole.Bottom() && hole.y < r.Bottom();
    if (meetsHole) bad << " " << shape;
  }
  // Two conditions are needed together: no rectangle may touch the hole, and the area must add up.
  // The first alone would accept a veil with a second gap, the second alone a hole of the right
  // size in the wrong place. For 800x600 with a hole of 200x150, 480000 - 30000 = 450000 pixels
  // must be covered. The hole has to lie inside `area`, as its full size is subtracted.
  const long long expected = (long long)area.w * area.h - (long long)hole.w * hole.h;
  // The server keeps a shape as non-overlapping bands, so the area adds up.
  if (bad.str().empty() && covered == expected) return ::testing::AssertionSuccess();
  std::ostringstream os;
  os << "the veil's shape";
  if (exceptRight) os << " (left of its " << exceptRight << " rightmost columns)";
  os << " is not the veil less " << hole << ": " << rects.size() << " rectangle(s) covering " << covered
     << " pixels instead of " << expected;
  if (!bad.str().empty()) os << "; covering the hole:" << bad.str();
  // Here the rectangles are listed as the server gave them, before clipping, so one may run past
  // the veil's edge.
  if (rects.size() <= 8) {
    os << "; rectangles:";
    for (const auto& r : rects) os << " " << r;
  }
  return ::testing::AssertionFailure() << os.str();
}

::testing::AssertionResult E2eTest::PictureShows(const Rect& onScreen, const Rect& source, bool negative,
                                                 std::chrono::milliseconds timeout) {
  return PixelsShow([&] { return X().Grab(onScreen); }, source, negative, timeout)
         << " (on the screen at " << onScreen << ")";
}

::testing::AssertionResult E2eTest::PinShows(const Snapshot& pin, const Rect& source) {
  return PixelsShow(
             [&] {
               Image img = X().GrabWindow(pin.win.id, pin.Inner());
               // The pixels were fetched in the window's own coordinates; with the picture's place
               // on the screen put in, PixelsShow reports differences in screen coordinates.
               img.rect = pin.Picture();
               return img;
             },
             source, false, std::chrono::seconds(5))
         << " (the pin's own pixels)";
}

namespace {
// A binary PPM (P6, 8 bits a channel) as an Image at `at`; nullopt if it is
// not one.
std::optional<Image> FromPpm(const std::string& ppm, Point at) {
  std::istringstream in(ppm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  if (!(in >> magic >> w >> h >> max) || magic != "P6" || max != 255 || w <= 0 || h <= 0) return std::nullopt;
  in.get();  // the one whitespace before the pixels
  const size_t start = size_t(in.tellg());
  // Data cut short is refused before any pixel is read; bytes beyond the last pixel are ignored.
  if (ppm.size() < start + size_t(w) * size_t(h) * 3) return std::nullopt;
  Image img{{at.x, at.y, w, h}, {}};
  img.px.reserve(size_t(w) * size_t(h));
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + start + 3 * i);
    img.px.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
  }
  return img;
}
}  // namespace

::testing::AssertionResult E2eTest::ClipboardShows(const Rect& source, bool negative,
                                                   std::chrono::milliseconds timeout) {
  const std::string dir = P().Folder() + "/../clipboard";
  std::filesystem::create_directories(dir);
  SpawnOptions o;
  o.env = CurrentEnv();
  o.env["DISPLAY"] = X().Name();
  // The formats on offer, then the picture in the first one ImageMagick
  // reads of those a picture comes in (Wine's X11 side offers several).
  o.argv = {"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"};
  o.logFile = dir + "/targets";
  // The program takes the key a moment after the server has sent it.
  if (!XServer::WaitFor([&] { return RunToEnd(o, std::chrono::seconds(10)) == std::optional<int>(0); }, timeout))
    return ::testing::AssertionFailure() << "no program holds the clipboard: " << ReadTextFile(o.logFile);
  const std::string targets = ReadTextFile(o.logFile);
  std::string type;
  for (const char* t : {"image/png", "image/bmp"})
    if (targets.find(t) != std::string::npos) {
      // The list is tried in order, so PNG is taken when both are on offer.
      type = t;
      break;
    }
  if (type.empty()) return ::testing::AssertionFailure() << "the clipboard offers no picture; it offers\n" << targets;
  o.argv = {"/bin/sh", "-c",
            "xclip -selection clipboard -t " + type + " -o | convert " + type.substr(6) + ":- ppm:- > " + dir +
                "/picture.ppm"};
  o.logFile = dir + "/convert.log";
  // The shell hands back the status of the last command of the pipe, convert, so a failed xclip
  // shows up only through the input convert then lacks.
  if (RunToEnd(o, timeout) != std::optional<int>(0))
    return ::testing::AssertionFailure() << "reading the clipboard's " << type << " failed: " << ReadTextFile(o.logFile);
  const std::optional<Image> image = FromPpm(ReadTextFile(dir + "/picture.ppm"), {source.x, source.y});
  if (!image) return ::testing::AssertionFailure() << "the clipboard's " << type << " is not a picture ImageMagick reads";
  // The size is settled here because PixelsShow walks the image it is given and does not compare
  // sizes.
  if (image->rect.w != source.w || image->rect.h != source.h)
    return ::testing::AssertionFailure() << "the clipboard's picture is " << image->rect.w << "x" << image->rect.h
                                         << ", the pin's " << source.w << "x" << source.h;
  // The picture has already been read and cannot change, so a single look with no waiting is
  // enough.
  return PixelsShow([&] { return *image; }, source, negative, std::chrono::milliseconds(0));
}

::testing::AssertionResult E2eTest::PixelsShow(const std::function<Image()>& look, const Rect& source,
                                               bool negative, std::chrono::milliseconds timeout) {
  // An empty picture has no pixel to compare, so it passes without a look at the screen.
  if (source.w == 0 || source.h == 0) return ::testing::AssertionSuccess();
  std::optional<Image> image;
  auto expected = [&](int i, int j) {
    // The offsets count from the corner of `source`, while the image is read from its own corner;
    // so a picture may be checked after it has moved away from the place it was taken from.
    uint32_t c = PatternAt(source.x + i, source.y + j);
    return negative ? Negative(c) : c;
  };
  auto matches = [&] {
    image = look();
    const Rect& r = image->rect;
    for (int j = 0; j < r.h; ++j)
      for (int i = 0; i < r.w; ++i)
        if (image->At(r.x + i, r.y + j) != expected(i, j)) return false;
    return true;
  };
  if (XServer::WaitFor(matches, timeout)) return ::testing::AssertionSuccess();
  // The report is made from the last image looked at, not from a fresh one. This relies on WaitFor
  // calling `matches` at least once, even with a timeout of 0.
  const Rect& r = image->rect;
  std::ostringstream os;
  int wrong = 0;
  for (int j = 0; j < r.h; ++j)
    for (int i = 0; i < r.w; ++i) {
      const uint32_t got = image->At(r.x + i, r.y + j);
      if (got == expected(i, j)) continue;
      // All differing pixels are counted, but only the first six are described, to keep the
      // message readable.
      if (++wrong <= 6)
        os << "\n  at " << r.x + i << "," << r.y + j << ": " << DescribeColour(got) << ", expected "
           << DescribeColour(expected(i, j));
    }
  return ::testing::AssertionFailure() << "the picture does not show the " << (negative ? "negative of the " : "")
                                       << "pattern of " << source << ": " << wrong << " of " << r.w * r.h
                                       << " pixels differ" << os.str();
}

::testing::AssertionResult E2eTest::RaisedBevelAround(const TopWindow& w, int frame) {
  // A window is painted a moment after it maps (under Wine, a while).
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  // The assignment inside the condition keeps the latest verdict, so a timeout returns the reason
  // of the last attempt.
  XServer::WaitFor([&] { return bool(result = BevelNow(w, frame)); }, std::chrono::seconds(5));
  return result;
}

::testing::AssertionResult E2eTest::BevelNow(const TopWindow& w, int frame) {
  // The window's outermost ring: light on the top and left edges, dark on the
  // bottom and right ones. Where they meet (the top-right and bottom-left
  // corners, `frame` pixels each way) either may win.
  const Rect r = w.rect;
  // Beyond ruling out a meaningless ring, this makes sure that both lists below get at least one
  // pixel, which front() needs.
  if (r.w <= 2 * frame || r.h <= 2 * frame) return ::testing::AssertionFailure() << "window too small for a bevel: " << r;
  Image img = X().Grab(r);
  std::vector<uint32_t> light, dark;
  // With x = 99, width 202 and frame 1, the light top row runs from 99 to 299 and the dark bottom
  // row from 100 to 300. The top-right pixel at 300 and the bottom-left one at 99 are thus in
  // neither list.
  for (int x = r.x; x < r.Right() - frame; ++x) light.push_back(img.At(x, r.y));
  for (int y = r.y; y < r.Bottom() - frame; ++y) light.push_back(img.At(r.x, y));
  for (int x = r.x + frame; x < r.Right(); ++x) dark.push_back(img.At(x, r.Bottom() - 1));
  for (int y = r.y + frame; y < r.Bottom(); ++y) dark.push_back(img.At(r.Right() - 1, y));
  auto uniform = [](const std::vector<uint32_t>& v) {
    return std::all_of(v.begin(), v.end(), [&](uint32_t c) { return c == v.front(); });
  };
  std::ostringstream os;
  if (!uniform(light)) os << " the top and left edges are not one colour;";
  if (!uniform(dark)) os << " the bottom and right edges are not one colour;";
  if (os.str().empty() && Brightness(light.front()) <= Brightness(dark.front()))
    os << " the top-left edge " << Hex(light.front()) << " is not lighter than the bottom-right "
       << Hex(dark.front()) << ";";
  if (os.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no raised bevel on the ring of " << r << ":" << os.str()
                                       << " top-left pixel " << DescribeColour(img.At(r.x, r.y)) << ", next one "
                                       << DescribeColour(img.At(r.x + 1, r.y)) << ", bottom-right "
                                       << DescribeColour(img.At(r.Right() - 1, r.Bottom() - 1));
}

namespace {

// Where a look at a failed screen is wanted by eye: QG_E2E_SHOTS=folder
// (a binary PPM named after the test).
void KeepOnFailure(const Image& img, const std::string& what) {
  const char* dir = std::getenv("QG_E2E_SHOTS");
  if (!dir) return;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info ? info->test_suite_name() : "") + "." + (info ? info->name() : "") + "-" + what;
  // Names of parameterised tests contain slashes, which would be taken for folders in the path.
  std::replace(name.begin(), name.end(), '/', '_');
  std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << img.rect.w << " " << img.rect.h << "\n255\n";
  for (uint32_t c : img.px) out << char(c >> 16 & 0xFF) << char(c >> 8 & 0xFF) << char(c & 0xFF);
}

}  // namespace

::testing::AssertionResult E2eTest::VeilBlends(const Rect& area, int opacity,
                                               const std::function<uint32_t(int x, int y)>& desktop,
                                               std::chrono::milliseconds timeout) {
  // The opacity must be above 0, since the formula below divides by this share.
  const double a = opacity / 255.0;
  std::string why;
  Image img;
  const bool blended = XServer::WaitFor(
      [&] {
        img = X().Grab(area);
        for (int shift : {16, 8, 0}) {
          // colour = (screen - (1 - a) * desktop) / a, the same everywhere
          double lo = 1e9, hi = -1e9;
          for (int y = area.y; y < area.Bottom(); ++y)
            for (int x = area.x; x < area.Right(); ++x) {
              // At opacity 51, a is 0.2: a black veil turns desktop values 100 and 200 into 80 and
              // 160, and both solve to 0. An opaque sheet of 80 gives 0 and -400 instead. The
              // desktop has to vary within `area` for this to tell the two apart.
              const double c = (Channel(img.At(x, y), shift) - (1 - a) * Channel(desktop(x, y), shift)) / a;
              lo = std::min(lo, c);
              hi = std::max(hi, c);
            }
          // An error in a screen value grows by 1 / a when solved for the colour, five times at
          // opacity 51, so the tolerance grows alike. The spread may be twice that, as pixels can
          // err in both directions, and the colour itself must fit 0 to 255.
          if (hi - lo > 2 * kBlendTolerance / a || lo < -kBlendTolerance / a || hi > 255 + kBlendTolerance / a) {
            std::ostringstream os;
            os << "channel at bit " << shift << ": the colour behind the veil comes out between " << lo << " and "
               << hi << " (an opaque sheet spreads widely; a blend gives one value)";
            why = os.str();
            return false;
          }
        }
        return true;
      },
      timeout);
  if (blended) return ::testing::AssertionSuccess();
  KeepOnFailure(img, "veil");
  return ::testing::AssertionFailure() << "at opacity " << opacity << " over " << area << ": " << why;
}

::testing::AssertionResult E2eTest::OpacityBecomes(Window w, int expected, std::chrono::milliseconds timeout) {
  std::optional<int> o;
  if (XServer::WaitFor(
          [&] {
            // Kept as an optional so that the message can tell a missing property from one that
            // holds a value.
            o = X().OpacityProperty(w);
            return XServer::OpacityOrOpaque(o) == expected;
          },
          timeout))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "_NET_WM_WINDOW_OPACITY is "
                                       << (o ? std::to_string(*o) + " of 255" : std::string("absent (opaque)"))
                                       << ", expected " << expected;
}

::testing::AssertionResult E2eTest::OpacityLeaves(Window w, int from, int* now, std::chrono::milliseconds timeout) {
  // `now` must point to a valid int: it is written at every look and, after a timeout, still
  // equals `from`.
  if (XServer::WaitFor(
          [&] {
            *now = XServer::OpacityOrOpaque(X().OpacityProperty(w));
            return *now != from;
          },
          timeout))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the opacity stayed at " << from;
}

::testing::AssertionResult E2eTest::ExitsWithZero(std::chrono::milliseconds timeout) {
  auto code = P().WaitExit(timeout);
  if (!code) return ::testing::AssertionFailure() << "the program is still running after " << timeout.count() << " ms";
  if (*code != 0) return ::testing::AssertionFailure() << "the program ended with " << P().Describe();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult E2eTest::StaysOnTop(const TopWindow& w) {
  std::vector<std::string> state;
  // The hint may arrive some time after the window appears, so it is polled; one sighting is
  // enough, and `state` keeps the last list for the message.
  if (XServer::WaitFor(
          [&] {
            state = X().AtomList(w.id, "_NET_WM_STATE");
            return std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE") != state.end();
          },
          std::chrono::seconds(3)))
    return ::testing::AssertionSuccess();
  std::ostringstream os;
  for (const auto& s : state) os << " " << s;
  return ::testing::AssertionFailure() << "_NET_WM_STATE lacks _NET_WM_STATE_ABOVE; it holds:"
                                       << (state.empty() ? std::string(" nothing") : os.str());
}

std::vector<std::string> E2eTest::OtherFilesInFolder() {
  std::vector<std::string> names;
  const std::string exe = fs::path(M().program).filename().string();
  if (!fs::exists(P().Folder())) return names;  // a per-user folder nobody made
  for (const auto& e : fs::directory_iterator(P().Folder()))
    if (e.path().filename() != exe) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order; sorting lets a test compare the result with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace e2e
