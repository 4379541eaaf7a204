// The one description of a form's look that every backend renders.
#include <gtest/gtest.h>

#include "FormLook.h"
#include "Forms.h"
#include "NullBackend.h"
#include "WinApi.h"

namespace {

namespace nb = nullbackend;

// A form with a panel filling it and an image filling the panel, as the
// snapshot window is built.
struct PanelWithImage {
  explicit PanelWithImage(int border) {
    nb::Reset();
    nb::Get().Border = border;
    // The position is away from the origin on purpose for the checks below: the described
    // rectangles start at 0, 0, so they are relative to the form and not to the screen.
    form.SetBounds(100, 200, 120, 60);
    panel.SetAlign(TAlign::alClient);
    panel.SetCaption("middle-click");
    image.SetAlign(TAlign::alClient);
    form.Impl();  // the window's border metric reaches the bevel
  }
  // Gives the image a bitmap of w by h pixels. The control's own size still comes from its
  // alignment, so the picture may be larger or smaller than the control.
  void ShowPicture(int32_t w, int32_t h) { image.Picture().SetBitmap(*TBitmap::FromScreen({0, 0, w, h}, SRCCOPY)); }

  // The order of these members matters: each control is built with a pointer to the one before it,
  // and destruction runs in reverse, children before parents.
  TForm form{nullptr};
  TPanel panel{nullptr, &form};
  TImage image{nullptr, &panel};
};

TEST(FormLook, BevelFollowsTheBorderMetricAndTheCaptionFontTheDpi) {
  // The bevel width comes from the border alone: it is 2 at both 144 and 192 dpi. The font grows
  // with the dpi: 11 pixels at 96 become 16.5 at 144, expected as 17, and 22 at 192.
  const struct {
    int ppi, border, fontPixels;
  } cases[] = {{96, 1, 11}, {144, 2, 17}, {192, 2, 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ppi);
    PanelWithImage f(c.border);
    const TFormLook look = DescribeLook(f.form, c.ppi);
    const int b = c.border;
    // The vectors are compared in order: top, left, bottom, right. The bars overlap at the
    // corners, so a renderer painting them in this order leaves the shadow on top at the top-right
    // and bottom-left.
    const std::vector<TFormLook::Fill> bevel = {{{0, 0, 120, b}, TColor::clBtnHighlight},
                                                {{0, 0, b, 60}, TColor::clBtnHighlight},
                                                {{0, 60 - b, 120, 60}, TColor::clBtnShadow},
                                                {{120 - b, 0, 120, 60}, TColor::clBtnShadow}};
    EXPECT_EQ(look.Fills, bevel);
    ASSERT_EQ(look.Captions.size(), 1u);
    EXPECT_EQ(look.Captions[0].Text, "middle-click");
    EXPECT_EQ(look.Captions[0].Rect, (TRect{b, b, 120 - b, 60 - b})) << "centred inside the bevel";
    EXPECT_EQ(look.Captions[0].FontPixels, c.fontPixels);
    EXPECT_TRUE(look.Pictures.empty());
  }
}

TEST(FormLook, APictureHidesTheCaptionOnlyWhileItShows) {
  PanelWithImage f(1);
  f.form.Color = TColor::clHighlightText;
  // The image is 118 by 58 at 1, 1. A picture of 500 by 30 is therefore cut at x = 119 but ends by
  // itself at y = 31.
  f.ShowPicture(500, 30);
  // A look describes the form at the moment of the call, so it is taken again after every change
  // below.
  TFormLook look = DescribeLook(f.form, 96);
  EXPECT_EQ(look.Background, TColor::clHighlightText);
  EXPECT_TRUE(look.Captions.empty());
  ASSERT_EQ(look.Pictures.size(), 1u);
  EXPECT_EQ(look.Pictures[0].Control, &f.image);
  EXPECT_EQ(look.Pictures[0].Rect, (TRect{1, 1, 119, 31})) << "unscaled at the top-left, cut at the control's edge";

  f.image.SetVisible(false);
  look = DescribeLook(f.form, 96);
  EXPECT_TRUE(look.Pictures.empty());
  EXPECT_EQ(look.Captions.size(), 1u) << "a hidden picture hides nothing";
  EXPECT_EQ(look.Fills.size(), 4u) << "the bevel stays";

  f.image.SetVisible(true);
  // The image is visible again here, so only the missing picture can bring the caption back.
  f.image.Picture().Assign(nullptr);
  look = DescribeLook(f.form, 96);
  EXPECT_EQ(look.Captions.size(), 1u) << "an empty image hides nothing";
}

TEST(FormLook, APictureDeeperInsideHidesTheCaptionToo) {
  PanelWithImage f(1);
  // Stops the fixture's own image from filling the panel. It has no picture, so the one found
  // below must be the nested one.
  f.image.SetAlign(TAlign::alNone);
  TPanel inner(nullptr, &f.panel);
  inner.SetBounds(10, 10, 40, 20);
  TImage deep(nullptr, &inner);
  deep.SetBounds(0, 0, 40, 20);
  deep.Picture().SetBitmap(*TBitmap::FromScreen({0, 0, 8, 8}, SRCCOPY));
  const TFormLook look = DescribeLook(f.form, 96);
  EXPECT_TRUE(look.Captions.empty());
  ASSERT_EQ(look.Pictures.size(), 1u);
  // The offsets of the parents add up: inner at 10, 10 plus deep at 0, 0, then 8 pixels of
  // picture. The bevel adds nothing, because deep is placed by its bounds and not by alignment.
  EXPECT_EQ(look.Pictures[0].Rect, (TRect{10, 10, 18, 18})) << "in the form's coordinates";
  EXPECT_EQ(look.Fills.size(), 8u) << "both panels have their bevel";
}

TEST(FormLook, HiddenPanelsAndTrackBarsDrawNothing) {
  PanelWithImage f(1);
  TTrackBar bar(nullptr, &f.form);
  bar.SetBounds(0, 40, 120, 20);
  bar.SetAlign(TAlign::alBottom);
  // Hiding the panel takes its bevel and caption along. The bar stays visible, yet it adds no
  // fill, caption or picture to the look.
  f.panel.SetVisible(false);
  const TFormLook look = DescribeLook(f.form, 96);
  EXPECT_TRUE(look.Fills.empty());
  EXPECT_TRUE(look.Captions.empty());
  EXPECT_TRUE(look.Pictures.empty());
}

TEST(FormLook, ALongCaptionIsCutWithAnEllipsisOnACharacterBoundary) {
  // 118 pixels inside the bevel; the null backend's characters are 11/3
  // pixels wide at 96 dpi, so 32 of them fit, the ellipsis being one.
  const std::string e = "\u00e9";  // two bytes in UTF-8
  // Forty characters make 80 bytes. A cut after 31 bytes would split the sixteenth character, so
  // the cut has to count characters: 31 of them, or 62 bytes, stay.
  std::string accents;
  for (int i = 0; i < 40; ++i) accents += e;
  std::string accentsCut;
  for (int i = 0; i < 31; ++i) accentsCut += e;
  // At 11/3 pixels each, 32 characters take about 117.3 of the 118 pixels and 33 take 121. A
  // caption that is too long keeps 31 characters and gains the ellipsis as the 32nd.
  const struct {
    std::string caption, shown;
  } cases[] = {
      {"Quillglass: middle-click to pin again", "Quillglass: middle-click to pin\u2026"},
      {std::string(32, 'x'), std::string(32, 'x')},  // fits exactly: whole
      {std::string(33, 'x'), std::string(31, 'x') + "\u2026"},
      {accents, accentsCut + "\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    // Built anew for each row, so no caption or backend state carries over from the row before.
    PanelWithImage f(1);
    f.panel.SetCaption(c.caption);
    const TFormLook look = DescribeLook(f.form, 96);
    ASSERT_EQ(look.Captions.size(), 1u);
    EXPECT_EQ(look.Captions[0].Text, c.shown);
    EXPECT_EQ(look.Captions[0].Rect, (TRect{1, 1, 119, 59})) << "the area stays the panel's inside";
  }
}

}  // namespace
