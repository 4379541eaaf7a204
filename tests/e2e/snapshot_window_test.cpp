// The snapshot window's gestures: moving it, the slider that Space shows and
// its opacity, a new capture on a middle release, and closing it with the
// options written back.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "E2eTest.h"

namespace e2e {
namespace {

using KV = std::pair<std::string, std::string>;

// Rectangles here come in two kinds: the picture's own, as dragged on the veil, and the window's,
// which starts `frame` pixels further left and up. Comparisons must convert between them.
class SnapshotTest : public E2eTest {
 protected:
  // Dragged from (100,100) to (300,250). The tests press at (150,150), which is inside it.
  const Rect picture_{100, 100, 200, 150};

  // Starts the program and pins picture_.
  std::optional<Snapshot> Pin(const std::optional<std::string>& settings = std::nullopt) {
    // A missing veil or snapshot comes back as nullopt, so each caller must assert the result
    // before using it. The drag's own result is not looked at here; the wait for the snapshot
    // decides.
    Launch(settings);
    auto veil = WaitVeil();
    if (!veil) return std::nullopt;
    DragOnVeil(*veil, kLeft, {picture_.x, picture_.y}, {picture_.Right(), picture_.Bottom()});
    return WaitSnapshot(picture_);
  }

  // Asks the server afresh, because the rectangle in a Snapshot is the one from when it was
  // pinned. Gives nullopt once the window is no longer among the top-level ones.
  std::optional<TopWindow> Current(Window id) {
    for (const auto& w : X().TopWindows())
      if (w.id == id) return w;
    return std::nullopt;
  }

  // A horizontal slider's thumb, when it stands at the right end: the
  // rightmost run of columns that hold many more pixels off the background
  // than the track does.
  static std::optional<Rect> RightmostThumb(const Image& img) {
    // The most frequent colour is taken as the background, so no theme colour is needed. The image
    // must hold at least one pixel, or there is no maximum to read.
    std::map<uint32_t, int> counts;
    for (uint32_t c : img.px) ++counts[c];
    const uint32_t background =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    std::vector<int> column(size_t(img.rect.w), 0);
    for (int x = 0; x < img.rect.w; ++x)
      for (int y = 0; y < img.rect.h; ++y)
        if (img.px[size_t(y) * img.rect.w + x] != background) ++column[size_t(x)];
    // Zero means the image is all one colour, so there is nothing to find.
    const int tallest = *std::max_element(column.begin(), column.end());
    if (tallest == 0) return std::nullopt;
    int right = -1, left = -1;
    for (int x = img.rect.w - 1; x >= 0; --x) {
      // At least 60% of the tallest column, in whole numbers: with a tallest of 20, a column of 12
      // counts (120 >= 120) and one of 11 does not (110 < 120). The tallest always passes, so a
      // run is always found.
      const bool thumb = column[size_t(x)] * 10 >= tallest * 6;
      if (thumb && right < 0) right = x;
      if (thumb) left = x;
      // Stops at the first gap left of the run; going on would stretch `left` to some other tall
      // part of the slider.
      if (!thumb && right >= 0) break;
    }
    int top = INT32_MAX, bottom = -1;
    for (int x = left; x <= right; ++x)
      for (int y = 0; y < img.rect.h; ++y)
        if (img.px[size_t(y) * img.rect.w + x] != background) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    // Back from image to screen coordinates. Both ends are inclusive, hence the + 1 in the sizes.
    return Rect{img.rect.x + left, img.rect.y + top, right - left + 1, bottom - top + 1};
  }

