// Which backend the Linux program starts on, from the switch, WAYLAND_DISPLAY
// and what the compositor offers; and when the compositor is asked at all.
#include "Choice.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace backend::choice;

namespace {

const Offer kEverything{true, {}, {}, Reader::Screencopy};
const Offer kNoScreencopy{true, {}, {"zwlr_screencopy_manager_v1 (reading the screen)"}, Reader::None};
const Offer kNeither{true, {}, {"zwlr_layer_shell_v1 (placing the veil and the pin)",
                                "zwlr_screencopy_manager_v1 (reading the screen)"}, Reader::None};
const Offer kUnreachable{false, "Connection refused", {}, Reader::None};
const Offer kKWin{true, {}, {}, Reader::KWin};
// XWayland's X display, the screen read through the portal.
const Offer kXWayland{true, {}, {}, Reader::Portal};
const Offer kNoXWayland{true, {}, {"an XWayland display (DISPLAY is not set)"}, Reader::None};

enum Kind { Wayland, XWayland, X11 };  // the candidates' places in the list

// The program's list: native Wayland where the compositor allows it, else
// X11 through XWayland with the portal's pixels, else X11.
std::vector<Candidate> Candidates(std::function<Offer()> probe, Offer xwayland) {
  return {{"wayland", "Wayland", true, std::move(probe), {}},
          {"xwayland", "X11 through XWayland", true, [xwayland] { return xwayland; },
           "X11 through XWayland instead, with the screen read through the desktop's screenshot portal"},
          {"x11", "X11", false, {}, "on X11 instead"}};
}

struct Case {
  std::string name;
  const char* forced;
  const char* waylandDisplay;
  std::optional<Offer> offer;  // nullopt: the compositor must not be asked
  Kind kind;
  std::string noteHas;     // empty: no note
  std::string refusalHas;  // empty: no refusal
  Offer xwayland = kXWayland;  // what the XWayland candidate finds
};

// GoogleTest finds this through the type's namespace and prints the row's name in failures instead
// of its raw bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class BackendChoice : public ::testing::TestWithParam<Case> {};

TEST_P(BackendChoice, PicksAndSays) {
  const Case& c = GetParam();
  int asked = 0;
  const Decision d = Decide(c.forced, c.waylandDisplay, Candidates([&] {
                              ++asked;
                              return c.offer.value_or(kEverything);
                            }, c.xwayland));
  EXPECT_EQ(asked, c.offer ? 1 : 0);
  if (c.refusalHas.empty()) {
    EXPECT_EQ(d.refusal, "");
    EXPECT_EQ(d.chosen, std::size_t(c.kind));
    // Native Wayland reads as the compositor allows, XWayland through the
    // portal, X11 through its own server.
    EXPECT_EQ(d.reader, c.kind == Wayland    ? c.offer.value_or(kEverything).reader
                        : c.kind == XWayland ? Reader::Portal
                                             : Reader::None);
  } else {
    EXPECT_NE(d.refusal.find(c.refusalHas), std::string::npos) << d.refusal;
  }
  if (c.noteHas.empty())
    EXPECT_EQ(d.note, "");
  else
    EXPECT_NE(d.note.find(c.noteHas), std::string::npos) << d.note;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BackendChoice,
    ::testing::Values(
        Case{"X11SessionNeverAsksAWaylandCompositor", nullptr, nullptr, std::nullopt, X11, "", ""},
        Case{"EmptyWaylandDisplayIsNoSession", nullptr, "", std::nullopt, X11, "", ""},
        Case{"WlrootsCompositorIsNative", nullptr, "wayland-1", kEverything, Wayland, "", ""},
        // A session without screencopy (GNOME): XWayland with the portal's
        // pixels, and the user is told why.
        Case{"NoScreencopyRunsOnXWaylandAndSaysWhy", nullptr, "wayland-0", kNoScreencopy, XWayland,
             "zwlr_screencopy_manager_v1", ""},
        Case{"NoteSaysThePortalReadsTheScreen", nullptr, "wayland-0", kNeither, XWayland,
             "; running X11 through XWayland instead, with the screen read through the desktop's screenshot portal",
             ""},
        Case{"NoteNamesEveryMissingPiece", nullptr, "wayland-0", kNeither, XWayland,
             "zwlr_layer_shell_v1 (placing the veil and the pin); zwlr_screencopy_manager_v1", ""},
        Case{"UnreachableCompositorFallsBackAndSaysSo", nullptr, "wayland-9", kUnreachable, XWayland,
             "Connection refused", ""},
        // No X display either: plain X11 is the last resort, and the note
        // still says what the compositor lacked.
        Case{"NoXWaylandDisplayEndsOnX11", nullptr, "wayland-0", kNeither, X11, "zwlr_layer_shell_v1", "",
             kNoXWayland},
        Case{"SwitchXWaylandAsksNoCompositor", "xwayland", "wayland-0", std::nullopt, XWayland, "", ""},
        Case{"SwitchXWaylandRefusesWithoutADisplay", "xwayland", "wayland-0", std::nullopt, XWayland, "",
             "DISPLAY is not set", kNoXWayland},
        Case{"SwitchXWaylandRefusesWithoutASession", "xwayland", nullptr, std::nullopt, XWayland, "",
             "WAYLAND_DISPLAY"},
        Case{"SwitchX11OverridesACapableCompositor", "x11", "wayland-1", std::nullopt, X11, "", ""},
        Case{"SwitchWaylandOnACapableCompositor", "wayland", "wayland-1", kEverything, Wayland, "", ""},
        Case{"SwitchWaylandRefusesWhatIsMissing", "wayland", "wayland-0", kNoScreencopy, Wayland, "",
             "zwlr_screencopy_manager_v1"},
        Case{"SwitchWaylandRefusesWithoutASession", "wayland", nullptr, std::nullopt, Wayland, "",
             "WAYLAND_DISPLAY"},
        Case{"SwitchWaylandRefusesAnUnreachableCompositor", "wayland", "wayland-9", kUnreachable, Wayland, "",
             "Connection refused"},
        Case{"UnknownSwitchValueIsRefusedByName", "wl", "wayland-1", std::nullopt, X11, "", "=wl is not a backend: use wayland or xwayland or x11"},
        Case{"EmptySwitchIsTheAutomaticChoice", "", "wayland-1", kEverything, Wayland, "", ""},
        // KDE Plasma: no screencopy, but KWin's interface reads the screen.
        Case{"KWinIsNativeAndSaysNothing", nullptr, "wayland-0", kKWin, Wayland, "", ""},
        Case{"SwitchWaylandOnKWin", "wayland", "wayland-0", kKWin, Wayland, "", ""}),
    [](const auto& info) { return info.param.name; });

// What the compositor showed, as the native candidate's offer: which reader,
// what it lacks, and whether KWin is asked at all.
struct OfferCase {
  std::string name;
  bool reached;
  std::vector<std::string> missing;  // besides a reader
  bool screencopy;
  std::optional<bool> kwin;  // what KWin's interface answers; nullopt: it must not be asked
  Reader reader;
  std::vector<std::string> wantMissing;
};

std::ostream& operator<<(std::ostream& os, const OfferCase& c) { return os << c.name; }

class WaylandOfferFrom : public ::testing::TestWithParam<OfferCase> {};

TEST_P(WaylandOfferFrom, TheCompositorsWays) {
  const OfferCase& c = GetParam();
  int asked = 0;
  const Offer o = WaylandOffer(c.reached, c.reached ? "" : "Connection refused", c.missing, c.screencopy, [&] {
    ++asked;
    return c.kwin.value_or(true);
  });
  EXPECT_EQ(asked, c.kwin ? 1 : 0);
  EXPECT_EQ(o.reached, c.reached);
  if (!c.reached) EXPECT_EQ(o.why, "Connection refused");
  EXPECT_EQ(o.reader, c.reader);
  EXPECT_EQ(o.missing, c.wantMissing);
}

const std::string kLayerShell = "zwlr_layer_shell_v1 (placing the veil and the pin)";

INSTANTIATE_TEST_SUITE_P(
    Table, WaylandOfferFrom,
    ::testing::Values(
        OfferCase{"WlrootsReadsThroughScreencopy", true, {}, true, std::nullopt, Reader::Screencopy, {}},
        OfferCase{"KWinReadsThroughItsInterface", true, {}, false, true, Reader::KWin, {}},
        OfferCase{"NeitherLacksAReader", true, {}, false, false, Reader::None,
                  {"zwlr_screencopy_manager_v1 or KWin's org.kde.KWin.ScreenShot2 (reading the screen)"}},
        // GNOME: no layer shell, no screencopy; KWin's interface is not asked.
        OfferCase{"NoLayerShellListsBothAndAsksNoBus", true, {kLayerShell}, false, std::nullopt, Reader::None,
                  {kLayerShell, "zwlr_screencopy_manager_v1 (reading the screen)"}},
        OfferCase{"NoLayerShellWithScreencopy", true, {kLayerShell}, true, std::nullopt, Reader::None, {kLayerShell}},
        OfferCase{"UnreachableAsksNothing", false, {}, false, std::nullopt, Reader::None, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
