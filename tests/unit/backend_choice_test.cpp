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

enum Kind { Wayland, X11 };  // the candidates' places in the list

// The program's list: native Wayland where the compositor allows it, else X11.
std::vector<Candidate> Candidates(std::function<Offer()> probe) {
  return {{"wayland", "Wayland", true, std::move(probe), {}},
          {"x11", "X11", false, {}, "through XWayland instead, where the veil may be opaque and the copy black"}};
}

struct Case {
  std::string name;
  const char* forced;
  const char* waylandDisplay;
  std::optional<Offer> offer;  // nullopt: the compositor must not be asked
  Kind kind;
  std::string noteHas;     // empty: no note
  std::string refusalHas;  // empty: no refusal
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class BackendChoice : public ::testing::TestWithParam<Case> {};

TEST_P(BackendChoice, PicksAndSays) {
  const Case& c = GetParam();
  int asked = 0;
  const Decision d = Decide(c.forced, c.waylandDisplay, Candidates([&] {
                              ++asked;
                              return c.offer.value_or(kEverything);
                            }));
  EXPECT_EQ(asked, c.offer ? 1 : 0);
  if (c.refusalHas.empty()) {
    EXPECT_EQ(d.refusal, "");
    EXPECT_EQ(d.chosen, std::size_t(c.kind));
    // Native Wayland reads through screencopy; X11 through its own server.
    EXPECT_EQ(d.reader, c.kind == Wayland ? Reader::Screencopy : Reader::None);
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
        // A session without screencopy (KDE, GNOME): XWayland, and the user is told why.
        Case{"NoScreencopyRunsOnXWaylandAndSaysWhy", nullptr, "wayland-0", kNoScreencopy, X11,
             "zwlr_screencopy_manager_v1", ""},
        Case{"NoteSaysTheCopyMayBeBlack", nullptr, "wayland-0", kNeither, X11, "the copy black", ""},
        Case{"NoteNamesEveryMissingPiece", nullptr, "wayland-0", kNeither, X11,
             "zwlr_layer_shell_v1 (placing the veil and the pin); zwlr_screencopy_manager_v1", ""},
        Case{"UnreachableCompositorFallsBackAndSaysSo", nullptr, "wayland-9", kUnreachable, X11,
             "Connection refused", ""},
        Case{"SwitchX11OverridesACapableCompositor", "x11", "wayland-1", std::nullopt, X11, "", ""},
        Case{"SwitchWaylandOnACapableCompositor", "wayland", "wayland-1", kEverything, Wayland, "", ""},
        Case{"SwitchWaylandRefusesWhatIsMissing", "wayland", "wayland-0", kNoScreencopy, Wayland, "",
             "zwlr_screencopy_manager_v1"},
        Case{"SwitchWaylandRefusesWithoutASession", "wayland", nullptr, std::nullopt, Wayland, "",
             "WAYLAND_DISPLAY"},
        Case{"SwitchWaylandRefusesAnUnreachableCompositor", "wayland", "wayland-9", kUnreachable, Wayland, "",
             "Connection refused"},
        Case{"UnknownSwitchValueIsRefusedByName", "wl", "wayland-1", std::nullopt, X11, "", "=wl is not a backend: use wayland or x11"},
        Case{"EmptySwitchIsTheAutomaticChoice", "", "wayland-1", kEverything, Wayland, "", ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
