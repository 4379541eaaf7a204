// The rules the portable layer keeps for every backend.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "Changes.h"
#include "Forms.h"
#include "NullBackend.h"
#include "VirtualKeys.h"
#include "WinApi.h"
#include "WinConstants.h"

namespace {

TEST(TrackBar, ConfinesAndNotifiesOnlyOnChange) {
  TForm form(nullptr);
  TTrackBar tb(nullptr, &form);
  tb.SetMax(255);
  tb.SetMin(50);
  EXPECT_EQ(tb.Position(), 50) << "raising Min drags the position along";
  std::vector<int> changes;
  // Attached after the range is set up, so the move to 50 above is not counted.
  tb.OnChange = [&](TObject*) { changes.push_back(tb.Position()); };
  // The steps run in order, each starting from the position the last one left. The value is
  // confined first and then compared: 20 is stored as 50 and differs from 90, so it notifies; -5
  // also becomes 50, which is no change, so it stays silent.
  const struct {
    int set, stored;
    bool notified;
  } steps[] = {{90, 90, true}, {90, 90, false}, {20, 50, true}, {-5, 50, false}, {300, 255, true}, {1000, 255, false}};
  for (const auto& s : steps) {
    size_t before = changes.size();
    tb.SetPosition(s.set);
    EXPECT_EQ(tb.Position(), s.stored) << s.set;
    EXPECT_EQ(changes.size() - before, s.notified ? 1u : 0u) << s.set;
  }
}

TEST(Regions, DifferenceCutsAHoleWithExclusiveEdges) {
  HRGN whole = CreateRectRgn(0, 0, 100, 80);
  HRGN hole = CreateRectRgnIndirect({10, 20, 30, 40});
  EXPECT_EQ(CombineRgn(whole, whole, hole, RGN_DIFF), COMPLEXREGION);
  // Counts the rectangles holding a point. More than one would mean that the pieces left around
  // the hole overlap, so a plain "is it inside" test would miss that fault.
  auto in = [&](int x, int y) {
    int n = 0;
    for (const TRect& r : whole->Rects) n += r.Contains(x, y);
    EXPECT_LE(n, 1) << "pieces overlap at " << x << "," << y;
    return n == 1;
  };
  // The hole covers x 10 to 29 and y 20 to 39. Its right and bottom edges, 30 and 40, still belong
  // to what remains.
  EXPECT_FALSE(in(10, 20));
  EXPECT_FALSE(in(29, 39));
  EXPECT_TRUE(in(30, 39));
  EXPECT_TRUE(in(29, 40));
  EXPECT_TRUE(in(9, 20));
  EXPECT_TRUE(in(0, 0));
  EXPECT_TRUE(in(99, 79));
  EXPECT_FALSE(in(100, 79));
  DeleteObject(hole);

  // Left equals right, so this rectangle has no area, and the region keeps the hole cut earlier.
  HRGN empty = CreateRectRgn(5, 5, 5, 9);
  EXPECT_EQ(CombineRgn(whole, whole, empty, RGN_DIFF), COMPLEXREGION) << "an empty rectangle cuts nothing";
  // Covers the whole region with room to spare, so nothing is left. The emptied region is still a
  // handle that has to be deleted.
  HRGN all = CreateRectRgn(-10, -10, 200, 200);
  EXPECT_EQ(CombineRgn(whole, whole, all, RGN_DIFF), NULLREGION);
  for (HRGN r : {whole, empty, all}) DeleteObject(r);
}

TEST(Keys, VirtualKeyCodesBothWays) {
  using backend::Key;
  using backend::KeyAt;
  // Each row is checked in both directions. The KeyAt rows test the far end of a block: 25 steps
  // after A is Z, and 23 steps after F1 is 0x70 + 23 = 0x87.
  const struct {
    Key key;
    uint16_t code;
  } cases[] = {{Key::Escape, VK_ESCAPE},         {Key::Space, VK_SPACE},        {Key::Backspace, 8},
               {Key::Return, 13},                {Key::Left, 37},               {Key::Delete, 46},
               {Key::A, 'A'},                    {KeyAt(Key::A, 25), 'Z'},      {Key::Digit0, '0'},
               {KeyAt(Key::Digit0, 9), '9'},     {Key::F1, 0x70},               {KeyAt(Key::F1, 23), 0x87}};
  for (const auto& c : cases) {
    EXPECT_EQ(VirtualKeyOf(c.key), c.code) << c.code;
    EXPECT_EQ(KeyOfVirtualKey(c.code), c.key) << c.code;
  }
  // Past the end of a block, and codes the layer has no key for.
  EXPECT_EQ(VirtualKeyOf(KeyAt(Key::A, 26)), 0);
  EXPECT_EQ(VirtualKeyOf(Key::Unknown), 0);
  // 0x88 is one past the last function key in the table above, so the block must end there.
  for (int code : {0, 0x61 /* a lower-case a */, 0x5B /* the Windows key */, 0x88})
    EXPECT_EQ(KeyOfVirtualKey(static_cast<uint16_t>(code)), Key::Unknown) << code;
}

TEST(Alignment, BottomThenClientInsidePanelBevel) {
  nullbackend::Reset();
  // Set after Reset, which would otherwise be free to undo it, and before the form's window is
  // made.
  nullbackend::Get().Border = 2;
  TForm form(nullptr);
  form.SetBounds(0, 0, 100, 80);
  TTrackBar tb(nullptr, &form);
  tb.SetBounds(0, 0, 100, 30);
  tb.SetAlign(TAlign::alBottom);
  TPanel panel(nullptr, &form);
  panel.SetAlign(TAlign::alClient);
  TImage image(nullptr, &panel);
  image.SetAlign(TAlign::alClient);
  form.Impl();  // the window's border metric reaches the bevel
  // The bar takes the bottom 30 of 80 rows, the panel gets the 50 above it, and the image loses 2
  // pixels on each side to the panel's bevel.
  EXPECT_EQ(tb.BoundsRect(), (TRect{0, 50, 100, 80}));
  EXPECT_EQ(panel.BoundsRect(), (TRect{0, 0, 100, 50}));
  EXPECT_EQ(image.BoundsRect(), (TRect{2, 2, 98, 48}));
  // Hiding the bar realigns the others with no further call: the panel grows to the full 80 rows.
  tb.SetVisible(false);
  EXPECT_EQ(panel.BoundsRect(), (TRect{0, 0, 100, 80}));
  EXPECT_EQ(tb.Height(), 30) << "a hidden control keeps its size";
  // The innermost control at the point is found. At x = 1 the point lies on the 2-pixel bevel,
  // outside the image, so the panel answers.
  EXPECT_EQ(form.ControlAt(50, 40), &image);
  EXPECT_EQ(form.ControlAt(1, 40), &panel);
}

// The backends ask the layer which windows live: a form's is listed, in the
// order made, from when it is made until its form is gone, and a form that
// never needed one has none.
TEST(LiveWindows, FromTheMakingToTheFormsEnd) {
  nullbackend::Reset();
  auto first = std::make_unique<TForm>(nullptr);
  TForm windowless(nullptr);
  auto second = std::make_unique<TForm>(nullptr);
  backend::FormImpl& a = first->Impl();
  backend::FormImpl& b = second->Impl();
  EXPECT_EQ(backend::LiveWindows(), (std::vector<backend::FormImpl*>{&a, &b}));
  first.reset();
  EXPECT_FALSE(backend::Lives(&a));
  EXPECT_TRUE(backend::Lives(&b));
  EXPECT_EQ(backend::LiveWindows(), (std::vector<backend::FormImpl*>{&b}));
  second.reset();
  EXPECT_TRUE(backend::LiveWindows().empty());
}

// The keys go, after the form's preview, to the track bar the user pressed,
// while it shows: hidden, it gives them up until pressed again. Drawn track
// bars have no focus of their own: the first one shown has the keys.
TEST(Focus, APressedTrackBarHasTheKeysWhileItShows) {
  nullbackend::Reset();
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  form.Impl();
  TTrackBar first(nullptr, &form);
  first.SetBounds(0, 0, 200, 40);
  auto second = std::make_unique<TTrackBar>(nullptr, &form);
  second->SetBounds(0, 50, 200, 40);
  EXPECT_EQ(form.FocusedControl(), nullptr) << "a native one gets the keys only once pressed";
  second->DispatchFocus();
  EXPECT_EQ(form.FocusedControl(), second.get());
  second->SetVisible(false);
  EXPECT_EQ(form.FocusedControl(), nullptr);
  second->SetVisible(true);
  EXPECT_EQ(form.FocusedControl(), nullptr) << "taken again only by a press";
  second->DispatchFocus();
  second->SetBounds(0, 50, 0, 40);
  EXPECT_EQ(form.FocusedControl(), nullptr) << "nothing of it shows";
  second->SetBounds(0, 50, 200, 40);

  nullbackend::Get().DrawnTrackBars = true;
  EXPECT_EQ(form.FocusedControl(), &first);
  second->DispatchFocus();
  EXPECT_EQ(form.FocusedControl(), second.get());
  second.reset();
  EXPECT_EQ(form.FocusedControl(), &first) << "a track bar gone is forgotten";
  nullbackend::Reset();
}

// A control asks its parent what only the window knows; the question has to
// climb to the form however deep the control lies.
TEST(Nesting, ControlsAtAnyDepthReachTheirForm) {
  for (int depth : {0, 1, 3}) {
    SCOPED_TRACE(depth);
    nullbackend::Reset();
    nullbackend::Get().Border = 3;
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    form.Impl();
    changes::CommitAll();
    // Owned by the form, which destroys the innermost first.
    TControl* parent = &form;
    for (int i = 0; i < depth; ++i) parent = new TPanel(&form, parent);
    TPanel inner(nullptr, parent);
    EXPECT_EQ(inner.BevelSize(), (TPoint{3, 3})) << "the window's border metric";

    auto& commits = nullbackend::WindowOf(&form)->Commits;
    const size_t before = commits.size();
    inner.SetCaption("x");
    changes::CommitAll();
    ASSERT_EQ(commits.size(), before + 1);
    EXPECT_TRUE(commits.back().Look) << "a caption's change redraws the window";

    // The user's move runs as the form's handler: guarded, and committed.
    TTrackBar tb(nullptr, parent);
    tb.OnChange = [&](TObject*) {
      inner.SetCaption("y");
      throw std::runtime_error("in the handler");
    };
    const size_t commitsBefore = commits.size();
    EXPECT_NO_THROW(tb.DispatchPositionChange(4));
    EXPECT_EQ(tb.Position(), 4);
    ASSERT_EQ(nullbackend::Get().ErrorBoxes.size(), 1u);
    EXPECT_EQ(nullbackend::Get().ErrorBoxes[0], "in the handler");
    EXPECT_EQ(commits.size(), commitsBefore + 1) << "what the handler changed reaches the window";
  }
}

// A form shown at kShown with the clock at zero, and what a window
// manager does to it.
struct Shown {
  static constexpr TRect kShown{10, 10, 110, 60};
  static constexpr TRect kMoved{10, 40, 110, 90};  // where a window manager takes it
  Shown() {
    nullbackend::Reset();
    form.SetBounds(kShown.Left, kShown.Top, kShown.Width(), kShown.Height());
    form.SetVisible(true);
    changes::CommitAll();
  }
  nullbackend::Window& Window() { return *nullbackend::WindowOf(&form); }
  static void At(uint64_t ms) { nullbackend::Get().Milliseconds = ms; }
  void Show(bool visible) {
    form.SetVisible(visible);
    changes::CommitAll();
  }

