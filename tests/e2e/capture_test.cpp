// One capture from start to close: the veil and its hole during the drag, the
// snapshot window's place, frame, opacity and layer, its picture against the
// pattern it was taken from, and the ways the veil ends the program.
#include "E2eTest.h"

namespace e2e {
namespace {

struct DragCase {
  const char* name;
  const char* settings;  // nullptr: no settings file
  unsigned button;
  Point from, to;
  bool negative;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class CaptureTest : public E2eTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(CaptureTest, PinsThePictureOverItsSource) {
  const DragCase& c = GetParam();
  Launch(c.settings ? std::optional<std::string>(c.settings) : std::nullopt);
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  EXPECT_TRUE(OpacityBecomes(veil->id, 100)) << "the veil";

  const Rect picture = Normalised(c.from, c.to);
  EXPECT_TRUE(DragOnVeil(*veil, c.button, c.from, c.to)) << "while the button was still down";
  auto snap = WaitSnapshot(picture);
  ASSERT_TRUE(snap);
  if (M().Scale() == 1.0) {
    EXPECT_EQ(snap->frame, 1) << "one-pixel border at 96 dpi";
  }
  EXPECT_TRUE(PictureShows(picture, picture, c.negative));
  if (picture.w > 0 && picture.h > 0) {
    EXPECT_TRUE(RaisedBevelAround(snap->win, snap->frame));
  }
  EXPECT_TRUE(OpacityBecomes(snap->win.id, 100)) << "the snapshot window";
  EXPECT_TRUE(StaysOnTop(snap->win));

  Key(XK_Escape, snap->win);
  EXPECT_TRUE(ExitsWithZero());
  EXPECT_EQ(P().ReadSettings(), c.settings ? std::optional<std::string>(c.settings) : std::nullopt)
      << "AutoSave is off: nothing is written";
  EXPECT_EQ(OtherFilesInFolder(), c.settings ? std::vector<std::string>{"quillglass.ini"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Drags, CaptureTest,
    ::testing::Values(
        DragCase{"LeftDrag", nullptr, kLeft, {100, 100}, {300, 250}, false},
        DragCase{"MiddleDragIsNegative", nullptr, kMiddle, {100, 100}, {300, 250}, true},
        DragCase{"InvertColorsLeftDragIsNegative", "[Options]\nInvertColors=1\n", kLeft, {100, 100}, {300, 250}, true},
        DragCase{"InvertColorsMiddleDragIsNegativeOnce", "[Options]\nInvertColors=1\n", kMiddle, {100, 100},
                 {300, 250}, true},
        DragCase{"UpAndLeft", nullptr, kLeft, {340, 260}, {120, 110}, false},
        // The pointer ends inside the hole, where the veil has no area: the
        // veil must hold the pointer for the middle button too.
        DragCase{"MiddleUpAndLeft", nullptr, kMiddle, {340, 260}, {120, 110}, true},
        DragCase{"DownAndLeft", nullptr, kLeft, {400, 300}, {340, 500}, false},
        // A release in the press point's column: a picture 0 pixels wide.
        DragCase{"InThePressPointsColumn", nullptr, kLeft, {100, 100}, {100, 180}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What a window manager does with the stay-on-top window: another window
// opened over it goes below it.
using StackingTest = E2eTest;

TEST_F(StackingTest, SnapshotStaysAboveANewWindow) {
  E2E_SKIP_UNLESS(X().HasWindowManager(), "without a window manager nothing keeps windows in layers");
  Launch();
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  const Rect picture{100, 100, 200, 150};
  DragOnVeil(*veil, kLeft, {100, 100}, {300, 250});
  auto snap = WaitSnapshot(picture);
  ASSERT_TRUE(snap);

  Window other = X().CreatePlainWindow({50, 50, 400, 300}, "another program");
  const bool otherShown = XServer::WaitFor(
      [&] {
        for (const auto& w : X().TopWindows())
          if (w.id == other) return true;
        return false;
      },
      std::chrono::seconds(5));
  EXPECT_TRUE(otherShown) << Diagnostics();
  Pause(2);
  EXPECT_TRUE(PictureShows(picture, picture, false)) << "the picture is covered by a new normal window";
  X().DestroyWindow(other);
  Pause(2);  // the window manager hands the focus back
  Key(XK_Escape, snap->win);
  EXPECT_TRUE(ExitsWithZero());
}

// Input faster than the program: the press, the drag, the release and a
// move far away all reach the server before the program has read any of
// them. The anchor and the corner are where the pointer was at the press and
// at the release, not where it is when the program gets round to asking.
using FastInputTest = E2eTest;

TEST_F(FastInputTest, PositionsAreThoseOfTheEvents) {
  Launch();
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  X().MoveTo(100, 100);
  Pause(0.5);
  X().Button(kLeft, true);
  X().MoveTo(300, 250);
  X().Button(kLeft, false);
  X().MoveTo(700, 600);
  const Rect picture{100, 100, 200, 150};
  auto snap = WaitSnapshot(picture);
  ASSERT_TRUE(snap) << Diagnostics();
  EXPECT_TRUE(PictureShows(picture, picture, false));
  // Without a window manager the keyboard follows the pointer.
  X().MoveTo(150, 150);
  Key(XK_Escape, snap->win);
  EXPECT_TRUE(ExitsWithZero());
}

// Ways the veil ends the program without a picture: exit code 0, nothing
// written, even when the file asks for saving (OpacityGrab=20 would come back
// as 50 if anything were saved).
struct CancelCase {
  const char* name;
  const char* settings;  // nullptr: no settings file
  enum { kEscape, kRightClick, kClickInPlace } how;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelTest : public E2eTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, EndsWithoutAPictureAndWritesNothing) {
  const CancelCase& c = GetParam();
  Launch(c.settings ? std::optional<std::string>(c.settings) : std::nullopt);
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  X().MoveTo(400, 300);
  Pause();
  switch (c.how) {
    case CancelCase::kEscape:
      Key(XK_Escape, *veil);
      break;
    case CancelCase::kRightClick:
      Click(kRight, {400, 300});
      break;
    case CancelCase::kClickInPlace:
      Click(kLeft, {400, 300});
      break;
  }
  EXPECT_TRUE(ExitsWithZero());
  EXPECT_EQ(P().ReadSettings(), c.settings ? std::optional<std::string>(c.settings) : std::nullopt);
  EXPECT_EQ(OtherFilesInFolder(), c.settings ? std::vector<std::string>{"quillglass.ini"} : std::vector<std::string>{});
}

constexpr const char* kAutoSaveFile = "[Options]\r\nAutoSave=1\r\nOpacityGrab=20\r\n\r\n[Other]\r\nkeep = me\r\n";

INSTANTIATE_TEST_SUITE_P(Veil, CancelTest,
                         ::testing::Values(CancelCase{"Escape", kAutoSaveFile, CancelCase::kEscape},
                                           CancelCase{"EscapeWithoutSettings", nullptr, CancelCase::kEscape},
                                           CancelCase{"RightClick", kAutoSaveFile, CancelCase::kRightClick},
                                           CancelCase{"ClickWithoutMoving", kAutoSaveFile, CancelCase::kClickInPlace}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two opacities come from the settings file, confined to 50..255; the
// keys are crossed so that a mix-up shows.
struct OpacityCase {
  const char* name;
  const char* settings;
  int veil, snapshot;
};

void PrintTo(const OpacityCase& c, std::ostream* os) { *os << c.name; }

class OpacityTest : public E2eTest, public ::testing::WithParamInterface<OpacityCase> {};

TEST_P(OpacityTest, ComeFromTheSettingsConfined) {
  const OpacityCase& c = GetParam();
  Launch(c.settings);
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  EXPECT_TRUE(OpacityBecomes(veil->id, c.veil)) << "the veil";
  DragOnVeil(*veil, kLeft, {100, 100}, {300, 250});
  auto snap = WaitSnapshot({100, 100, 200, 150});
  ASSERT_TRUE(snap);
  EXPECT_TRUE(OpacityBecomes(snap->win.id, c.snapshot)) << "the snapshot window";
  Key(XK_Escape, snap->win);
  EXPECT_TRUE(ExitsWithZero());
}

INSTANTIATE_TEST_SUITE_P(
    Settings, OpacityTest,
    ::testing::Values(OpacityCase{"ImageLowGrabHigh", "[Options]\nOpacityImage=20\nOpacityGrab=300\n", 255, 50},
                      OpacityCase{"ImageHighGrabLow", "[Options]\nOpacityImage=300\nOpacityGrab=20\n", 50, 255},
                      OpacityCase{"BothAtTheImageSlidersDesignValue", "[Options]\nOpacityImage=200\nOpacityGrab=200\n",
                                  200, 200},
                      OpacityCase{"BothAtTheVeilSlidersDesignValue", "[Options]\nOpacityImage=90\nOpacityGrab=90\n",
                                  90, 90}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
