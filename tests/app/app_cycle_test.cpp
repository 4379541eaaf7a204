// The whole program over the null backend: start-up, capture cycles and the
// snapshot window's controls, with scripted input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "NullBackend.h"
#include "WinApi.h"
#include "Profile.h"
#include "uCapture.h"
#include "uMain.h"
#include "uOptions.h"

namespace nb = nullbackend;
namespace fs = std::filesystem;
using enum TMouseButton;
using backend::Key;

namespace {

fs::path SettingsFile() {
  fs::path exe(platform::ExecutablePath());
  return exe.replace_extension(".ini");
}

// Whether the overlay's window region takes in a point of the window.
bool Covers(const TForm* form, int32_t x, int32_t y) {
  const auto& region = nb::WindowOf(form)->Region;
  return !region || region->Contains(x, y);
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Application;
    Application = &app_;
    nb::Reset();
    fs::remove(SettingsFile());
    CaptureX = CaptureY = 0;
  }
  void TearDown() override {
    Application = saved_;
    frmMain = nullptr;
    frmCapture = nullptr;
    fs::remove(SettingsFile());
  }

  void WriteSettings(const std::string& text) {
    std::ofstream(SettingsFile(), std::ios::binary) << text;
  }

  // The start-up sequence up to the message loop; the first capture plays
  // whatever input is queued.
  void Start() {
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(frmMain);
    Application->CreateForm(frmCapture);
  }
  void RunToEnd() {
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(nb::Get().Input.empty()) << "scripted input left over";
  }
  void Drag(TMouseButton b, TPoint from, TPoint to) {
    nb::Press(b, from);
    nb::Move(to);
    nb::Release(b, to);
  }

  nb::Window& Main() {
    nb::Window* w = nb::WindowOf(frmMain);
    EXPECT_NE(w, nullptr);
    return *w;
  }
  const nb::Bitmap* Picture() {
    auto* bmp = frmMain->imgCapture->Picture().Bitmap();
    return bmp ? static_cast<const nb::Bitmap*>(bmp->Impl()) : nullptr;
  }
  static TfrmCapture* Overlay() {
    nb::Window* w = nb::ActiveWindow();
    return w ? dynamic_cast<TfrmCapture*>(w->Form) : nullptr;
  }

  TApplication app_;
  TApplication* saved_ = nullptr;
};

TEST_F(ProgramTest, OneCapturePinsThePictureOverItsSource) {
  Drag(mbLeft, {100, 100}, {300, 250});
  Start();

  ASSERT_NE(Picture(), nullptr);
  EXPECT_EQ(Picture()->Source.Rect, (TRect{100, 100, 300, 250}));
  EXPECT_FALSE(Picture()->Source.Invert);
  EXPECT_EQ(Main().Bounds, (TRect{99, 99, 301, 251}));
  EXPECT_TRUE(Main().Visible);
  EXPECT_EQ(Main().Alpha, 100);
  EXPECT_GE(Main().RaisedCount, 1);
  EXPECT_EQ(frmMain->imgCapture->OriginInForm(), (TPoint{1, 1}));
  EXPECT_EQ(frmMain->imgCapture->Width(), 200);
  EXPECT_EQ(frmMain->imgCapture->Height(), 150);
  EXPECT_TRUE(frmMain->ShowInTaskbar);
  EXPECT_EQ(frmMain->FormStyle, TFormStyle::fsStayOnTop);
  EXPECT_EQ(CaptureX, 100);
  EXPECT_EQ(CaptureY, 100);
  EXPECT_EQ(nb::Windows().size(), 1u) << "the overlay of the cycle is gone; frmCapture was never shown";
  EXPECT_FALSE(Application->TerminateRequested());

  nb::Key(Key::Escape);
  RunToEnd();
  EXPECT_FALSE(fs::exists(SettingsFile())) << "AutoSave is off";
  EXPECT_TRUE(nb::Get().ErrorBoxes.empty());
}

struct DragCase {
  const char* name;
  const char* settings;
  std::vector<std::pair<TMouseButton, TPoint>> presses;  // in order
  TPoint release;
  TMouseButton releaseButton;
  std::optional<TRect> grab;  // none: nothing picked
  uint32_t rop;
};