  TForm form{nullptr};
};

// A window manager's move, after what each case does first: undone once
// soon after the program showed or placed the window; else it stands, and
// the form learns it.
TEST(PutBack, AMoveGoesBackOnlySoonAfterTheProgramsShowOrPlacing) {
  constexpr TRect placedAnew{20, 10, 120, 60};
  const struct {
    const char* what;
    std::function<void(Shown&)> first;
    std::optional<TRect> back;  // where the window goes back to; none: the move stands
  } cases[] = {
      {"at once", [](Shown&) {}, Shown::kShown},
      {"as the watch ends", [](Shown&) { Shown::At(1000); }, Shown::kShown},
      {"after the watch", [](Shown&) { Shown::At(1001); }, std::nullopt},
      {"soon after a late first showing",
       [](Shown& t) {
         Shown::At(5000);
         t.form.DispatchShown();
         Shown::At(5900);
       },
       Shown::kShown},
      {"after a restack reported at its own place",
       [](Shown& t) { nullbackend::PlaceByOthers(&t.form, Shown::kShown); }, Shown::kShown},
      {"after the window system said it lies where asked",
       [](Shown& t) { nullbackend::PlacedAsAsked(&t.form); }, std::nullopt},
      {"after the user moved it",
       [](Shown& t) {
         nullbackend::Get().MoveBy = {5, 5};
         t.form.Perform(WM_SYSCOMMAND, SC_MOVE | 2, 0);
       },
       std::nullopt},
      {"after it went back once", [](Shown& t) { nullbackend::PlaceByOthers(&t.form, Shown::kMoved); },
       std::nullopt},
      {"after the program placed it anew late in the watch",
       [](Shown& t) {
         Shown::At(900);
         t.form.SetLeft(placedAnew.Left);
         changes::CommitAll();
         Shown::At(1800);
       },
       placedAnew},
      {"after it was hidden and shown again long after",
       [](Shown& t) {
         Shown::At(5000);
         t.Show(false);
         t.Show(true);
         Shown::At(5900);
       },
       Shown::kShown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shown t;
    c.first(t);
    const int putBacks = t.Window().PutBacks;
    const TRect before = t.form.BoundsRect();
    nullbackend::PlaceByOthers(&t.form, Shown::kMoved);
    if (c.back) {
      EXPECT_EQ(t.Window().PutBacks, putBacks + 1);
      EXPECT_EQ(t.Window().Bounds, *c.back);
      EXPECT_EQ(t.form.BoundsRect(), *c.back);
      EXPECT_EQ(before, *c.back) << "the form never took the manager's place";
    } else {
      EXPECT_EQ(t.Window().PutBacks, putBacks);
      EXPECT_EQ(t.Window().Bounds, Shown::kMoved);
      EXPECT_EQ(t.form.BoundsRect(), Shown::kMoved);
    }
  }
}

// The put-back is committed once the window system's report is over, never
// from within it; what happened in between may make it moot.
TEST(PutBack, GoesToTheWindowAfterTheReportUnlessMadeMootMeanwhile) {
  const struct {
    const char* what;
    std::function<void(Shown&)> meanwhile;
    bool putBack;
    TRect window;  // where the window lies in the end
  } cases[] = {
      {"nothing", [](Shown&) {}, true, Shown::kShown},
      {"the program placed it",
       [](Shown& t) {
         t.form.SetTop(70);
         changes::CommitAll();
       },
       false, Shown::kShown.Offset({0, 60})},
      {"the program hid it", [](Shown& t) { t.Show(false); }, false, Shown::kMoved},
      // Reported back where it was sent, it goes there all the same: the
      // report may not be where the window lies (Wine's lags behind).
      {"a report back where it was sent",
       [](Shown& t) {
         t.Window().Bounds = Shown::kShown;
         t.form.DispatchMovedByOthers(Shown::kShown);
       },
       true, Shown::kShown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Shown t;
    const size_t commits = t.Window().Commits.size();
    t.Window().Bounds = Shown::kMoved;
    t.form.DispatchMovedByOthers(Shown::kMoved);
    EXPECT_EQ(t.Window().Commits.size(), commits) << "nothing reaches the window from within the report";
    c.meanwhile(t);
    nullbackend::RunPosted();
    EXPECT_EQ(t.Window().PutBacks, c.putBack ? 1 : 0);
    EXPECT_EQ(t.Window().Bounds, c.window);
  }
}

// Opacity and region wait for the commit after the handler, as the rest of
// a window's state does, and a commit carries only what the window does not
// have yet.
TEST(Commit, OpacityAndRegionComeWithTheCommitWhenTheyChange) {
  nullbackend::Reset();
  TForm form(nullptr);
  form.AlphaBlend = true;
  form.SetAlphaBlendValue(40);
  form.SetBounds(0, 0, 100, 80);
  form.Impl();
  changes::CommitAll();
  nullbackend::Window& w = *nullbackend::WindowOf(&form);
  ASSERT_EQ(w.Commits.size(), 1u);
  EXPECT_EQ(w.Commits[0].Alpha, 40) << "set before the window was made";
  EXPECT_FALSE(w.Commits[0].Region.has_value()) << "a new window has no region to lose";

  const TRegion part{{{0, 0, 50, 40}}};
  form.SetAlphaBlendValue(90);
  SetWindowRgn(form, CreateRectRgn(0, 0, 50, 40), false);
  EXPECT_EQ(w.Alpha, 40) << "not before the commit";
  EXPECT_FALSE(w.Region.has_value()) << "not before the commit";
  changes::CommitAll();
  ASSERT_EQ(w.Commits.size(), 2u);
  EXPECT_EQ(w.Commits[1].Alpha, 90);
  EXPECT_EQ(w.Alpha, 90);
  ASSERT_TRUE(w.Region.has_value());
  EXPECT_EQ(*w.Region, part);

  // The same values again are no change.
  form.SetAlphaBlendValue(90);
  SetWindowRgn(form, CreateRectRgn(0, 0, 50, 40), false);
  changes::CommitAll();
  EXPECT_EQ(w.Commits.size(), 2u);

  // No region: the whole window again.
  SetWindowRgn(form, nullptr, false);
  changes::CommitAll();
  ASSERT_EQ(w.Commits.size(), 3u);
  ASSERT_TRUE(w.Commits[2].Region.has_value());
  EXPECT_FALSE(w.Commits[2].Region->has_value());
  EXPECT_FALSE(w.Commits[2].Alpha.has_value());
  EXPECT_FALSE(w.Region.has_value());
}

// A backend is handed a show only for a hidden window and a hide only for a
// shown one: hidden and shown again (or the other way round) before the
// commit, the window is given nothing.
TEST(Commit, AVisibilityTheWindowAlreadyHasIsNoStep) {
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    nullbackend::Reset();
    TForm form(nullptr);
    form.SetBounds(0, 0, 100, 80);
    form.Impl();
    form.SetVisible(shown);
    changes::CommitAll();
    const nullbackend::Window& w = *nullbackend::WindowOf(&form);
    const size_t before = w.Commits.size();
    form.SetVisible(!shown);
    form.SetVisible(shown);
    changes::CommitAll();
    EXPECT_EQ(w.Commits.size(), before);
    EXPECT_EQ(w.Visible, shown);
  }
}

// A window whose commit fails (a region that cannot be made) is an error
// for the error box; the other windows' changes are still committed, and
// the box comes up over them.
TEST(Commit, AFailedCommitGoesToTheErrorBoxAndTheOthersStillReachTheirWindows) {
  nullbackend::Reset();
  TForm failing(nullptr), other(nullptr);
  for (TForm* f : {&failing, &other}) {
    f->SetBounds(0, 0, 100, 80);
    f->Impl();
  }
  changes::CommitAll();
  nullbackend::Window& w = *nullbackend::WindowOf(&failing);
  w.RegionFails = true;
  SetWindowRgn(failing, CreateRectRgn(0, 0, 50, 40), false);
  failing.SetVisible(true);
  other.SetVisible(true);  // queued after the failing one
  EXPECT_NO_THROW(changes::CommitAll());
  EXPECT_EQ(nullbackend::Get().ErrorBoxes, std::vector<std::string>{"The window region could not be made."});
  EXPECT_EQ(nullbackend::Get().ShownAtErrorBox, std::vector<int>{2});
  EXPECT_TRUE(nullbackend::WindowOf(&other)->Visible);
  EXPECT_FALSE(w.Region.has_value());

  // The region never arrived: asked for again, it is given again.
  w.RegionFails = false;
  SetWindowRgn(failing, CreateRectRgn(0, 0, 50, 40), false);
  changes::CommitAll();
  ASSERT_TRUE(w.Region.has_value());
  EXPECT_EQ(*w.Region, (TRegion{{{0, 0, 50, 40}}}));
  EXPECT_EQ(nullbackend::Get().ErrorBoxes.size(), 1u);
}

}  // namespace
