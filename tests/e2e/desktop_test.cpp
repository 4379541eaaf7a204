// The desktops people have: several monitors (with a primary one that is not
// the leftmost), mixed scale factors, compositing managers and window
// managers of every kind; a second copy started over the first; and where
// the pinned window is first seen.
#include "E2eTest.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <thread>


namespace e2e {
namespace {

// Window managers that fit a window marked full-screen to one monitor: Wine
// marks its full-screen popups so.
bool FitsFullScreenToOneMonitor(const std::string& wm) { return wm == "openbox" || wm == "fluxbox"; }

// Where on the desktop a pin is made: inside one monitor, or across the edge
// between two. Odd sizes mostly, so that a manager rounding a size shows.
struct Spot {
  const char* name;
  int monitor;  // the monitor holding the left end
  bool acrossEdge;
  bool evenSize = false;
};

void PrintTo(const Spot& s, std::ostream* os) { *os << s.name; }

// The pin's WM_NORMAL_HINTS are the program's own: nothing for a window
// manager to round the size to (a negative base is nonsense to some), a
// place that is the user's own choice, and the pin's size fixed.
::testing::AssertionResult PinHintsAreOurs(const TopWindow& pin) {
  const auto hints = XServer::Get().NormalHints(pin.id);
  if (!hints) return ::testing::AssertionFailure() << "no WM_NORMAL_HINTS";
  const std::pair<int, int> size{pin.rect.w, pin.rect.h};
  std::ostringstream bad;
  if (hints->increment) bad << " a size increment;";
  if (hints->base && (hints->base->first < 0 || hints->base->second < 0)) bad << " a negative base size;";
  if (!(hints->userPosition && hints->userSize && hints->programPosition && hints->programSize))
    bad << " not the user's and the program's place and size;";
  if (!(hints->min == size && hints->max == size))
    bad << " not fixed at " << size.first << "x" << size.second << ";";
  if (bad.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "WM_NORMAL_HINTS with" << bad.str() << " " << *hints;
}

class MonitorTest : public E2eTest, public ::testing::WithParamInterface<Spot> {
 protected:
  void SkipWhereNotMeant() {
    const Spot& s = GetParam();
    const int count = int(X().Monitors().size());
    if (s.monitor + (s.acrossEdge ? 1 : 0) >= count) GTEST_SKIP() << "this desktop has " << count << " monitor(s)";
    if (M().Wine() && count > 1 && FitsFullScreenToOneMonitor(M().desktop.wm))
      GTEST_SKIP() << "Wine-only limit: Wine marks the veil full-screen, and " << M().desktop.wm
                   << " fits it to one monitor";
  }

  bool MixedScale() {
    for (size_t i = 1; i < X().Monitors().size(); ++i)
      if (M().ScaleOfMonitor(int(i)) != M().ScaleOfMonitor(0)) return true;
    return false;
  }

  // The frame is the border metric of the monitor the pin lies on: one
  // pixel at scale 1, two at 1.5 and 2.
  int ExpectedFrame(int monitor) {
    const double scale = M().ScaleOfMonitor(monitor);
    return scale == 1.0 ? 1 : 2;
  }

  // The mapped child windows of w, in w's coordinates.
  std::vector<Rect> MappedChildren(Window w) {
    std::vector<Rect> rects;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(X().Dpy(), w, &root, &parent, &children, &count)) return rects;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(X().Dpy(), children[i], &a) && a.map_state == IsViewable)
        rects.push_back({a.x, a.y, a.width, a.height});
    }
    if (children) XFree(children);
    return rects;
  }

  Rect PictureAt(const Spot& s) {
    const Rect m = X().Monitors()[size_t(s.monitor)];
    const int w = s.evenSize ? 204 : 205, h = s.evenSize ? 150 : 151;
    if (s.acrossEdge) return {m.Right() - 103, m.y + 211, w, h};
    return {m.x + 137, m.y + 101, w, h};
  }
};