// By name: in test listings and failures, not as a dump of its bytes.
void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class DragTest : public ProgramTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DragTest, GrabsTheNormalisedRectangle) {
  const DragCase& c = GetParam();
  WriteSettings(c.settings);
  CaptureX = 7;
  CaptureY = 8;
  for (auto [b, p] : c.presses) nb::Press(b, p);
  nb::Move(c.release);
  nb::Release(c.releaseButton, c.release);
  Start();

  if (c.grab) {
    ASSERT_EQ(nb::Get().Grabs.size(), 1u);
    EXPECT_EQ(nb::Get().Grabs[0].Rect, *c.grab);
    EXPECT_EQ(nb::Get().Grabs[0].Invert, c.rop == SRCINVERT);
    EXPECT_EQ(CaptureX, c.grab->Left);
    EXPECT_EQ(CaptureY, c.grab->Top);
    EXPECT_EQ(Main().Bounds, (TRect{c.grab->Left - 1, c.grab->Top - 1, c.grab->Right + 1, c.grab->Bottom + 1}));
    nb::Key(Key::Escape);
  } else {
    EXPECT_TRUE(nb::Get().Grabs.empty());
    EXPECT_EQ(CaptureX, 7);
    EXPECT_EQ(CaptureY, 8);
    EXPECT_TRUE(Application->TerminateRequested());
  }
  RunToEnd();
  if (!c.grab) {
    EXPECT_EQ(Main().ShownOrder, 0u) << "the empty main window must never show";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drags, DragTest,
    ::testing::Values(
        DragCase{"DownRight", "", {{mbLeft, {100, 100}}}, {300, 250}, mbLeft, TRect{100, 100, 300, 250}, SRCCOPY},
        DragCase{"UpLeft", "", {{mbLeft, {300, 250}}}, {100, 100}, mbLeft, TRect{100, 100, 300, 250}, SRCCOPY},
        DragCase{"DownLeft", "", {{mbLeft, {100, 100}}}, {40, 300}, mbLeft, TRect{40, 100, 100, 300}, SRCCOPY},
        DragCase{"SameColumn", "", {{mbLeft, {100, 100}}}, {100, 105}, mbLeft, TRect{100, 100, 100, 105}, SRCCOPY},
        DragCase{"SameRow", "", {{mbLeft, {100, 100}}}, {90, 100}, mbLeft, TRect{90, 100, 100, 100}, SRCCOPY},
        DragCase{"OnePixelColumn", "", {{mbLeft, {100, 100}}}, {101, 103}, mbLeft, TRect{100, 100, 101, 103}, SRCCOPY},
        DragCase{"ClickWithoutMove", "", {{mbLeft, {100, 100}}}, {100, 100}, mbLeft, std::nullopt, 0},
        DragCase{"Middle", "", {{mbMiddle, {10, 20}}}, {30, 40}, mbMiddle, TRect{10, 20, 30, 40}, SRCINVERT},
        DragCase{"MiddleUpLeft", "", {{mbMiddle, {30, 40}}}, {10, 20}, mbMiddle, TRect{10, 20, 30, 40}, SRCINVERT},
        DragCase{"InvertOption", "[Options]\nInvertColors=1\n", {{mbLeft, {10, 20}}}, {30, 40}, mbLeft,
                 TRect{10, 20, 30, 40}, SRCINVERT},
        DragCase{"InvertOptionAndMiddle", "[Options]\nInvertColors=1\n", {{mbMiddle, {10, 20}}}, {30, 40}, mbMiddle,
                 TRect{10, 20, 30, 40}, SRCINVERT},
        DragCase{"MiddleThenLeftStaysInverted", "", {{mbMiddle, {5, 5}}, {mbLeft, {10, 20}}}, {30, 40}, mbLeft,
                 TRect{10, 20, 30, 40}, SRCINVERT},
        DragCase{"RightPressAbandons", "", {{mbLeft, {10, 20}}, {mbRight, {30, 40}}}, {30, 40}, mbRight,
                 std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, CancellingTheVeilEndsWithoutShowingOrSaving) {
  for (Key cancel : {Key::Escape, Key::Unknown}) {
    SCOPED_TRACE(cancel == Key::Escape ? "Escape" : "right click");
    TApplication fresh;
    Application = &fresh;
    nb::Reset();
    WriteSettings("[Options]\nAutoSave=1\n");
    const std::string before = ReadFile(SettingsFile());
    if (cancel == Key::Escape)
      nb::Key(cancel);
    else {
      nb::Press(mbRight, {50, 50});
      nb::Release(mbRight, {50, 50});
    }
    Start();
    EXPECT_TRUE(Application->TerminateRequested());
    RunToEnd();
    EXPECT_EQ(Main().ShownOrder, 0u);
    EXPECT_EQ(ReadFile(SettingsFile()), before);
    Application = &app_;
  }
}

// One veil at a time: the copy holds the claim while its veil is up and
// only then; a veil whose claim another copy took in the meantime shows
// nothing. (A start while another copy's veil is up ends in the program's
// start-up: the e2e suite's second copy.)
TEST_F(ProgramTest, TheVeilIsClaimedWhileItIsUp) {
  nb::Do([this] {
    EXPECT_NE(Overlay(), nullptr);
    EXPECT_TRUE(nb::Get().VeilClaimed);
  });
  Drag(mbLeft, {10, 10}, {30, 40});
  Start();
  EXPECT_FALSE(nb::Get().VeilClaimed) << "the pin is up, the veil is gone";
  nb::Key(Key::Escape);
  RunToEnd();
}

TEST_F(ProgramTest, AVeilWhoseClaimIsTakenShowsNothingAndEnds) {
  Application->Initialize();
  nb::Get().VeilClaimedByOther = true;  // came up after this copy started
  Application->MainFormOnTaskBar = true;
  Application->CreateForm(frmMain);
  Application->CreateForm(frmCapture);
  EXPECT_TRUE(Application->TerminateRequested());
  RunToEnd();
  for (const auto& w : nb::Get().Destroyed) EXPECT_EQ(w.ShownOrder, 0u) << "a window was shown";
  EXPECT_EQ(Main().ShownOrder, 0u);
}

TEST_F(ProgramTest, ReleaseWithoutPressDoesNothingButRightCloses) {
  nb::Release(mbLeft, {10, 10});
  nb::Release(mbMiddle, {20, 20});
  nb::Do([this] { EXPECT_NE(Overlay(), nullptr) << "still picking"; });
  nb::Release(mbRight, {30, 30});
  Start();
  EXPECT_TRUE(Application->TerminateRequested());
  RunToEnd();
}

TEST_F(ProgramTest, MovesBeforeAPressCutNoHole) {
  nb::Move({10, 10});
  nb::Move({200, 200});
  nb::Do([] {
    ASSERT_NE(Overlay(), nullptr);
    EXPECT_FALSE(nb::WindowOf(Overlay())->Region.has_value());
  });
  nb::Key(Key::Escape);
  Start();
  RunToEnd();
}

TEST_F(ProgramTest, TheHoleFollowsTheDragAndStopsOnARightPress) {
  nb::Press(mbLeft, {100, 100});
  nb::Move({50, 300});
  nb::Do([] {
    ASSERT_TRUE(nb::WindowOf(Overlay())->Region.has_value());
    auto covered = [](int x, int y) { return Covers(Overlay(), x, y); };
    // The hole is columns 50..99, rows 100..299.
    EXPECT_FALSE(covered(50, 100));
    EXPECT_FALSE(covered(99, 299));
    EXPECT_TRUE(covered(49, 150));
    EXPECT_TRUE(covered(100, 150));
    EXPECT_TRUE(covered(70, 99));
    EXPECT_TRUE(covered(70, 300));
  });
  nb::Press(mbRight, {50, 300});
  nb::Move({400, 400});
  nb::Do([] {
    auto covered = [](int x, int y) { return Covers(Overlay(), x, y); };
    EXPECT_FALSE(covered(60, 150)) << "the hole keeps its last shape";
    EXPECT_TRUE(covered(300, 350));
  });
  nb::Release(mbRight, {400, 400});
  Start();
  EXPECT_TRUE(nb::Get().Grabs.empty());
  RunToEnd();
}

// With a monitor left of and above the primary one, the veil's corner is
// negative; the hole must still lie under the dragged rectangle, and the grab
// and the placement stay in screen coordinates.
TEST_F(ProgramTest, DesktopWithANegativeCorner) {
  nb::Get().Desktop = {-1920, -200, 1920, 1080};
  nb::Press(mbLeft, {-1000, 50});
  nb::Move({-1100, 20});
  nb::Do([] {
    nb::Window* w = nb::WindowOf(Overlay());
    EXPECT_EQ(w->Bounds, (TRect{-1920, -200, 1920, 1080}));
    ASSERT_TRUE(w->Region.has_value());
    auto covered = [](int sx, int sy) { return Covers(Overlay(), sx + 1920, sy + 200); };  // screen point
    EXPECT_FALSE(covered(-1100, 20));
    EXPECT_FALSE(covered(-1001, 49));
    EXPECT_TRUE(covered(-1000, 49));
    EXPECT_TRUE(covered(-1101, 20));
    EXPECT_TRUE(covered(-1050, 50));
    EXPECT_TRUE(covered(-1050, 19));
  });
  nb::Release(mbLeft, {-1100, 20});
  Start();
  ASSERT_EQ(nb::Get().Grabs.size(), 1u);
  EXPECT_EQ(nb::Get().Grabs[0].Rect, (TRect{-1100, 20, -1000, 50}));
  EXPECT_EQ(CaptureX, -1100);
  EXPECT_EQ(Main().Bounds, (TRect{-1101, 19, -999, 51}));
  nb::Key(Key::Escape);
  RunToEnd();
}

// At a high DPI the border metric grows; the bevel grows with it, so the
// picture still lies over its source.
TEST_F(ProgramTest, BorderMetricAndBevelAgreeAtHighDpi) {
  nb::Get().Border = 2;
  nb::Get().PixelsPerInch = 192;
  Drag(mbLeft, {100, 100}, {300, 250});
  Start();
  EXPECT_EQ(Main().Bounds, (TRect{98, 98, 302, 252}));
  TPoint origin = frmMain->imgCapture->OriginInForm();
  EXPECT_EQ(Main().Bounds.Left + origin.X, 100);
  EXPECT_EQ(Main().Bounds.Top + origin.Y, 100);
  EXPECT_EQ(frmMain->imgCapture->Width(), 200);
  EXPECT_EQ(frmMain->imgCapture->Height(), 150);
  EXPECT_EQ(frmMain->tbOpacity->Height(), 90) << "the layout scales with the DPI";
  nb::Key(Key::Escape);
  RunToEnd();
}

TEST_F(ProgramTest, AFailedGrabShowsItsErrorAndEnds) {
  nb::Get().GrabFails = true;
  Drag(mbLeft, {100, 100}, {300, 250});
  Start();
  ASSERT_EQ(nb::Get().ErrorBoxes.size(), 1u);
  EXPECT_NE(nb::Get().ErrorBoxes[0].find("screen"), std::string::npos);
  EXPECT_EQ(nb::Windows().size(), 1u) << "no hidden overlay left behind";
  EXPECT_EQ(frmMain->imgCapture->Picture().Bitmap(), nullptr);
  EXPECT_TRUE(Application->TerminateRequested());
  RunToEnd();
  EXPECT_EQ(Main().ShownOrder, 0u);
}

TEST_F(ProgramTest, SnapshotWindowControls) {
  WriteSettings("[Options]\nAutoSave=1\nOpacityImage=120\n[Other]\nkeep=me\n");
  Drag(mbLeft, {100, 100}, {300, 250});
  Start();
  const TRect pinned{99, 99, 301, 251};
  ASSERT_EQ(Main().Bounds, pinned);

  // Space shows the slider below the picture and takes it away again.
  nb::Key(Key::Space);
  nb::Do([&] {
    EXPECT_TRUE(frmMain->tbOpacity->Visible());
    EXPECT_EQ(Main().Bounds, (TRect{99, 99, 301, 251 + 45}));
    EXPECT_EQ(frmMain->imgCapture->OriginInForm(), (TPoint{1, 1}));
    EXPECT_EQ(frmMain->imgCapture->Height(), 150);
    EXPECT_EQ(frmMain->tbOpacity->BoundsRect(), (TRect{0, 152, 202, 197}));
  });
  // The slider sets the opacity, confined to its range, and not the option.
  nb::Do([&] { frmMain->tbOpacity->DispatchPositionChange(10); });
  nb::Do([&] { EXPECT_EQ(Main().Alpha, 50); });
  nb::Do([&] { frmMain->tbOpacity->DispatchPositionChange(240); });
  nb::Do([&] { EXPECT_EQ(Main().Alpha, 240); });
  nb::Key(Key::Space);
  nb::Do([&] {
    EXPECT_FALSE(frmMain->tbOpacity->Visible());
    EXPECT_EQ(Main().Bounds, pinned);
  });
  // A left press hands the window to the system's move; the slider then
  // shows below the window where it now is.
  nb::Do([] { nb::Get().MoveBy = {30, 40}; });
  nb::Press(mbLeft, {150, 150});
  nb::Release(mbLeft, {180, 190});
  nb::Do([&] {
    EXPECT_EQ(Main().SystemMoves, 1);
    EXPECT_EQ(Main().Bounds, (TRect{129, 139, 331, 291}));
    // The pin is no overlay: its backend hears of neither.
    EXPECT_EQ(Main().DragsBegun, 0);
    EXPECT_EQ(Main().OverlayShows, 0);
  });
  nb::Key(Key::Space);
  nb::Do([&] { EXPECT_EQ(Main().Bounds, (TRect{129, 139, 331, 291 + 45})); });
  nb::Key(Key::Space);
  nb::Do([&] { EXPECT_EQ(Main().Bounds, (TRect{129, 139, 331, 291})); });
  // Other keys and buttons' presses do nothing.
  nb::Key(Key::A);
  nb::Press(mbRight, {150, 150});
  nb::Press(mbMiddle, {150, 150});
  nb::Do([&] {
    EXPECT_TRUE(Main().Visible);
    EXPECT_EQ(Main().SystemMoves, 1);
  });
  nb::Release(mbRight, {150, 150});
  RunToEnd();

  const std::string ini = ReadFile(SettingsFile());
  for (const char* line : {"AutoSave=1", "OpacityImage=120", "OpacityGrab=100", "InvertColors=0", "keep=me"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << " in\n" << ini;
}

// Ctrl+C puts the pin's picture on the clipboard (the bitmap as pinned:
// plain or negative, its full size, no frame) and the pin stays; C without
// Ctrl, or with Alt too, does nothing. Other modifiers do not matter.
struct CopyCase {
  const char* name;
  TMouseButton button;
  TShiftState shift;
  bool copies;
};
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class CopyKeys : public ProgramTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(CopyKeys, CtrlCCopiesThePictureAndThePinStays) {
  const CopyCase& c = GetParam();
  Drag(c.button, {100, 100}, {300, 250});
  Start();
  const TRect pinned = Main().Bounds;
  nb::Key(backend::KeyAt(Key::A, 2), c.shift);
  nb::Do([&] {
    EXPECT_TRUE(Main().Visible);
    EXPECT_EQ(Main().Bounds, pinned);
    EXPECT_FALSE(Application->TerminateRequested());
    ASSERT_EQ(nb::Get().Clipboard.size(), c.copies ? 1u : 0u);
    if (!c.copies) return;
    const nb::Copied& copied = nb::Get().Clipboard[0];
    EXPECT_EQ(copied.Source.Rect, (TRect{100, 100, 300, 250}));
    EXPECT_EQ(copied.Source.Invert, c.button == mbMiddle);
    EXPECT_EQ(copied.Width, 200);
    EXPECT_EQ(copied.Height, 150);
  });
  nb::Key(Key::Escape);
  RunToEnd();
}

INSTANTIATE_TEST_SUITE_P(Keys, CopyKeys,
                         testing::Values(CopyCase{"CtrlC", mbLeft, ssCtrl, true},
                                         CopyCase{"CtrlCOnANegative", mbMiddle, ssCtrl, true},
                                         CopyCase{"CtrlShiftC", mbLeft, ssCtrl | ssShift, true},
                                         CopyCase{"C", mbLeft, 0, false},
                                         CopyCase{"ShiftC", mbLeft, ssShift, false},
                                         CopyCase{"CtrlAltC", mbLeft, ssCtrl | ssAlt, false}),
                         [](const testing::TestParamInfo<CopyCase>& i) { return std::string(i.param.name); });

// A clipboard that cannot be had says so in an error box; the pin stays.
TEST_F(ProgramTest, ACopyThatFailsSaysSoAndThePinStays) {
  Drag(mbLeft, {100, 100}, {300, 250});
  Start();
  nb::Do([] { nb::Get().ClipboardFails = true; });
  nb::Key(backend::KeyAt(Key::A, 2), ssCtrl);
  nb::Do([&] {
    ASSERT_EQ(nb::Get().ErrorBoxes.size(), 1u);
    EXPECT_NE(nb::Get().ErrorBoxes[0].find("clipboard"), std::string::npos);
    EXPECT_TRUE(Main().Visible);
  });
  nb::Key(Key::Escape);
  RunToEnd();
}

TEST_F(ProgramTest, RecaptureReplacesThePictureInTheSameWindow) {
  Drag(mbLeft, {100, 100}, {300, 250});
  Start();
  nb::Key(Key::Space);  // a shown slider goes with the recapture
  nb::Press(mbMiddle, {150, 150});
  nb::Release(mbMiddle, {150, 150});
  nb::Do([&] {
    EXPECT_FALSE(Main().Visible) << "hidden while the veil is up";
    EXPECT_EQ(frmMain->imgCapture->Picture().Bitmap(), nullptr);
    ASSERT_NE(Overlay(), nullptr);
  });
  Drag(mbLeft, {520, 530}, {500, 500});
  nb::Do([&] {
    EXPECT_TRUE(Main().Visible);
    EXPECT_EQ(Main().Bounds, (TRect{499, 499, 521, 531}));
    EXPECT_FALSE(frmMain->tbOpacity->Visible());
    ASSERT_NE(Picture(), nullptr);
    EXPECT_EQ(Picture()->Source.Rect, (TRect{500, 500, 520, 530}));
  });
  nb::Key(Key::Escape);
  RunToEnd();
}

// A recapture that brings nothing ends the program, without saving, whether
// the user cancels, the grab fails or the veil cannot even be made; an error
// is shown, and no process is left running without a window.
TEST_F(ProgramTest, RecaptureWithoutAPictureEnds) {
  enum class How { Cancel, GrabFails, NoVeil };
  for (How how : {How::Cancel, How::GrabFails, How::NoVeil}) {
    SCOPED_TRACE(int(how));
    TApplication fresh;
    Application = &fresh;
    nb::Reset();
    WriteSettings("[Options]\nAutoSave=1\n");
    const std::string before = ReadFile(SettingsFile());
    Drag(mbLeft, {100, 100}, {300, 250});
    Start();
    nb::Press(mbMiddle, {150, 150});
    if (how == How::NoVeil) nb::Do([] { nb::Get().WindowsBeforeFailure = 0; });
    nb::Release(mbMiddle, {150, 150});
    if (how == How::GrabFails) {
      nb::Do([] { nb::Get().GrabFails = true; });
      Drag(mbLeft, {10, 10}, {20, 20});
    }
    if (how == How::Cancel) nb::Key(Key::Escape);
    RunToEnd();
    EXPECT_FALSE(Main().Visible);
    EXPECT_EQ(nb::Get().ErrorBoxes.size(), how == How::Cancel ? 0u : 1u);
    EXPECT_EQ(ReadFile(SettingsFile()), before);
    Application = &app_;
  }
}

// The first veil cannot be made: the error is shown and the program ends
// instead of showing an empty window.
TEST_F(ProgramTest, FirstVeilThatCannotBeMadeEnds) {
  nb::Get().WindowsBeforeFailure = 1;  // the main window's own
  Start();
  ASSERT_EQ(nb::Get().ErrorBoxes.size(), 1u);
  EXPECT_TRUE(Application->TerminateRequested());
  RunToEnd();
  EXPECT_EQ(Main().ShownOrder, 0u);
}

struct OpacityCase {
  const char* name;
  const char* settings;
  int image;       // the snapshot window's opacity
  int grab;        // the veil's opacity and OpacityGrab once shown
  int loadedImage; // OpacityImage as kept in memory
};

void PrintTo(const OpacityCase& c, std::ostream* os) { *os << c.name; }

class OpacityTest : public ProgramTest, public ::testing::WithParamInterface<OpacityCase> {};

TEST_P(OpacityTest, SlidersConfineTheStoredOpacities) {
  const OpacityCase& c = GetParam();
  WriteSettings(c.settings);
  nb::Do([&] {
    EXPECT_EQ(nb::WindowOf(Overlay())->Alpha, c.grab);
    EXPECT_EQ(OpacityGrab, c.grab);
  });
  Drag(mbLeft, {0, 0}, {5, 5});
  Start();
  EXPECT_EQ(Main().Alpha, c.image);
  EXPECT_EQ(OpacityImage, c.loadedImage);
  nb::Key(Key::Escape);
  RunToEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Values, OpacityTest,
    ::testing::Values(OpacityCase{"Defaults", "", 100, 100, 100},
                      OpacityCase{"BelowTheRange", "[Options]\nOpacityImage=20\nOpacityGrab=20\n", 50, 50, 20},
                      OpacityCase{"AboveTheRange", "[Options]\nOpacityImage=300\nOpacityGrab=300\n", 255, 255, 300},
                      OpacityCase{"InTheRange", "[Options]\nOpacityImage=200\nOpacityGrab=90\n", 200, 90, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, VeilSliderIsSavedAsOpacityGrab) {
  WriteSettings("[Options]\nAutoSave=1\n");
  nb::Key(Key::Space);
  nb::Do([] {
    EXPECT_TRUE(Overlay()->tbOpacity->Visible());
    Overlay()->tbOpacity->DispatchPositionChange(200);
    EXPECT_EQ(nb::WindowOf(Overlay())->Alpha, 200);
  });
  nb::Key(Key::Space);
  nb::Do([] { EXPECT_FALSE(Overlay()->tbOpacity->Visible()); });
  Drag(mbLeft, {0, 0}, {5, 5});
  Start();
  EXPECT_EQ(OpacityGrab, 200);
  nb::Key(Key::Escape);
  RunToEnd();
  EXPECT_NE(ReadFile(SettingsFile()).find("OpacityGrab=200"), std::string::npos);
}

// Where track bars are drawn by their forms, the layer routes input to
// them: a left press on the veil's slider takes the thumb there, and it
// follows the pointer until the release, with no hole cut, no drag begun
// and no pointer held; other buttons there do nothing (a right release
// would end the veil). The keys then step it without a press, while a
// native one's come from the system.
TEST_F(ProgramTest, TheLayerRoutesThePointerAndKeysToADrawnSlider) {
  nb::Get().DrawnTrackBars = true;
  auto position = [] { return Overlay()->tbOpacity->Position(); };
  nb::Key(Key::Space);
  nb::Do([] { ASSERT_EQ(Overlay()->tbOpacity->BoundsRect(), (TRect{1889, 0, 1920, 1080})); });
  nb::Press(mbLeft, {1900, 1079});
  nb::Do([&] {
    EXPECT_EQ(position(), 255);
    EXPECT_EQ(nb::WindowOf(Overlay())->Alpha, 255);
    EXPECT_FALSE(nb::WindowOf(Overlay())->PointerHeld);
    EXPECT_EQ(nb::WindowOf(Overlay())->DragsBegun, 0);
  });
  nb::Move({1700, 0});  // off the slider: it still follows
  nb::Do([&] { EXPECT_EQ(position(), 50); });
  nb::Release(mbLeft, {1700, 0});
  nb::Move({1900, 1079});
  nb::Do([&] {
    EXPECT_EQ(position(), 50) << "the release ended the slide";
    EXPECT_FALSE(nb::WindowOf(Overlay())->Region.has_value()) << "no hole was cut";
  });
  const struct {
    Key key;
    int32_t after;
  } steps[] = {{Key::Down, 51}, {Key::PageDown, 53}, {Key::Right, 54}, {Key::Up, 53},
               {Key::PageUp, 51}, {Key::Left, 50}, {Key::Left, 50}, {Key::A, 50}};
  for (const auto& step : steps) {
    nb::Key(step.key);
    nb::Do([&] { EXPECT_EQ(position(), step.after) << static_cast<int>(step.key); });
  }
  nb::Press(mbRight, {1900, 500});
  nb::Release(mbRight, {1900, 500});
  nb::Do([&] {
    ASSERT_NE(Overlay(), nullptr) << "a right click on the slider ended the veil";
    EXPECT_EQ(position(), 50);
  });
  nb::Key(Key::Escape);
  Start();
  EXPECT_TRUE(nb::Get().Grabs.empty());
  RunToEnd();
}

TEST_F(ProgramTest, ANativeSlidersKeysComeFromTheSystem) {
  int32_t before = -1;
  nb::Key(Key::Space);
  nb::Do([&] { before = Overlay()->tbOpacity->Position(); });
  nb::Key(Key::Down);
  nb::Do([&] { EXPECT_EQ(Overlay()->tbOpacity->Position(), before); });
  nb::Key(Key::Escape);
  Start();
  RunToEnd();
}

// ---- The window rules the layer keeps for every backend -------------------

// The commits of a window that show it.
std::vector<backend::FormChange> Shows(const nb::Window& w) {
  std::vector<backend::FormChange> out;
  for (const auto& c : w.Commits)
    if (c.Show) out.push_back(c);
  return out;
}

}  // namespace
namespace backend {
void PrintTo(const WindowTraits& t, std::ostream* os) {
  *os << "{kind " << static_cast<int>(t.Kind) << ", on top " << t.StayOnTop << ", taskbar " << t.TaskbarButton
      << ", keyboard " << t.TakesKeyboard << ", \"" << t.Caption << "\", cursor " << static_cast<int>(t.Cursor)
      << ", translucent " << t.Translucent << ", key "
      << (t.ColorKey ? std::to_string(static_cast<int>(*t.ColorKey)) : std::string("none")) << ", colour "
      << static_cast<int>(t.Color) << ", icon " << t.MainIcon << "}";
}
}  // namespace backend
namespace {

// What each window is, as its backend is told when it is made: the veil
// spans the desktop, takes the keyboard and lets the desktop through its
// key colour; the pin stays on top with the taskbar button and the icon.
TEST_F(ProgramTest, EachWindowIsDescribedToItsBackendAsItIsMade) {
  Drag(mbLeft, {100, 100}, {300, 250});
  Start();
  backend::WindowTraits veil;
  veil.Kind = backend::WindowKind::DesktopOverlay;
  veil.TakesKeyboard = true;
  veil.Caption = "Quillglass";
  veil.Cursor = TCursor::crCross;
  veil.Translucent = true;
  veil.ColorKey = TColor::clHighlightText;
  backend::WindowTraits pin;
  pin.StayOnTop = true;
  pin.TaskbarButton = true;
  pin.Caption = "Quillglass - pinned snapshot";
  pin.Translucent = true;
  pin.MainIcon = true;
  ASSERT_FALSE(nb::Get().Destroyed.empty());
  EXPECT_EQ(nb::Get().Destroyed.back().Traits, veil);
  EXPECT_EQ(Main().Traits, pin);
  nb::Key(Key::Escape);
  RunToEnd();
}

// Monitors of two scales: a pin is framed for the monitor of the spot it
// covers, also the first one, while its window still lies elsewhere, and
// again when a recapture takes it back; its picture stays on its source.
TEST_F(ProgramTest, APinIsFramedForTheMonitorItIsGoingTo) {
  nb::Get().Desktop = {0, 0, 3840, 1080};
  nb::Get().Monitors = {{{0, 0, 1920, 1080}, 1}, {{1920, 0, 3840, 1080}, 2}};
  const struct {
    TRect spot;
    int border;
  } pins[] = {{{2100, 100, 2300, 250}, 2}, {{100, 100, 300, 250}, 1}, {{2500, 600, 2520, 640}, 2}};
  auto check = [&](const TRect& spot, int border) {
    const TRect want{spot.Left - border, spot.Top - border, spot.Right + border, spot.Bottom + border};
    EXPECT_EQ(Main().Bounds, want);
    const TPoint o = frmMain->imgCapture->OriginInForm();
    EXPECT_EQ((TPoint{Main().Bounds.Left + o.X, Main().Bounds.Top + o.Y}), (TPoint{spot.Left, spot.Top}));
    EXPECT_EQ(frmMain->imgCapture->Width(), spot.Width());
    EXPECT_EQ(frmMain->imgCapture->Height(), spot.Height());
    // Shown once, where it belongs: no second placing for another frame.
    EXPECT_EQ(Shows(Main()).size(), 1u);
    EXPECT_EQ(Shows(Main()).front().Bounds, want);
  };
  Drag(mbLeft, {pins[0].spot.Left, pins[0].spot.Top}, {pins[0].spot.Right, pins[0].spot.Bottom});
  Start();
  {
    SCOPED_TRACE("first pin");
    check(pins[0].spot, pins[0].border);
  }
  for (size_t i = 1; i < std::size(pins); ++i) {
    nb::Do([&] { Main().Commits.clear(); });
    nb::Press(mbMiddle, {pins[i - 1].spot.Left + 5, pins[i - 1].spot.Top + 5});
    nb::Release(mbMiddle, {pins[i - 1].spot.Left + 5, pins[i - 1].spot.Top + 5});
    Drag(mbLeft, {pins[i].spot.Left, pins[i].spot.Top}, {pins[i].spot.Right, pins[i].spot.Bottom});
    nb::Do([&, i] {
      SCOPED_TRACE(i);
      check(pins[i].spot, pins[i].border);
    });
  }
  nb::Key(Key::Escape);
  RunToEnd();
}

// Handlers read the pointer where their event happened, not where it has
// got to since: a fast drag neither shifts its anchor nor its end, and the
// interactive move starts from the press.
TEST_F(ProgramTest, HandlersTakeThePointerFromTheirEvent) {
  nb::Get().PointerAhead = {37, -11};
  nb::Press(mbLeft, {100, 100});
  nb::Move({300, 250});
  nb::Do([] {
    ASSERT_TRUE(nb::WindowOf(Overlay())->Region.has_value());
    EXPECT_FALSE(Covers(Overlay(), 100, 100));
    EXPECT_FALSE(Covers(Overlay(), 299, 249));
    EXPECT_TRUE(Covers(Overlay(), 300, 200));
    EXPECT_TRUE(Covers(Overlay(), 200, 250));
  });
  nb::Release(mbLeft, {300, 250});
  Start();
  ASSERT_EQ(nb::Get().Grabs.size(), 1u);
  EXPECT_EQ(nb::Get().Grabs[0].Rect, (TRect{100, 100, 300, 250}));
  nb::Press(mbLeft, {150, 160});
  nb::Release(mbLeft, {150, 160});
  nb::Do([&] { EXPECT_EQ(Main().MovesPressedAt, (std::vector<TPoint>{{150, 160}})); });
  nb::Key(Key::Escape);
  RunToEnd();
}

TEST_F(ProgramTest, AHandlersChangesReachTheWindowAsOneCommit) {
  Drag(mbLeft, {100, 100}, {300, 250});
  Start();
  // The pin is shown, sized, placed and raised by one handler: one commit,
  // so it never shows for a frame where it is about to leave.
  const auto shows = Shows(Main());
  ASSERT_EQ(shows.size(), 1u);
  EXPECT_EQ(shows[0].Bounds, (TRect{99, 99, 301, 251}));
  EXPECT_TRUE(shows[0].Raise);
  // The veil was off the screen before the screen was read.
  ASSERT_EQ(nb::Get().Grabs.size(), 1u);
  EXPECT_EQ(nb::Get().Grabs[0].Shown, 0);

  // Space shows the slider and grows the window: one commit again.
  size_t before = 0;
  nb::Do([&] { before = Main().Commits.size(); });
  nb::Key(Key::Space);
  nb::Do([&] {
    ASSERT_EQ(Main().Commits.size(), before + 1);
    const auto& c = Main().Commits.back();
    EXPECT_EQ(c.Bounds, (TRect{99, 99, 301, 251 + 45}));
    EXPECT_FALSE(c.Show || c.Hide) << "already shown";
  });
  nb::Key(Key::Escape);
  RunToEnd();
}

TEST_F(ProgramTest, ADragHoldsThePointerAcrossTheHole) {
  // Each step of the drag reaches the veil also inside the hole it cuts,
  // and the release there picks.
  struct Seen {
    bool held;
    std::optional<TRegion> region;
  };
  std::vector<Seen> seen;
  auto look = [&] { seen.push_back({nb::WindowOf(Overlay())->PointerHeld, nb::WindowOf(Overlay())->Region}); };
  nb::Press(mbMiddle, {300, 250});
  nb::Do(look);
  nb::Move({100, 100});
  nb::Do(look);
  nb::Move({200, 200});  // inside the hole cut so far
  nb::Do(look);
  nb::Release(mbMiddle, {150, 120});
  Start();
  ASSERT_EQ(seen.size(), 3u);
  for (const Seen& s : seen) EXPECT_TRUE(s.held);
  ASSERT_TRUE(seen[2].region.has_value());
  EXPECT_TRUE(seen[2].region->Contains(100, 50)) << "the hole follows the move inside it";
  EXPECT_FALSE(seen[2].region->Contains(250, 220));
  ASSERT_EQ(nb::Get().Grabs.size(), 1u);
  EXPECT_EQ(nb::Get().Grabs[0].Rect, (TRect{150, 120, 300, 250}));
  ASSERT_FALSE(nb::Get().Destroyed.empty());
  EXPECT_FALSE(nb::Get().Destroyed.back().PointerHeld) << "the veil let go on the release";
  // Its backend was told that it came up, and that a drag began, once each.
  EXPECT_EQ(nb::Get().Destroyed.back().OverlayShows, 1);
  EXPECT_EQ(nb::Get().Destroyed.back().DragsBegun, 1);
  nb::Key(Key::Escape);
  RunToEnd();
}

TEST_F(ProgramTest, ARightPressDoesNotHoldThePointer) {
  bool held = true;
  int drags = -1;
  nb::Press(mbRight, {300, 250});
  nb::Do([&] {
    held = nb::WindowOf(Overlay())->PointerHeld;
    drags = nb::WindowOf(Overlay())->DragsBegun;
  });
  nb::Release(mbRight, {300, 250});
  Start();
  EXPECT_FALSE(held);
  EXPECT_EQ(drags, 0) << "a right press begins no drag";
  RunToEnd();
}

TEST_F(ProgramTest, AWindowMovedByOthersGoesBackOnceAfterAShow) {
  Drag(mbLeft, {100, 100}, {300, 250});
  Start();
  const TRect pinned{99, 99, 301, 251};
  // A report of the place it was given (a restack) changes nothing.
  nb::PlaceByOthers(frmMain, pinned);
  EXPECT_EQ(Main().PutBacks, 0);
  // A window manager moves it: back it goes, once.
  nb::PlaceByOthers(frmMain, pinned.Offset({0, 30}));
  EXPECT_EQ(Main().PutBacks, 1);
  EXPECT_EQ(Main().Bounds, pinned);
  EXPECT_EQ(frmMain->BoundsRect(), pinned);
  // It insists: the manager's place stands, and the form learns it.
  nb::PlaceByOthers(frmMain, pinned.Offset({0, 30}));
  EXPECT_EQ(Main().PutBacks, 1);
  EXPECT_EQ(Main().Bounds, pinned.Offset({0, 30}));
  EXPECT_EQ(frmMain->BoundsRect(), pinned.Offset({0, 30}));
  // The program's next placing is guarded anew.
  nb::Key(Key::Space);
  nb::Do([&] { nb::PlaceByOthers(frmMain, {0, 0, 10, 10}); });
  nb::Do([&] {
    EXPECT_EQ(Main().PutBacks, 2);
    EXPECT_EQ(Main().Bounds, (TRect{99, 129, 301, 281 + 45}));
  });
  nb::Key(Key::Escape);
  RunToEnd();
}

TEST_F(ProgramTest, TheUsersMoveIsNotPutBack) {
  Drag(mbLeft, {100, 100}, {300, 250});
  Start();
  nb::Get().MoveBy = {30, 40};
  nb::Press(mbLeft, {150, 150});
  nb::Release(mbLeft, {180, 190});
  nb::Do([&] { nb::PlaceByOthers(frmMain, {129, 139, 331, 291}); });
  nb::Do([&] { nb::PlaceByOthers(frmMain, {0, 0, 202, 152}); });
  nb::Key(Key::Escape);
  RunToEnd();
  EXPECT_EQ(Main().PutBacks, 0);
  EXPECT_EQ(frmMain->BoundsRect(), (TRect{0, 0, 202, 152}));
}

TEST_F(ProgramTest, TheErrorBoxComesUpOverTheWindowsAsTheProgramLeftThem) {
  // The recapture hides the pin and then cannot make its veil: the box shows
  // with the pin already off the screen, once.
  Drag(mbLeft, {100, 100}, {300, 250});
  Start();
  nb::Press(mbMiddle, {150, 150});
  nb::Do([] { nb::Get().WindowsBeforeFailure = 0; });
  nb::Release(mbMiddle, {150, 150});
  RunToEnd();
  ASSERT_EQ(nb::Get().ErrorBoxes.size(), 1u);
  EXPECT_EQ(nb::Get().ShownAtErrorBox, std::vector<int>{0});
}

}  // namespace