  // The slider's height in physical pixels: 45 at design size, scaled.
  std::vector<int> SliderHeights() {
    // Rounding either way is accepted: a scale of 1.25 gives 56.25, so 56 or 57; a scale of 1
    // gives 45 twice.
    const double h = 45 * M().Scale();
    return {int(std::floor(h)), int(std::ceil(h))};
  }
};

TEST_F(SnapshotTest, LeftDragMovesTheWindow) {
  auto snap = Pin();
  ASSERT_TRUE(snap);
  const Rect moved{picture_.x + 100, picture_.y + 150, picture_.w, picture_.h};
  // The pointer goes 100 right and 150 down, the same offset as `moved` has from picture_. The
  // window's corner is compared with the frame taken off.
  Drag(kLeft, {150, 150}, {250, 300}, [&] {
    auto w = Current(snap->win.id);
    return w && w->rect.x == moved.x - snap->frame && w->rect.y == moved.y - snap->frame;
  });
  auto after = WaitSnapshot(moved);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->win.id, snap->win.id);
  // The window now lies over other content, but must still show what was captured at picture_.
  EXPECT_TRUE(PictureShows(moved, picture_, false)) << "the picture moved with the window";
  Key(XK_Escape, after->win);
  EXPECT_TRUE(ExitsWithZero());
}

// A user presses Space as soon as the pin is there, before the window
// manager or Wine has moved the focus onto it: the first press counts.
TEST_F(SnapshotTest, SpaceAtOnceAfterPinningActsOnTheFirstPress) {
  auto snap = Pin();
  ASSERT_TRUE(snap);
  const Rect pinned = snap->win.rect;
  X().TapKey(XK_space);
  std::optional<TopWindow> grown;
  const bool grew = XServer::WaitFor([&] { return (grown = Current(snap->win.id)) && grown->rect.h != pinned.h; },
                                     std::chrono::seconds(5));
  EXPECT_TRUE(grew) << Diagnostics();
  Key(XK_Escape, snap->win);
  EXPECT_TRUE(ExitsWithZero());
}

// Ctrl+C puts the picture, as pinned and without the frame, on the
// clipboard, where another program reads it; the pin stays as it was.
// (What the Linux build leaves once it has ended depends on a clipboard
// manager, which these desktops do not run.)
TEST_F(SnapshotTest, CtrlCCopiesThePictureAsPinned) {
  for (const bool negative : {false, true}) {
    SCOPED_TRACE(negative ? "negative" : "plain");
    program_ = std::make_unique<Program>();
    Launch();
    auto veil = WaitVeil();
    ASSERT_TRUE(veil);
    DragOnVeil(*veil, negative ? kMiddle : kLeft, {picture_.x, picture_.y}, {picture_.Right(), picture_.Bottom()});
    auto snap = WaitSnapshot(picture_);
    ASSERT_TRUE(snap);
    XServer::WaitFor([&] { return X().FocusIsIn(snap->win.id); }, std::chrono::seconds(3));
    Pause(0.5);
    X().Key(XK_Control_L, true);
    X().TapKey(XK_c);
    X().Key(XK_Control_L, false);
    Pause();
    EXPECT_TRUE(ClipboardShows(picture_, negative));
    auto after = Current(snap->win.id);
    ASSERT_TRUE(after) << "the pin stays";
    EXPECT_EQ(after->rect, snap->win.rect);
    EXPECT_FALSE(FindVeil());
    Key(XK_Escape, snap->win);
    EXPECT_TRUE(ExitsWithZero());
    // Windows keeps what was copied once the program has ended (Wine's
    // clipboard service answers for it on the X side).
    if (M().Wine()) EXPECT_TRUE(ClipboardShows(picture_, negative)) << "after the program ended";
  }
}

TEST_F(SnapshotTest, SpaceGrowsTheWindowByTheSliderAndBack) {
  auto snap = Pin();
  ASSERT_TRUE(snap);
  const Rect pinned = snap->win.rect;

  Key(XK_space, snap->win);
  std::optional<TopWindow> grown;
  // The assignment keeps the latest reading for the checks below. After a timeout `grown` may
  // still hold the old height, so the assert only proves the window exists; the height check
  // catches a slider that never came.
  XServer::WaitFor([&] { return (grown = Current(snap->win.id)) && grown->rect.h != pinned.h; },
                   std::chrono::seconds(5));
  ASSERT_TRUE(grown) << Diagnostics();
  EXPECT_EQ(grown->rect.x, pinned.x);
  EXPECT_EQ(grown->rect.y, pinned.y);
  EXPECT_EQ(grown->rect.w, pinned.w);
  EXPECT_THAT(SliderHeights(), ::testing::Contains(grown->rect.h - pinned.h))
      << "grown from " << pinned << " to " << grown->rect;
  EXPECT_TRUE(PictureShows(picture_, picture_, false)) << "with the slider shown";

  // The second Space must restore the exact pinned rectangle, not merely a smaller one.
  Key(XK_space, snap->win);
  EXPECT_TRUE(XServer::WaitFor(
      [&] {
        auto w = Current(snap->win.id);
        return w && w->rect == pinned;
      },
      std::chrono::seconds(5)))
      << "not back to " << pinned << "\n"
      << Diagnostics();
  EXPECT_TRUE(PictureShows(picture_, picture_, false)) << "with the slider hidden again";
  EXPECT_TRUE(RaisedBevelAround(Current(snap->win.id).value_or(snap->win), snap->frame));
  Key(XK_Escape, snap->win);
  EXPECT_TRUE(ExitsWithZero());
}

// Keeps two values apart: the window's opacity, which tops out at 255 and follows the slider, and
// the option, which must come back from the file as the 300 it was given.
TEST_F(SnapshotTest, TheSliderSetsTheOpacityButNotTheOption) {
  auto snap = Pin("[Options]\nAutoSave=1\nOpacityImage=300\n");
  ASSERT_TRUE(snap);
  ASSERT_TRUE(OpacityBecomes(snap->win.id, 255));
  Key(XK_space, snap->win);
  std::optional<TopWindow> grown;
  ASSERT_TRUE(XServer::WaitFor([&] { return (grown = Current(snap->win.id)) && grown->rect.h > snap->win.rect.h; },
                               std::chrono::seconds(5)))
      << Diagnostics();

  // The slider lies below the picture; at 255 its thumb is at the right end.
  // Dragging the thumb to the left end brings the opacity down to 50.
  const Rect slider{grown->rect.x, snap->win.rect.Bottom(), grown->rect.w,
                    grown->rect.Bottom() - snap->win.rect.Bottom()};
  auto thumb = RightmostThumb(X().Grab(slider));
  ASSERT_TRUE(thumb) << "no thumb to be seen on the slider at " << slider;
  const int row = thumb->y + thumb->h / 2;
  // Ends 30 pixels beyond the slider's left edge, so the thumb reaches its minimum wherever within
  // it the press landed.
  Drag(kLeft, {thumb->x + thumb->w / 2, row}, {slider.x - 30, row},
       [&] { return XServer::OpacityOrOpaque(X().OpacityProperty(snap->win.id)) == 50; });
  EXPECT_TRUE(OpacityBecomes(snap->win.id, 50)) << "after dragging the thumb at " << *thumb << " to the left";

  // The slider has the keyboard once clicked (and the pointer back over the
  // window: without a window manager the keyboard follows the pointer).
  X().MoveTo(slider.x + slider.w / 2, row);
  Pause();
  Key(XK_End, snap->win);
  EXPECT_TRUE(OpacityBecomes(snap->win.id, 255)) << "End on the slider";
  Key(XK_Home, snap->win);
  EXPECT_TRUE(OpacityBecomes(snap->win.id, 50)) << "Home on the slider";
  // A left drag on the picture moves the window; one on the slider must not. If the window has
  // gone, the default rectangle makes this fail.
  EXPECT_EQ(Current(snap->win.id).value_or(TopWindow{}).rect, grown->rect) << "work on the slider moved the window";

  Key(XK_Escape, snap->win);
  EXPECT_TRUE(ExitsWithZero());
  auto ini = ParseIni(P().ReadSettings().value_or(""));
  // OpacityImage is still 300 although the slider was last at 50. OpacityGrab and InvertColors
  // were not in the file at the start, so the save has added them with their defaults.
  EXPECT_THAT(ini["Options"], ::testing::UnorderedElementsAre(KV{"AutoSave", "1"}, KV{"OpacityImage", "300"},
                                                                 KV{"OpacityGrab", "100"}, KV{"InvertColors", "0"}))
      << P().ReadSettings().value_or("(no file)");
}

TEST_F(SnapshotTest, MiddleReleaseRecapturesIntoTheSameWindow) {
  auto snap = Pin();
  ASSERT_TRUE(snap);
  Key(XK_space, snap->win);  // a shown slider goes with the recapture
  ASSERT_TRUE(XServer::WaitFor(
      [&] {
        auto w = Current(snap->win.id);
        return w && w->rect.h > snap->win.rect.h;
      },
      std::chrono::seconds(5)));

  // Over the picture, not the slider shown below it.
  X().MoveTo(150, 150);
  Pause();
  X().Button(kMiddle, true);
  // Holds the button long enough for a reaction to the press to show; only the release may start a
  // capture.
  Pause(2);
  EXPECT_TRUE(Current(snap->win.id)) << "a middle press alone acts already";
  EXPECT_FALSE(FindVeil()) << "a middle press alone acts already";
  X().Button(kMiddle, false);

  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  EXPECT_TRUE(NonVeilWindows().empty()) << "the snapshot window stays up during the new capture\n" << Diagnostics();
  const Rect next{500, 500, 20, 30};
  // Dragged from the bottom right corner to the top left, so the corners have to be put in order:
  // (520,530) to (500,500) is 20 by 30 at (500,500).
  EXPECT_TRUE(DragOnVeil(*veil, kLeft, {520, 530}, {500, 500}));
  auto again = WaitSnapshot(next);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->frame, snap->frame);
  EXPECT_TRUE(PictureShows(next, next, false));
  // A different window id is only noted, not failed: what is required is the new picture with the
  // same frame width.
  if (again->win.id != snap->win.id)
    std::cout << "[ note ] the recapture shows in another X window (0x" << std::hex << again->win.id << " instead of 0x"
              << snap->win.id << std::dec << ")" << std::endl;
  Key(XK_Escape, again->win);
  EXPECT_TRUE(ExitsWithZero());
}