TEST_P(MonitorTest, VeilCoversAllAndThePinIsExact) {
  SkipWhereNotMeant();
  if (IsSkipped()) return;
  const Spot& s = GetParam();
  Launch();
  auto veil = WaitVeil();  // over the whole root: the union of the monitors
  ASSERT_TRUE(veil);
  const Rect picture = PictureAt(s);
  EXPECT_TRUE(DragOnVeil(*veil, kLeft, {picture.x, picture.y}, {picture.Right(), picture.Bottom()}))
      << "while the button was still down";
  auto snap = WaitSnapshot(picture);
  ASSERT_TRUE(snap);
  // (Wine's border metric at 192 dpi is still one pixel.)
  if ((!s.acrossEdge || !MixedScale()) && (!M().Wine() || M().Scale() == 1.0)) {
    EXPECT_EQ(snap->frame, ExpectedFrame(s.monitor)) << "the border metric of the pin's monitor";
  }
  EXPECT_TRUE(PinShows(*snap, picture));
  if (!X().Composited()) {
    EXPECT_TRUE(RaisedBevelAround(snap->win, snap->frame));
  }
  if (!M().Wine()) {
    EXPECT_TRUE(PinHintsAreOurs(snap->win));
  }
  Click(kRight, {picture.x + 10, picture.y + 10});
  EXPECT_TRUE(ExitsWithZero());
}

// Space grows the pin by its slider on every monitor: the slider is laid out
// in physical pixels whatever scale Qt gives the pin's monitor, and the
// picture stays over its source.
TEST_P(MonitorTest, SpaceShowsTheSliderAlongThePinsBottom) {
  SkipWhereNotMeant();
  if (IsSkipped()) return;
  if (M().Wine() && M().desktop.wm == "icewm")
    GTEST_SKIP() << "Wine-only limit: under icewm Wine's pin takes no keyboard focus, so Space reaches nothing";
  const Spot& s = GetParam();
  const Rect picture = PictureAt(s);
  auto snap = LaunchAndPin(picture);
  ASSERT_TRUE(snap);
  const Rect pinned = snap->win.rect;
  Key(XK_space, snap->win);
  std::optional<Rect> grown, slider;
  const bool shown = XServer::WaitFor(
      [&] {
        grown.reset();
        slider.reset();
        for (const auto& w : X().TopWindows())
          if (w.id == snap->win.id && w.rect.h != pinned.h) grown = w.rect;
        if (!grown) return false;
        if (M().Wine()) return true;  // Wine draws child controls inside the window: no X window to find
        // The slider: the child window along the bottom, below the picture.
        for (const Rect& c : MappedChildren(snap->win.id))
          if (c.y >= pinned.h - snap->frame) slider = c;
        return slider.has_value();
      },
      std::chrono::seconds(5));
  ASSERT_TRUE(shown) << Diagnostics();
  EXPECT_EQ((Rect{pinned.x, pinned.y, pinned.w, grown->h}), *grown) << "grown from " << pinned;
  // Laid out when the program started its window, for the monitor it lay on.
  const double h = 45 * M().ScaleOfMonitor(0);
  EXPECT_THAT((std::vector<int>{int(std::floor(h)), int(std::ceil(h))}), ::testing::Contains(grown->h - pinned.h));
  if (slider) {
    EXPECT_EQ(*slider, (Rect{0, pinned.h, pinned.w, grown->h - pinned.h})) << "the slider in the pin";
  }
  EXPECT_TRUE(PictureShows(picture, picture, false)) << "with the slider shown";
  Key(XK_Escape, snap->win);
  EXPECT_TRUE(ExitsWithZero());
}

