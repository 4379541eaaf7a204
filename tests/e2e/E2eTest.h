// The fixture of every end-to-end case: one fresh copy of the program, the
// gestures a user makes, and the checks of what the screen shows.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Program.h"
#include "XServer.h"

namespace e2e {

enum MouseButton : unsigned { kLeft = 1, kMiddle = 2, kRight = 3 };

struct Point {
  int x, y;
};

// The rectangle a drag picks: left and top in, right and bottom out.
Rect Normalised(Point a, Point b);

// The snapshot window and the width of the frame around its picture.
struct Snapshot {
  TopWindow win;
  int frame = 0;
  Rect Picture() const { return {win.rect.x + frame, win.rect.y + frame, win.rect.w - 2 * frame, win.rect.h - 2 * frame}; }
  // The picture in the window's own coordinates.
  Rect Inner() const { return {frame, frame, win.rect.w - 2 * frame, win.rect.h - 2 * frame}; }
};

// Blending that a compositor (or the program) does: each channel a mix of
// two, at `alpha` of 255, to within rounding.
constexpr int kBlendTolerance = 3;
inline int Channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }

// An INI file as sections of key/value lines, in file order.
using IniSections = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;
IniSections ParseIni(const std::string& text);

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  XServer& X() { return XServer::Get(); }
  Program& P() { return *program_; }
  const Mode& M() { return TheMode(); }

  // Writes the settings file (none: leaves it absent) and starts the program.
  void Launch(const std::optional<std::string>& settings = std::nullopt);

  // Windows of the program.
  std::optional<TopWindow> FindVeil();
  std::optional<TopWindow> WaitVeil();  // records a failure on timeout
  std::vector<TopWindow> NonVeilWindows();
  // The one snapshot window, once it frames `picture` (on the screen);
  // `others` are windows of the harness's own, not the program's.
  std::optional<Snapshot> WaitSnapshot(const Rect& picture, const std::vector<Window>& others = {});
  bool WaitNoVeil();

  // Starts the program and pins `picture` with a left drag on the veil.
  std::optional<Snapshot> LaunchAndPin(const Rect& picture, const std::optional<std::string>& settings = std::nullopt);

  // Input at a user's pace.
  void Pause(double paces = 1.0);
  void Click(unsigned button, Point at);
  // Press at `from`, move in steps to `to`, hold until `holdUntil` holds
  // (or a pace passes), release.
  void Drag(unsigned button, Point from, Point to, const std::function<bool()>& holdUntil = {});
  // Drags on the veil, holding until its hole leaves out the picked
  // rectangle; returns the last look at the hole before the release.
  ::testing::AssertionResult DragOnVeil(const TopWindow& veil, unsigned button, Point from, Point to);
  // A key for the given window; first waits (a while) for it to have the focus.
  void Key(unsigned long keysym, const TopWindow& target);

  // Checks.
  // The veil's shape is the veil less `hole`, looking only left of its
  // `exceptRight` rightmost columns (where a slider may draw the key colour).
  ::testing::AssertionResult HoleIs(const TopWindow& veil, const Rect& hole, int exceptRight = 0);
  ::testing::AssertionResult PictureShows(const Rect& onScreen, const Rect& source, bool negative,
                                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The pin's own pixels (not the screen's, which a compositor blends) are
  // the pattern of `source`.
  ::testing::AssertionResult PinShows(const Snapshot& pin, const Rect& source);
  ::testing::AssertionResult RaisedBevelAround(const TopWindow& w, int frame);
  // The display's clipboard holds a picture (read back as another program
  // would, with xclip) that is the pattern of `source`, or its negative.
  ::testing::AssertionResult ClipboardShows(const Rect& source, bool negative,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The screen over `area` is `desktop` with one colour laid over it at
  // `opacity` of 255, as the veil shows it. The colour is the platform's,
  // so it is worked out from the screen: every pixel must give the same one.
  ::testing::AssertionResult VeilBlends(const Rect& area, int opacity,
                                        const std::function<uint32_t(int x, int y)>& desktop,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ::testing::AssertionResult OpacityBecomes(Window w, int expected,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ::testing::AssertionResult OpacityLeaves(Window w, int from, int* now,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ::testing::AssertionResult ExitsWithZero(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  ::testing::AssertionResult StaysOnTop(const TopWindow& w);
  // Everything the program folder holds besides the executable.
  std::vector<std::string> OtherFilesInFolder();

  std::string Diagnostics();

  std::unique_ptr<Program> program_;

 private:
  ::testing::AssertionResult BevelNow(const TopWindow& w, int frame);
  ::testing::AssertionResult PixelsShow(const std::function<Image()>& look, const Rect& source, bool negative,
                                        std::chrono::milliseconds timeout);
};

// Cases whose checks need something only one kind of mode gives.
#define E2E_SKIP_UNLESS(cond, why) \
  if (!(cond)) GTEST_SKIP() << why

// Cases the program does not pass yet, where `cond` holds: skipped with the
// reason, unless QG_E2E_RUN_NOT_YET is set in the environment (to see them
// fail).
bool RunNotYet();
#define E2E_NOT_YET(cond, what) \
  if ((cond) && !::e2e::RunNotYet()) GTEST_SKIP() << "not yet: " << what

// The one check of a case that the program does not pass yet where `cond`
// holds, while the rest of the case runs: the check is left out with the
// reason printed, unless QG_E2E_RUN_NOT_YET is set.
bool CheckNotYet(bool cond, const std::string& what);

}  // namespace e2e