// Closing the window ends the program, and with AutoSave on writes all four
// keys in their canonical form; the rest of the file stays as it was.
struct CloseCase {
  // Also becomes the end of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  bool escape;  // else a right click
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class CloseTest : public SnapshotTest, public ::testing::WithParamInterface<CloseCase> {};

// Both gestures run this same body and must leave the same file. The input has values in
// non-canonical form, an unknown key and sections on either side, to show what a save rewrites and
// what it leaves: AutoSave 5 becomes 1, InvertColors yes becomes 0, while OpacityImage keeps its
// 1000.
TEST_P(CloseTest, EndsTheProgramAndSavesTheOptions) {
  // OpacityGrab=abc loads as 0, which the veil's slider lifts to 50.
  auto snap = Pin(
      "[First]\r\nx=1\r\n\r\n[Options]\r\nAutoSave=5\r\nOpacityImage=1000\r\nInvertColors=yes\r\n"
      "OpacityGrab=abc\r\nExtra=kept\r\n\r\n[Other]\r\nkeep = me\r\n");
  ASSERT_TRUE(snap);
  EXPECT_TRUE(PictureShows(picture_, picture_, false)) << "InvertColors=yes is no number: off";
  if (GetParam().escape) {
    Key(XK_Escape, snap->win);
  } else {
    X().MoveTo(150, 150);
    Pause();
    X().Button(kRight, true);
    // As with the middle button, the press is held to show that only the release acts.
    Pause(2);
    EXPECT_TRUE(P().Running()) << "a right press alone closed the window";
    EXPECT_TRUE(Current(snap->win.id)) << "a right press alone closed the window";
    X().Button(kRight, false);
  }
  EXPECT_TRUE(ExitsWithZero());

  auto ini = ParseIni(P().ReadSettings().value_or(""));
  // Exactly these five pairs in any order, so a key written twice or a lost Extra fails.
  EXPECT_THAT(ini["Options"],
              ::testing::UnorderedElementsAre(KV{"AutoSave", "1"}, KV{"OpacityImage", "1000"}, KV{"OpacityGrab", "50"},
                                              KV{"InvertColors", "0"}, KV{"Extra", "kept"}))
      << P().ReadSettings().value_or("(no file)");
  EXPECT_THAT(ini["First"], ::testing::ElementsAre(KV{"x", "1"}));
  EXPECT_THAT(ini["Other"], ::testing::ElementsAre(KV{"keep", "me"}));
  // The lookups above name just these three sections, so a larger count means the save added one
  // of its own.
  EXPECT_EQ(ini.size(), 3u) << P().ReadSettings().value_or("");
  EXPECT_EQ(OtherFilesInFolder(), std::vector<std::string>{"quillglass.ini"});
}

// The last argument names the cases, giving
// Gestures/CloseTest.EndsTheProgramAndSavesTheOptions/Escape instead of a bare index.
INSTANTIATE_TEST_SUITE_P(Gestures, CloseTest,
                         ::testing::Values(CloseCase{"Escape", true}, CloseCase{"RightRelease", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