INSTANTIATE_TEST_SUITE_P(Desktop, MonitorTest,
                         ::testing::Values(Spot{"OnTheFirstMonitor", 0, false}, Spot{"OnTheSecondMonitor", 1, false},
                                           Spot{"OnTheThirdMonitor", 2, false},
                                           Spot{"AcrossTheFirstEdge", 0, true},
                                           Spot{"AcrossTheSecondEdge", 1, true},
                                           Spot{"EvenSizedAcrossTheFirstEdge", 0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the monitors differ in scale, a pin on the most scaled one, of an
// odd size and of an even one: the window is the picture's size exactly,
// with the program's hints, and still so a moment after it maps (Qt writes
// hints of its own as a window moves onto a monitor of another scale, and a
// manager that reads them rounds the size to their increment).
struct PinSize {
  const char* name;
  int w, h;
};

void PrintTo(const PinSize& s, std::ostream* os) { *os << s.name; }

class MixedScaleTest : public E2eTest, public ::testing::WithParamInterface<PinSize> {};

TEST_P(MixedScaleTest, APinOnTheMostScaledMonitorStaysExact) {
  const auto& monitors = X().Monitors();
  int most = 0, least = 0;
  for (int i = 1; i < int(monitors.size()); ++i) {
    if (M().ScaleOfMonitor(i) > M().ScaleOfMonitor(most)) most = i;
    if (M().ScaleOfMonitor(i) < M().ScaleOfMonitor(least)) least = i;
  }
  E2E_SKIP_UNLESS(M().ScaleOfMonitor(most) != M().ScaleOfMonitor(least), "the monitors all have one scale");
  const Rect m = monitors[size_t(most)];
  const Rect picture{m.x + 137, m.y + 101, GetParam().w, GetParam().h};
  auto snap = LaunchAndPin(picture);
  ASSERT_TRUE(snap);
  EXPECT_TRUE(PinHintsAreOurs(snap->win)) << "as the pin shows";
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::optional<TopWindow> later;
  for (const auto& w : X().TopWindows())
    if (w.id == snap->win.id) later = w;
  ASSERT_TRUE(later) << "the pin is gone\n" << Diagnostics();
  EXPECT_EQ(later->rect, snap->win.rect) << "the pin, a moment after it showed";
  EXPECT_TRUE(PinHintsAreOurs(*later)) << "a moment after the pin showed";
  Click(kRight, {picture.x + 10, picture.y + 10});
  EXPECT_TRUE(ExitsWithZero());
}

INSTANTIATE_TEST_SUITE_P(MixedScale, MixedScaleTest,
                         ::testing::Values(PinSize{"OddSized", 205, 151}, PinSize{"EvenSized", 204, 150}),
                         [](const auto& info) { return std::string(info.param.name); });

// A tiling window manager floats the pin where its picture came from, at its
// size, over the user's tiles, which stay as they were; the pin keeps its
// own taskbar button.
class TilingTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (!HasFatalFailure() && M().desktop.wm != "i3") GTEST_SKIP() << "not a tiling window manager";
  }
};

TEST_F(TilingTest, ThePinFloatsOverTheTilesAndLeavesThemAlone) {
  // A window of the user's, which the manager makes the monitor's one tile.
  struct Tile {
    Window id;
    ~Tile() { XServer::Get().DestroyWindow(id); }
  } terminal{X().CreatePlainWindow({40, 40, 300, 200}, "terminal")};
  std::optional<Rect> tiled;
  auto tileNow = [&]() -> std::optional<Rect> {
    for (const auto& w : X().TopWindows())
      if (w.id == terminal.id) return w.rect;
    return std::nullopt;
  };
  ASSERT_TRUE(XServer::WaitFor(
      [&] {
        auto now = tileNow();
        const bool settled = now && tiled && *now == *tiled && now->w > 300;
        tiled = now;
        return settled;
      },
      std::chrono::seconds(5)))
      << "the plain window was not made a tile\n"
      << X().DescribeTopWindows();

  const Rect picture{400, 300, 205, 151};
  Launch();
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  EXPECT_TRUE(DragOnVeil(*veil, kLeft, {picture.x, picture.y}, {picture.Right(), picture.Bottom()}));
  auto snap = WaitSnapshot(picture, {terminal.id});
  ASSERT_TRUE(snap) << "not where its picture came from, at its size";
  // The picture is the tile it was taken from (the plain window's grey).
  const Image pinned = X().GrabWindow(snap->win.id, snap->Inner());
  EXPECT_EQ(std::count(pinned.px.begin(), pinned.px.end(), 0x808080u), std::ptrdiff_t(pinned.px.size()))
      << "pixels of the pin that are not the tile's grey";
  const auto hints = X().NormalHints(snap->win.id);
  ASSERT_TRUE(hints) << "WM_NORMAL_HINTS";
  const std::pair<int, int> size{snap->win.rect.w, snap->win.rect.h};
  EXPECT_TRUE(hints->min == size && hints->max == size) << "a fixed size: " << *hints;
  EXPECT_THAT(X().AtomList(snap->win.id, "_NET_WM_STATE"),
              ::testing::Not(::testing::Contains(std::string("_NET_WM_STATE_SKIP_TASKBAR"))));
  Pause(2);  // a manager that would tile it has done so by now
  EXPECT_EQ(tileNow(), tiled) << "the user's tile";
  std::optional<Rect> pinNow;
  for (const auto& w : X().TopWindows())
    if (w.id == snap->win.id) pinNow = w.rect;
  EXPECT_EQ(pinNow, std::optional<Rect>(snap->win.rect)) << "the pin, a moment later";
  Click(kRight, {picture.x + 10, picture.y + 10});
  EXPECT_TRUE(ExitsWithZero());
}

// Captures in one run, one after the other: `capture` makes each round's
// on the veil and says what it picked, `check` looks at the pin; a middle
// release on the pin starts the next round, a right click ends the last.
class RoundsTest : public E2eTest {
 protected:
  void InRounds(int rounds, const std::function<Rect(int round)>& capture,
                const std::function<void(const Snapshot&)>& check) {
    Launch();
    ASSERT_TRUE(WaitVeil());
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const Rect picture = capture(round);
      auto snap = WaitSnapshot(picture);
      ASSERT_TRUE(snap);
      check(*snap);
      const Point inside{picture.x + 10, picture.y + 10};
      if (round + 1 == rounds) {
        Click(kRight, inside);
        break;
      }
      Click(kMiddle, inside);
      ASSERT_TRUE(WaitVeil());
    }
    EXPECT_TRUE(ExitsWithZero());
  }
};

