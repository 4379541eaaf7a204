// The veil's opacity slider: Space shows it at the right edge, it sets the
// veil's opacity at once, and the last value is what the file keeps.
#include <algorithm>
#include <utility>

#include "E2eTest.h"

namespace e2e {
namespace {

// Physical pixels at every DPI: the veil is not scaled. Where the slider
// draws the veil's key colour the veil is see-through, as on Windows.
constexpr int kSliderWidth = 31;

class VeilSliderTest : public E2eTest {
 protected:
  // The strip along the veil's right edge, wide enough to see where the
  // slider starts.
  Rect Band(const TopWindow& veil) { return {veil.rect.w - 80, 0, 80, veil.rect.h}; }

  // The bounding box of the pixels that changed in the band; none if none did.
  std::optional<Rect> Changed(const Image& before, const Image& after) {
    int minX = INT32_MAX, minY = INT32_MAX, maxX = -1, maxY = -1;
    for (int y = before.rect.y; y < before.rect.Bottom(); ++y)
      for (int x = before.rect.x; x < before.rect.Right(); ++x)
        if (before.At(x, y) != after.At(x, y)) {
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
          minY = std::min(minY, y);
          maxY = std::max(maxY, y);
        }
    if (maxX < 0) return std::nullopt;
    return Rect{minX, minY, maxX - minX + 1, maxY - minY + 1};
  }

  // The band once the veil is fully drawn: a compositing manager may fade it
  // in or be slow to show its first frame (kwin under load: more than 100 ms
  // with the desktop still bare), and a change from that is not the slider.
  // So first the screen must show the veil at its own opacity, then the band
  // must stay alike for 100 ms. Wine without a compositor shows no blend to
  // wait for; its veil is drawn in one go.
  Image SteadyBand(const TopWindow& veil, int opacity) {
    if (!(M().Wine() && !X().Composited())) (void)VeilBlends({40, 40, 120, 120}, opacity, PatternAt);
    Image last = X().Grab(Band(veil));
    int alike = 0;
    XServer::WaitFor(
        [&] {
          Image now = X().Grab(Band(veil));
          alike = now.px == last.px ? alike + 1 : 0;
          last = std::move(now);
          return alike >= 4;
        },
        std::chrono::seconds(5));
    return last;
  }

  // Presses Space and waits until the band shows the slider; its extent.
  std::optional<Rect> ShowSlider(const TopWindow& veil, const Image& before) {
    Key(XK_space, veil);
    std::optional<Rect> changed;
    XServer::WaitFor([&] { return (changed = Changed(before, X().Grab(Band(veil)))).has_value(); },
                     std::chrono::seconds(5));
    return changed;
  }
};

TEST_F(VeilSliderTest, SpaceShowsAndHidesASliderAlongTheRightEdge) {
  Launch();
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  const Image before = SteadyBand(*veil, 100);

  auto slider = ShowSlider(*veil, before);
  ASSERT_TRUE(slider) << "nothing appeared at the right edge after Space\n" << Diagnostics();
  EXPECT_GE(slider->x, veil->rect.w - kSliderWidth) << "the slider is 31 pixels wide; drawn at " << *slider;
  EXPECT_GT(slider->h, veil->rect.h / 2) << "the slider runs along the veil's height; drawn at " << *slider;
  EXPECT_TRUE(FindVeil()) << "Space ended the veil";
  EXPECT_TRUE(HoleIs(*veil, {}, kSliderWidth)) << "Space cut a hole";

  Key(XK_space, *veil);
  EXPECT_TRUE(XServer::WaitFor([&] { return !Changed(before, X().Grab(Band(*veil))); }, std::chrono::seconds(5)))
      << "the slider is still there after a second Space";

  Key(XK_Escape, *veil);
  EXPECT_TRUE(ExitsWithZero());
}

TEST_F(VeilSliderTest, SetsTheVeilsOpacityAtOnceAndTheLastValueIsSaved) {
  Launch("[Options]\nAutoSave=1\n");
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  ASSERT_TRUE(OpacityBecomes(veil->id, 100));
  auto slider = ShowSlider(*veil, SteadyBand(*veil, 100));
  ASSERT_TRUE(slider) << "no slider after Space\n" << Diagnostics();
  ASSERT_GE(slider->x, veil->rect.w - kSliderWidth) << "more than the slider changed after Space: " << *slider;

  // A click on the track beside the thumb moves it, and starts no selection.
  Click(kLeft, {slider->x + slider->w / 2, veil->rect.h / 2});
  int now = 0;
  EXPECT_TRUE(OpacityLeaves(veil->id, 100, &now)) << "after a click on the slider's track";
  EXPECT_GE(now, 50);
  EXPECT_TRUE(HoleIs(*veil, {}, kSliderWidth)) << "a click on the slider started a selection";
  // The slider has the focus now: its keys run it end to end.
  Key(XK_End, *veil);
  EXPECT_TRUE(OpacityBecomes(veil->id, 255)) << "End";
  Key(XK_Home, *veil);
  EXPECT_TRUE(OpacityBecomes(veil->id, 50)) << "Home";

  DragOnVeil(*veil, kLeft, {100, 100}, {300, 250});
  auto snap = WaitSnapshot({100, 100, 200, 150});
  ASSERT_TRUE(snap);

  // The next veil starts where the slider was left.
  Click(kMiddle, {150, 150});
  auto again = WaitVeil();
  ASSERT_TRUE(again);
  EXPECT_TRUE(OpacityBecomes(again->id, 50)) << "the veil of a recapture";
  DragOnVeil(*again, kLeft, {400, 400}, {450, 420});
  snap = WaitSnapshot({400, 400, 50, 20});
  ASSERT_TRUE(snap);
  Key(XK_Escape, snap->win);
  EXPECT_TRUE(ExitsWithZero());

  auto ini = ParseIni(P().ReadSettings().value_or(""));
  using KV = std::pair<std::string, std::string>;
  EXPECT_THAT(ini["Options"], ::testing::UnorderedElementsAre(KV{"AutoSave", "1"}, KV{"OpacityImage", "100"},
                                                                 KV{"OpacityGrab", "50"}, KV{"InvertColors", "0"}))
      << P().ReadSettings().value_or("(no file)");
}

// The veil's look follows the slider at once, with or without a compositor:
// the desktop shows through the colour at the slider's opacity.
TEST_F(VeilSliderTest, TheBlendFollowsTheSlider) {
  if (M().Wine() && !X().Composited()) GTEST_SKIP() << "Wine-only limit: no blending without a compositor";
  Launch("[Options]\nOpacityGrab=160\n");
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  auto slider = ShowSlider(*veil, SteadyBand(*veil, 160));
  ASSERT_TRUE(slider) << "no slider after Space\n" << Diagnostics();
  ASSERT_GE(slider->x, veil->rect.w - kSliderWidth) << "more than the slider changed after Space: " << *slider;
  Click(kLeft, {slider->x + slider->w / 2, veil->rect.h / 2});  // gives it the keys
  const Rect area{40, 40, 300, 200};
  for (auto [key, opacity] : {std::pair{XK_Home, 50}, std::pair{XK_End, 255}}) {
    Key(key, *veil);
    ASSERT_TRUE(OpacityBecomes(veil->id, opacity));
    EXPECT_TRUE(VeilBlends(area, opacity, PatternAt));
  }
  Key(XK_Escape, *veil);
  EXPECT_TRUE(ExitsWithZero());
}

}  // namespace
}  // namespace e2e