// Under a compositor the screen is a picture of the windows; the pin's own
// pixels are what it drew.
class CompositorTest : public RoundsTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (!HasFatalFailure() && !X().Composited()) GTEST_SKIP() << "no compositing manager on this desktop";
  }
};

// The release comes at once after a long last move: the compositor has not
// yet shown the screen without the veil when the program hides it. Each
// round pins and starts the next capture with a middle release on the pin.
TEST_F(CompositorTest, QuickReleasesPinUntintedPictures) {
  if (M().Wine())
    GTEST_SKIP() << "Wine-only limit: DWM calls are stubs, so nothing tells the program when an X compositor "
                    "has drawn the screen without the veil";
  InRounds(
      6,
      [&](int round) {
        const Point from{60 + 40 * round, 80 + 30 * round};
        const Point to{from.x + 420 - 20 * round, from.y + 300};
        X().MoveTo(from.x, from.y);
        Pause(0.5);
        X().Button(kLeft, true);
        Pause(0.5);
        X().MoveTo(from.x + 20, from.y + 20);
        Pause(0.5);
        X().MoveTo(to.x, to.y);    // the large last move ...
        X().Button(kLeft, false);  // ... and the release right after it
        return Normalised(from, to);
      },
      [&](const Snapshot& pin) { EXPECT_TRUE(PinShows(pin, pin.Picture())); });
}

// A drag from the screen's very corner (a common way to take all of a
// monitor) is the veil's: nothing of the program's may lie over it there.
TEST_F(CompositorTest, ADragFromTheScreensCornerPins) {
  const std::string& wm = M().desktop.wm;
  if (wm == "marco" || wm == "mutter" || wm == "muffin" || wm == "kwin")
    GTEST_SKIP() << wm << "'s policy: it keeps a window's frame on the screen, so a pin from the corner "
                          "lies one pixel off its source";
  const Rect picture{0, 0, 160, 120};
  auto snap = LaunchAndPin(picture);
  ASSERT_TRUE(snap);
  // (Under Wine the picture may be tinted: see the blend case below.)
  if (!M().Wine()) {
    EXPECT_TRUE(PinShows(*snap, picture));
  }
  Click(kRight, {picture.x + 10, picture.y + 10});
  EXPECT_TRUE(ExitsWithZero());
}

// Every pixel of the veil is the desktop blended with its colour, the
// screen's corner too: what the program puts there under a compositor to
// learn when the veil has left the compositor's picture must look like the
// veil. Looked at once the veil away from the corner has settled, and again
// a moment later, when anything mapped with the veil is on the screen.
TEST_F(CompositorTest, EveryPixelOfTheVeilIsTheBlend) {
  const int opacity = 160;
  Launch("[Options]\nOpacityGrab=" + std::to_string(opacity) + "\n");
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  ASSERT_TRUE(VeilBlends({40, 40, 300, 200}, opacity, PatternAt));
  const Rect screen{0, 0, X().Width(), X().Height()};
  for (int look = 0; look < 2; ++look) {
    SCOPED_TRACE("look " + std::to_string(look));
    Pause(0.5);
    EXPECT_TRUE(VeilBlends(screen, opacity, PatternAt, std::chrono::milliseconds(0)));
  }
  Key(XK_Escape, *veil);
  EXPECT_TRUE(ExitsWithZero());
}

// A busy compositing manager hears of the veil late: after its opacity was
// set, and after it mapped. The veil is the blend all the same (marco takes
// a window it learns of for opaque until told its opacity again).
TEST_F(CompositorTest, TheVeilIsTheBlendThoughTheManagerHearsOfItLate) {
  const int opacity = 160;
  X().FreezeCompositor(true);
  struct Thaw {
    ~Thaw() { XServer::Get().FreezeCompositor(false); }
  } thaw;
  Launch("[Options]\nOpacityGrab=" + std::to_string(opacity) + "\n");
  auto veil = WaitVeil();
  X().FreezeCompositor(false);
  ASSERT_TRUE(veil);
  EXPECT_TRUE(VeilBlends({40, 40, 300, 200}, opacity, PatternAt));
  Key(XK_Escape, *veil);
  EXPECT_TRUE(ExitsWithZero());
}

// The screen over the pin is the pin at OpacityImage over what lies below:
// on a black desktop, each channel of the pin's own picture times the
// opacity. (Whether that picture is the source untinted is the quick-release
// case's question; under Wine nothing tells the program when an X compositor
// has drawn the screen without the veil, so there it can be tinted.)
TEST_F(CompositorTest, ScreenOverThePinIsABlendAtOpacityImage) {
  const int opacity = 160;
  const Rect picture{150, 120, 201, 101};
  auto snap = LaunchAndPin(picture, "[Options]\nOpacityImage=" + std::to_string(opacity) + "\n");
  ASSERT_TRUE(snap);
  X().PaintSolid(0x000000);
  Image own;
  const auto ownAt = [&](int x, int y) {
    return own.At(x - picture.x + own.rect.x, y - picture.y + own.rect.y);
  };
  std::string worst;
  const bool blended = XServer::WaitFor(
      [&] {
        own = X().GrabWindow(snap->win.id, snap->Inner());
        // A picture, not a window still unpainted: the pattern's corners differ.
        if (ownAt(picture.x, picture.y) == ownAt(picture.Right() - 1, picture.Bottom() - 1)) {
          worst = "the pin shows no picture";
          return false;
        }
        Image img = X().Grab(picture);
        for (int y = picture.y; y < picture.Bottom(); ++y)
          for (int x = picture.x; x < picture.Right(); ++x)
            for (int shift : {16, 8, 0}) {
              const int expected = int(std::lround(Channel(ownAt(x, y), shift) * opacity / 255.0));
              const int got = Channel(img.At(x, y), shift);
              if (std::abs(got - expected) > kBlendTolerance) {
                worst = "at " + std::to_string(x) + "," + std::to_string(y) + " " + Hex(img.At(x, y)) +
                        ", expected about the pin's " + Hex(ownAt(x, y)) + " times " +
                        std::to_string(opacity) + "/255";
                return false;
              }
            }
        return true;
      },
      std::chrono::seconds(5));
  EXPECT_TRUE(blended) << worst;
  Click(kRight, {picture.x + 10, picture.y + 10});
  EXPECT_TRUE(ExitsWithZero());
}

// The veil shows the desktop through it, blended with one colour at
// OpacityGrab: with or without a compositor.
TEST_F(E2eTest, VeilIsTheDesktopBlendedWithOneColour) {
  if (M().Wine() && !X().Composited()) GTEST_SKIP() << "Wine-only limit: no blending without a compositor";
  const int opacity = 160;
  Launch("[Options]\nOpacityGrab=" + std::to_string(opacity) + "\n");
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  EXPECT_TRUE(VeilBlends({40, 40, 300, 200}, opacity, PatternAt));
  Key(XK_Escape, *veil);
  EXPECT_TRUE(ExitsWithZero());
}

// A capture started again from the pin shows the desktop of that moment
// through its veil: what changed meanwhile, and no pin where the pin was.
TEST_F(E2eTest, RestartedVeilShowsTheDesktopOfThatMoment) {
  if (M().Wine() && !X().Composited()) GTEST_SKIP() << "Wine-only limit: no blending without a compositor";
  const int opacity = 160;
  const Rect picture{100, 100, 150, 100};
  auto snap = LaunchAndPin(picture, "[Options]\nOpacityGrab=" + std::to_string(opacity) + "\n");
  ASSERT_TRUE(snap);
  const uint32_t now = 0x2080C0;
  X().PaintSolid(now);
  Click(kMiddle, {picture.x + 10, picture.y + 10});
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  EXPECT_TRUE(VeilBlends({60, 60, 300, 200}, opacity, [&](int, int) { return now; }))
      << "over the pin's place and around it";
  Key(XK_Escape, *veil);
  EXPECT_TRUE(ExitsWithZero());
}

// A second copy started while the first one's veil is up ends at once with
// exit code 0 and shows nothing, saying why on stderr (the Windows build in
// the debugger's output); the first capture goes on unharmed. Started
// while only a pin is up, it runs a capture of its own.
class SecondCopyTest : public E2eTest {
 protected:
  std::chrono::milliseconds Soon() { return std::chrono::seconds(M().Wine() ? 30 : 10); }
};

TEST_F(SecondCopyTest, OverAVeilEndsAtOnceShowingNothing) {
  Launch();
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  Program second;
  second.Start();
  std::string seen;
  std::optional<int> code;
  XServer::WaitFor(
      [&] {
        for (const auto& w : X().TopWindows())
          if (w.id != veil->id && seen.empty()) seen = X().DescribeTopWindows();
        code = second.WaitExit(std::chrono::milliseconds(0));
        return code.has_value();
      },
      Soon());
  EXPECT_EQ(code, std::optional<int>(0)) << "the second copy: " << second.Describe() << "\n" << Tail(second.Log());
  EXPECT_EQ(seen, "") << "the second copy showed a window";
  if (!M().Wine()) {
    EXPECT_NE(second.Log().find("quillglass: a capture is already under way (its veil is up); this start ends\n"),
              std::string::npos)
        << second.Log();
  }

  const Rect picture{120, 90, 181, 131};
  EXPECT_TRUE(DragOnVeil(*veil, kLeft, {picture.x, picture.y}, {picture.Right(), picture.Bottom()}));
  auto snap = WaitSnapshot(picture);
  ASSERT_TRUE(snap);
  EXPECT_TRUE(PinShows(*snap, picture)) << "the first copy's picture";
  Click(kRight, {picture.x + 10, picture.y + 10});
  EXPECT_TRUE(ExitsWithZero());
}

TEST_F(SecondCopyTest, OverAPinRunsACaptureOfItsOwn) {
  const Rect first{100, 100, 150, 100};
  auto snap = LaunchAndPin(first);
  ASSERT_TRUE(snap);

  Program second;
  second.Start();
  auto secondVeil = WaitVeil();
  ASSERT_TRUE(secondVeil) << "the second copy: " << second.Describe() << "\n" << Tail(second.Log());
  const Rect picked{400, 300, 120, 80};
  EXPECT_TRUE(DragOnVeil(*secondVeil, kLeft, {picked.x, picked.y}, {picked.Right(), picked.Bottom()}));
  bool twoPins = XServer::WaitFor(
      [&] {
        if (FindVeil()) return false;
        auto windows = NonVeilWindows();
        return windows.size() == 2 &&
               std::any_of(windows.begin(), windows.end(), [&](const TopWindow& w) { return w.id == snap->win.id; });
      },
      Soon());
  EXPECT_TRUE(twoPins) << Diagnostics();
  Click(kRight, {picked.x + 10, picked.y + 10});
  EXPECT_EQ(second.WaitExit(Soon()), std::optional<int>(0)) << second.Describe();
  Click(kRight, {first.x + 10, first.y + 10});
  EXPECT_TRUE(ExitsWithZero());
}

// Every map of a pinned window happens where it ends up: watched on the
// server from the window's creation on, over several captures (a wrong
// order shows only now and then).
class FirstMapTest : public RoundsTest {
 protected:
  void SetUp() override {
    RoundsTest::SetUp();
    if (HasFatalFailure()) return;
    if (X().HasWindowManager()) GTEST_SKIP() << "under a window manager the frame, not the window, is mapped";
    watch_ = XOpenDisplay(X().Name().c_str());
    ASSERT_TRUE(watch_);
    XSelectInput(watch_, DefaultRootWindow(watch_), SubstructureNotifyMask);
    XSync(watch_, False);
  }
  void TearDown() override {
    if (watch_) XCloseDisplay(watch_);
    E2eTest::TearDown();
  }

  // Windows mapped since the last call, with their geometry at the time.
  std::vector<std::pair<Window, Rect>> Maps() {
    std::vector<std::pair<Window, Rect>> maps;
    XSync(watch_, False);
    while (XPending(watch_)) {
      XEvent e;
      XNextEvent(watch_, &e);
      if (e.type == CreateNotify) {
        geometry_[e.xcreatewindow.window] = {e.xcreatewindow.x, e.xcreatewindow.y, e.xcreatewindow.width,
                                             e.xcreatewindow.height};
      } else if (e.type == ConfigureNotify) {
        geometry_[e.xconfigure.window] = {e.xconfigure.x, e.xconfigure.y, e.xconfigure.width, e.xconfigure.height};
      } else if (e.type == MapNotify) {
        maps.push_back({e.xmap.window, geometry_[e.xmap.window]});
      }
    }
    return maps;
  }

  Display* watch_ = nullptr;
  std::map<Window, Rect> geometry_;
};

TEST_F(FirstMapTest, ThePinIsMappedAtItsPlaceAndSize) {
  InRounds(
      4,
      [&](int round) {
        const Rect picture{200 + 60 * round, 150 + 40 * round, 171 - 20 * round, 93 + 10 * round};
        DragOnVeil(*FindVeil(), kLeft, {picture.x, picture.y}, {picture.Right(), picture.Bottom()});
        return picture;
      },
      [&](const Snapshot& pin) {
        for (const auto& [w, r] : Maps())
          if (w == pin.win.id) {
            EXPECT_EQ(r, pin.win.rect) << "mapped at " << r << " before it moved to its place";
          }
      });
}

}  // namespace
}  // namespace e2e
