#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRect>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <functional>
#include <thread>

#include "GnomeShell.h"

namespace gnome::test {
namespace {

using namespace std::chrono_literals;

void Pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

// The screen once it stays as it is: a monitor given a new scale, or a
// window still being laid out, goes on changing it for a while, and a
// picture taken before then is not what the program reads a moment later
// (seen once on a busy machine: every pixel of a scale-2 pin "wrong").
QImage SteadyScreen(GnomeShell& shell) {
  QImage now = shell.Screenshot();
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    Pause(400ms);
    QImage again = shell.Screenshot();
    if (again == now) break;
    now = std::move(again);
  }
  return now;
}

// Where a look at the screen is wanted by eye: QG_GNOME_SHOTS=folder.
void Keep(const QImage& image, const std::string& name) {
  if (const char* dir = std::getenv("QG_GNOME_SHOTS"))
    image.save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png");
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    Pause(50ms);
  }
  return true;
}

// The veil's colour laid over the desktop at its opacity, as a compositor
// blends it.
QRgb Blend(QRgb under, QRgb over, int alpha) {
  auto mix = [&](int u, int o) { return (u * (255 - alpha) + o * alpha + 127) / 255; };
  return qRgb(mix(qRed(under), qRed(over)), mix(qGreen(under), qGreen(over)), mix(qBlue(under), qBlue(over)));
}

bool Near(QRgb a, QRgb b, int tolerance = 3) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

std::string Hex(QRgb c) { return QColor(c).name().toStdString(); }

constexpr QRgb kVeilColour = 0xFFF0F0F0;  // the button face
constexpr int kVeilAlpha = 100;            // its opacity out of the box

// The program in the session, as a user starts it.
class Session {
 public:
  explicit Session(const std::vector<Monitor>& monitors, bool permitted = true) : shell(monitors, permitted) {}

  void StartProgram() {
    program = std::make_unique<e2e::Child>(
        e2e::SpawnOptions{{QG_PROGRAM}, shell.ClientEnv(), shell.Home() + "/program.log", {}, {}});
  }
  std::string ProgramLog() const { return e2e::ReadTextFile(shell.Home() + "/program.log"); }
  // Until the screen at p is no longer what it was on the desktop.
  bool WaitForChangeAt(const QImage& desktop, QPoint p) {
    return WaitFor([&] {
      const QImage now = shell.Screenshot();
      return !now.isNull() && now.pixel(p) != desktop.pixel(p);
    }, 10s);
  }
  // NOTE: a screenshot shows a window GNOME Shell may not give the pointer
  // yet (seen on two busy cores: the veil on the screen, the drag's press and
  // release gone to the desktop under it). The press waits until XWayland
  // has the pointer where it was put: then an X window there has it.
  void Drag(int button, QPoint from, QPoint to) {
    PointAtOurs(from);
    shell.Button(button, true);
    Pause(50ms);
    shell.MoveTo((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
    Pause(50ms);
    shell.MoveTo(to.x(), to.y());
    Pause(100ms);
    shell.Button(button, false);
  }
  // A click on one of the program's (X) windows, once it has the pointer.
  void Click(int button, QPoint at) {
    PointAtOurs(at);
    shell.Button(button, true);
    shell.Button(button, false);
  }
  // A click on another program's window (the portal's Wayland dialog).
  void ClickElsewhere(int button, QPoint at) {
    shell.MoveTo(at.x(), at.y());
    Pause(100ms);
    shell.Button(button, true);
    shell.Button(button, false);
  }

  GnomeShell shell;
  std::unique_ptr<e2e::Child> program;

 private:
  // The pointer moved to p, and waited for until XWayland has it there.
  void PointAtOurs(QPoint p) {
    shell.MoveTo(p.x(), p.y());
    Pause(100ms);
    std::optional<QPoint> x;
    if (!WaitFor([&] { return (x = shell.XPointer()) == p; }, 10s))
      ADD_FAILURE() << "XWayland never had the pointer at " << p.x() << "," << p.y() << " (it has it at "
                    << (x ? std::to_string(x->x()) + "," + std::to_string(x->y()) : std::string("none")) << ")";
  }
};

TEST(GnomeShellFixture, ComesUpAndTakesInput) {
  Session s({{1920, 1080}});
  ASSERT_EQ(s.shell.error(), "");
  const QImage desktop = s.shell.Screenshot();
  ASSERT_FALSE(desktop.isNull());
  EXPECT_EQ(desktop.size(), QSize(1920, 1080));
  Keep(desktop, "fixture");
  s.StartProgram();
  ASSERT_TRUE(s.WaitForChangeAt(desktop, {960, 540})) << s.ProgramLog();
  // The pointer reaches an X client: a left drag pins, a right click on the
  // pin ends the program.
  s.Drag(kBtnLeft, {200, 200}, {400, 350});
  Pause(1000ms);
  s.Click(kBtnRight, {300, 300});
  EXPECT_EQ(s.program->Wait(10s), 0) << s.ProgramLog();
}

// The veil is translucent on every monitor: the desktop shows through it,
// under its colour at its opacity.
class VeilTest : public testing::TestWithParam<int> {};

TEST_P(VeilTest, TranslucentOnEveryMonitor) {
  const int monitors = GetParam();
  Session s(std::vector<Monitor>(size_t(monitors), {1280, 720}));
  ASSERT_EQ(s.shell.error(), "");
  const QImage desktop = s.shell.Screenshot();
  ASSERT_EQ(desktop.width(), 1280 * monitors);
  s.StartProgram();
  ASSERT_TRUE(s.WaitForChangeAt(desktop, {640, 400})) << s.ProgramLog();
  Pause(300ms);
  const QImage veiled = s.shell.Screenshot();
  Keep(veiled, "veil-" + std::to_string(monitors));
  for (int m = 0; m < monitors; ++m)
    for (QPoint p : {QPoint(100, 300), QPoint(640, 400), QPoint(1200, 700)}) {
      const QPoint at = p + QPoint(1280 * m, 0);
      const QRgb want = Blend(desktop.pixel(at), kVeilColour, kVeilAlpha);
      EXPECT_TRUE(Near(veiled.pixel(at), want))
          << "at " << at.x() << "," << at.y() << ": " << Hex(veiled.pixel(at)) << ", not " << Hex(want)
          << " (the desktop " << Hex(desktop.pixel(at)) << ")";
    }
  s.shell.Tap(kKeyEsc);
  EXPECT_EQ(s.program->Wait(10s), 0) << s.ProgramLog();
}

INSTANTIATE_TEST_SUITE_P(Monitors, VeilTest, testing::Values(1, 2));

// The keys reach the veil, which no compositor gives the focus.
TEST(VeilKeysTest, SpaceShowsTheSliderAndEscapeEnds) {
  Session s({{1280, 720}});
  ASSERT_EQ(s.shell.error(), "");
  const QImage desktop = s.shell.Screenshot();
  s.StartProgram();
  ASSERT_TRUE(s.WaitForChangeAt(desktop, {640, 400})) << s.ProgramLog();
  Pause(300ms);
  const QImage veiled = s.shell.Screenshot();
  const QPoint slider(1280 - 15, 400);  // the slider lies along the right edge
  s.shell.Tap(kKeySpace);
  ASSERT_TRUE(WaitFor([&] { return s.shell.Screenshot().pixel(slider) != veiled.pixel(slider); }, 5s))
      << "Space showed no slider";
  s.shell.Tap(kKeyEsc);
  EXPECT_EQ(s.program->Wait(10s), 0) << "Escape did not end the veil: " << s.ProgramLog();
}

// Something to pin whose every pixel differs from its neighbours: a picture
// in an X11 window (ImageMagick's display) where the test puts it, and a
// Wayland window (zenity, GTK on Wayland) where mutter does.
class Content {
 public:
  Content(GnomeShell& shell, QPoint at, bool waylandToo) {
    QImage pattern(240, 160, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y)
      for (int x = 0; x < pattern.width(); ++x) pattern.setPixel(x, y, qRgb(x * 255 / 239, y * 255 / 159, (x * 7 + y * 13) & 0xFF));
    const std::string file = shell.Home() + "/pattern.png";
    pattern.save(QString::fromStdString(file));
    const std::string geometry = "+" + std::to_string(at.x()) + "+" + std::to_string(at.y());
    x11_ = std::make_unique<e2e::Child>(e2e::SpawnOptions{
        {"display", "-geometry", geometry, "-borderwidth", "0", "-title", "pattern", file}, shell.ClientEnv(), "", {}, {}});
    if (waylandToo) {
      e2e::Env env = shell.ClientEnv();
      env["GDK_BACKEND"] = "wayland";
      env.erase("DISPLAY");
      wayland_ = std::make_unique<e2e::Child>(e2e::SpawnOptions{
          {"zenity", "--info", "--title=Wayland", "--text=A Wayland window: 0123456789 ABCDEFGHIJ"}, env, "", {}, {}});
    }
  }

 private:
  std::unique_ptr<e2e::Child> x11_, wayland_;
};

// The picture in rect of a screenshot, as the pin must show it.
QImage Expected(const QImage& desktop, const QRect& rect, bool negative) {
  QImage part = desktop.copy(rect);
  if (negative) part.invertPixels();
  return part;
}

int Differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
  return n;
}

struct PinCase {
  const char* name;
  int monitors;
  int button;
  QPoint from, to;  // the drag, in the layout's pixels
  QPoint pattern;   // where the X11 picture goes
  bool negative;
  int opacity;      // the pin's (OpacityImage), 100 out of the box
  int scale = 1;    // every monitor's
};

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

// How many pixels of shown are not want laid over under at alpha.
int OffTheBlend(const QImage& shown, const QImage& under, const QImage& want, int alpha, int tolerance) {
  if (shown.size() != want.size() || under.size() != want.size()) return -1;
  int n = 0;
  for (int y = 0; y < want.height(); ++y)
    for (int x = 0; x < want.width(); ++x)
      n += !Near(shown.pixel(x, y), Blend(under.pixel(x, y), want.pixel(x, y), alpha), tolerance);
  return n;
}

class PinTest : public testing::TestWithParam<PinCase> {};

// The pin shows, pixel for pixel, what the screen showed under the
// rectangle (Wayland's windows and X11's alike), lies exactly over it, and
// stays above a Wayland window opened beneath it, through which it is seen
// at its opacity; a right click ends it.
TEST_P(PinTest, ShowsTheScreenOverItsSource) {
  const PinCase& c = GetParam();
  Session s(std::vector<Monitor>(size_t(c.monitors), {1920, 1080}));
  ASSERT_EQ(s.shell.error(), "");
  if (c.scale != 1) {
    ASSERT_TRUE(s.shell.SetScale(c.scale)) << s.shell.error();
  }
  if (c.opacity != 100) {
    std::filesystem::create_directories(s.shell.Home() + "/.config/quillglass");
    std::ofstream(s.shell.Home() + "/.config/quillglass/quillglass.ini")
        << "[Options]\nOpacityImage=" << c.opacity << "\n";
  }
  Content content(s.shell, c.pattern, true);
  Pause(2500ms);
  const QImage desktop = SteadyScreen(s.shell);
  Keep(desktop, std::string(c.name) + "-desktop");
  s.StartProgram();
  ASSERT_TRUE(s.WaitForChangeAt(desktop, c.from + QPoint(5, 5))) << s.ProgramLog();
  s.Drag(c.button, c.from, c.to);
  const QRect rect = QRect(c.from, c.to).normalized().adjusted(0, 0, -1, -1);
  const QImage want = Expected(desktop, rect, c.negative);
  // Over its own source a translucent pin shows its picture as it is (the
  // blend's rounding aside).
  const int tolerance = c.opacity == 255 ? 0 : 2;
  const QImage source = desktop.copy(rect);
  QImage shown;
  const bool exact = WaitFor([&] {
    shown = s.shell.Screenshot().copy(rect);
    return OffTheBlend(shown, source, want, c.opacity, tolerance) == 0;
  }, 5s);
  Keep(s.shell.Screenshot(), std::string(c.name) + "-pin");
  EXPECT_TRUE(exact) << OffTheBlend(shown, source, want, c.opacity, tolerance) << " of "
                     << rect.width() * rect.height() << " pixels differ from the screen under the rectangle; "
                     << s.ProgramLog();
  // A large window opened after the pin goes beneath it.
  e2e::Env env = s.shell.ClientEnv();
  env["GDK_BACKEND"] = "wayland";
  e2e::Child over({{"zenity", "--info", "--title=Over", "--width=1800", "--height=1000", "--text=over"}, env, "", {}, {}});
  Pause(2000ms);
  const QImage withOver = s.shell.Screenshot().copy(rect);
  Keep(s.shell.Screenshot(), std::string(c.name) + "-over");
  s.Click(kBtnRight, rect.center());
  EXPECT_EQ(s.program->Wait(10s), 0) << s.ProgramLog();
  Pause(500ms);
  const QImage under = s.shell.Screenshot().copy(rect);
  EXPECT_GT(Differing(under, want), 0) << "nothing changed under the pin: the case shows nothing";
  EXPECT_EQ(OffTheBlend(withOver, under, want, c.opacity, tolerance + 1), 0)
      << "the pin is not on top, or not at its opacity";
  EXPECT_FALSE(QFile::exists(QString::fromStdString(s.shell.Home() + "/Screenshot.png")))
      << "the portal's file stayed";
}

// Mutter puts the first Wayland window near the top-left corner of the
// first monitor (about 130,65 to 545,220 here): the opaque pins take it in.
// A translucent pin shows the live screen beneath it too, where a window's
// title changes as the focus goes: its drag lies over the picture's body
// and the bare desktop only.
INSTANTIATE_TEST_SUITE_P(
    Drags, PinTest,
    testing::Values(PinCase{"LeftDrag", 1, kBtnLeft, {100, 60}, {680, 470}, {400, 300}, false, 255},
                    PinCase{"MiddleDragIsNegative", 1, kBtnMiddle, {100, 60}, {680, 470}, {400, 300}, true, 255},
                    PinCase{"TranslucentNegative", 1, kBtnMiddle, {640, 500}, {380, 350}, {400, 300}, true, 100},
                    PinCase{"UpAndLeftOnTheSecondMonitor", 2, kBtnLeft, {2400, 560}, {2050, 280}, {2100, 320}, false,
                            255},
                    PinCase{"AcrossBothMonitors", 2, kBtnMiddle, {1750, 300}, {2150, 520}, {1800, 340}, true, 255},
                    // GNOME's own layout keeps physical pixels: XWayland's
                    // windows are drawn 1:1 on a monitor at scale 2. Clear
                    // of the banner that says a window is ready.
                    PinCase{"Scale2", 1, kBtnLeft, {150, 350}, {900, 950}, {500, 450}, false, 255, 2},
                    PinCase{"Scale2OnTheSecondMonitor", 2, kBtnMiddle, {2000, 200}, {2600, 600}, {2100, 300}, true,
                            255, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// What the veil and the pin do with the user's gestures under GNOME.
enum class Gesture { RightClickOnVeil, ReleaseWherePressed, MovePin, SpaceOnPin, SliderFades, Recapture, EscapeSaves };

struct GestureCase {
  const char* name;
  Gesture gesture;
};

void PrintTo(const GestureCase& c, std::ostream* os) { *os << c.name; }

class GestureTest : public testing::TestWithParam<GestureCase> {};

TEST_P(GestureTest, DoesWhatItSays) {
  const GestureCase& c = GetParam();
  Session s({{1920, 1080}});
  ASSERT_EQ(s.shell.error(), "");
  const std::string settings = s.shell.Home() + "/.config/quillglass/quillglass.ini";
  std::filesystem::create_directories(s.shell.Home() + "/.config/quillglass");
  std::ofstream(settings) << "[Options]\nOpacityImage=255\n"
                          << (c.gesture == Gesture::EscapeSaves || c.gesture == Gesture::SliderFades ? "AutoSave=1\n"
                                                                                                      : "");
  Content content(s.shell, {400, 300}, false);
  Pause(1500ms);
  const QImage desktop = s.shell.Screenshot();
  s.StartProgram();
  const QPoint bare(1500, 800);  // nothing but the desktop there
  const QRgb veiled = Blend(desktop.pixel(bare), kVeilColour, kVeilAlpha);
  ASSERT_TRUE(WaitFor([&] { return Near(s.shell.Screenshot().pixel(bare), veiled); }, 10s)) << s.ProgramLog();
  auto gone = [&] { return s.program->Wait(10s); };

  if (c.gesture == Gesture::RightClickOnVeil || c.gesture == Gesture::ReleaseWherePressed) {
    if (c.gesture == Gesture::RightClickOnVeil)
      s.Click(kBtnRight, {700, 500});
    else
      s.Drag(kBtnLeft, {700, 500}, {700, 500});
    EXPECT_EQ(gone(), 0) << s.ProgramLog();
    EXPECT_TRUE(WaitFor([&] { return s.shell.Screenshot().pixel(bare) == desktop.pixel(bare); }, 5s))
        << "something stayed on the screen";
    return;
  }

  const QRect rect(380, 320, 300, 200);
  s.Drag(kBtnLeft, rect.topLeft(), rect.bottomRight() + QPoint(1, 1));
  const QImage want = desktop.copy(rect);
  ASSERT_TRUE(WaitFor([&] { return Differing(s.shell.Screenshot().copy(rect), want) == 0; }, 5s)) << "no pin";
  switch (c.gesture) {
    case Gesture::MovePin: {
      const QPoint by(250, 120);
      s.Drag(kBtnLeft, rect.center(), rect.center() + by);
      EXPECT_TRUE(WaitFor([&] { return Differing(s.shell.Screenshot().copy(rect.translated(by)), want) == 0; }, 5s))
          << "the pin did not move with the drag";
      // The move ended with the button: the pin stays when the pointer goes
      // on, and Escape reaches it (under mutter's own move it would end
      // that move instead, and the pin go back).
      s.shell.MoveTo(1500, 900);
      Pause(500ms);
      EXPECT_EQ(Differing(s.shell.Screenshot().copy(rect.translated(by)), want), 0) << "the pin moved on";
      break;
    }
    case Gesture::SpaceOnPin: {
      // The slider grows the pin at its bottom edge.
      const QPoint below = rect.bottomLeft() + QPoint(rect.width() / 2, 20);
      const QRgb before = s.shell.Screenshot().pixel(below);
      s.shell.Tap(kKeySpace);
      EXPECT_TRUE(WaitFor([&] { return s.shell.Screenshot().pixel(below) != before; }, 5s)) << "no slider";
      EXPECT_EQ(Differing(s.shell.Screenshot().copy(rect), want), 0) << "the picture moved";
      break;
    }
    case Gesture::SliderFades: {
      // Moved over the bare desktop first: over its own source a faded pin
      // looks just as an opaque one.
      const QPoint by(400, 200);
      const QRect moved = rect.translated(by);
      s.Drag(kBtnLeft, rect.center(), rect.center() + by);
      ASSERT_TRUE(WaitFor([&] { return Differing(s.shell.Screenshot().copy(moved), want) == 0; }, 5s))
          << "the pin did not move with the drag";
      const QImage under = desktop.copy(moved);
      constexpr int kLeast = 50, kTolerance = 2;  // the slider's least; the blend's rounding
      ASSERT_GT(OffTheBlend(want, under, want, kLeast, kTolerance), 0) << "the case shows nothing";
      const QPoint onSlider(moved.center().x(), moved.bottom() + 24);
      const QRgb before = s.shell.Screenshot().pixel(onSlider);
      s.shell.Tap(kKeySpace);
      ASSERT_TRUE(WaitFor([&] { return s.shell.Screenshot().pixel(onSlider) != before; }, 5s)) << "no slider";
      // A click gives the slider the keyboard; Home takes it to its least.
      s.Click(kBtnLeft, onSlider);
      Pause(300ms);
      s.shell.Tap(kKeyHome);
      QImage shown;
      EXPECT_TRUE(WaitFor([&] {
        shown = s.shell.Screenshot().copy(moved);
        return OffTheBlend(shown, under, want, kLeast, kTolerance) == 0;
      }, 5s)) << OffTheBlend(shown, under, want, kLeast, kTolerance) << " of " << moved.width() * moved.height()
              << " pixels are not the picture faded to " << kLeast << " over the desktop";
      Keep(s.shell.Screenshot(), "slider-faded");
      s.shell.Tap(kKeyEnd);
      EXPECT_TRUE(WaitFor([&] { return Differing(s.shell.Screenshot().copy(moved), want) == 0; }, 5s))
          << "End on the slider did not make the pin opaque again";
      break;
    }
    case Gesture::Recapture: {
      // The screen changed since: the new piece shows it as it is now.
      Content later(s.shell, {1200, 500}, false);
      Pause(1500ms);
      const QImage now = s.shell.Screenshot();
      s.Click(kBtnMiddle, rect.center());
      ASSERT_TRUE(WaitFor([&] { return Near(s.shell.Screenshot().pixel(bare), veiled); }, 10s))
          << "no veil after a middle click: " << s.ProgramLog();
      // Inside the new window's picture: its title changes with the focus.
      const QRect second(1210, 545, 220, 140);
      s.Drag(kBtnLeft, second.topLeft(), second.bottomRight() + QPoint(1, 1));
      const QImage wantNow = now.copy(second);
      EXPECT_TRUE(WaitFor([&] { return Differing(s.shell.Screenshot().copy(second), wantNow) == 0; }, 5s))
          << "the new pin is not the screen as it is now";
      EXPECT_NE(Differing(wantNow, desktop.copy(second)), 0) << "the case shows nothing";
      s.Click(kBtnRight, second.center());
      EXPECT_EQ(gone(), 0) << s.ProgramLog();
      return;
    }
    default:
      break;
  }
  s.shell.Tap(kKeyEsc);
  EXPECT_EQ(gone(), 0) << s.ProgramLog();
  const std::string saved = e2e::ReadTextFile(settings);
  if (c.gesture == Gesture::EscapeSaves || c.gesture == Gesture::SliderFades) {
    EXPECT_NE(saved.find("OpacityGrab=100"), std::string::npos) << "AutoSave wrote no settings: " << saved;
    // The slider sets the pin's opacity, not the option.
    EXPECT_NE(saved.find("OpacityImage=255\n"), std::string::npos) << saved;
  } else
    EXPECT_EQ(saved, "[Options]\nOpacityImage=255\n") << "AutoSave is off: nothing is written";
}

INSTANTIATE_TEST_SUITE_P(Gestures, GestureTest,
                         testing::Values(GestureCase{"RightClickOnVeil", Gesture::RightClickOnVeil},
                                         GestureCase{"ReleaseWherePressed", Gesture::ReleaseWherePressed},
                                         GestureCase{"MovePin", Gesture::MovePin},
                                         GestureCase{"SpaceOnPin", Gesture::SpaceOnPin},
                                         GestureCase{"SliderFades", Gesture::SliderFades},
                                         GestureCase{"Recapture", Gesture::Recapture},
                                         GestureCase{"EscapeSaves", Gesture::EscapeSaves}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first capture asks the user, through the portal, whether the program
// may take screenshots. The question must show with nothing of ours over
// it; every answer but Allow ends the program with a message (stderr and a
// box) and exit status 1, before any window of its own, saving nothing.
enum class Answer { Allow, Deny, None, NoPortal };

struct FirstTimeCase {
  const char* name;
  Answer answer;
  const char* said;  // on stderr, when it fails
};

void PrintTo(const FirstTimeCase& c, std::ostream* os) { *os << c.name; }

class FirstTimeTest : public testing::TestWithParam<FirstTimeCase> {};

// The live (not zombie) processes of a process group, by name.
std::string LiveInGroup(pid_t group) {
  std::string names;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long parent = 0, pgrp = 0;
    rest >> state >> parent >> pgrp;
    if (pgrp == group && state != 'Z') names += line.substr(0, close + 1) + " ";
  }
  return names;
}

// A session bus with nothing on it: no portal to ask.
const char* kBareBus = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=@SOCKET@</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy></busconfig>
)";

TEST_P(FirstTimeTest, AsksOnceWithNothingOverTheQuestion) {
  const FirstTimeCase& c = GetParam();
  Session s({{1920, 1080}}, false);
  ASSERT_EQ(s.shell.error(), "");
  const QImage desktop = s.shell.Screenshot();
  const QPoint centre(960, 540), deny(836, 636), allow(1080, 636);  // the question's buttons
  e2e::Env env = s.shell.ClientEnv();
  std::unique_ptr<e2e::Child> bareBus;
  if (c.answer == Answer::NoPortal) {
    const std::string socket = s.shell.Home() + "/bare-bus", config = s.shell.Home() + "/bare-bus.conf";
    std::string text = kBareBus;
    text.replace(text.find("@SOCKET@"), 8, socket);
    std::ofstream(config) << text;
    bareBus = std::make_unique<e2e::Child>(e2e::SpawnOptions{{"dbus-daemon", "--nofork", "--config-file=" + config}, env, "", {}, {}});
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(socket); }, 5s));
    env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + socket;
  }
  const std::string log = s.shell.Home() + "/program.log";
  s.program = std::make_unique<e2e::Child>(e2e::SpawnOptions{{QG_PROGRAM}, env, log, {}, {}});
  // The question, or the box, shows in the middle of the screen.
  ASSERT_TRUE(s.WaitForChangeAt(desktop, centre)) << s.ProgramLog();
  Pause(700ms);
  const QImage asked = s.shell.Screenshot();
  Keep(asked, std::string(c.name) + "-asked");
  switch (c.answer) {
    case Answer::Allow: {
      s.ClickElsewhere(kBtnLeft, allow);
      // The veil: the desktop under its colour.
      const QPoint p(300, 800);
      ASSERT_TRUE(WaitFor([&] {
        return Near(s.shell.Screenshot().pixel(p), Blend(desktop.pixel(p), kVeilColour, kVeilAlpha));
      }, 10s)) << "no veil after Allow: " << s.ProgramLog();
      s.shell.Tap(kKeyEsc);
      EXPECT_EQ(s.program->Wait(10s), 0) << s.ProgramLog();
      // Asked once: the next start goes straight to the veil.
      s.StartProgram();
      EXPECT_TRUE(WaitFor([&] {
        return Near(s.shell.Screenshot().pixel(p), Blend(desktop.pixel(p), kVeilColour, kVeilAlpha));
      }, 10s)) << "asked again: " << s.ProgramLog();
      s.shell.Tap(kKeyEsc);
      EXPECT_EQ(s.program->Wait(10s), 0) << s.ProgramLog();
      return;
    }
    case Answer::Deny:
      s.ClickElsewhere(kBtnLeft, deny);
      break;
    case Answer::None:
    case Answer::NoPortal:
      break;
  }
  // The box says it; Enter dismisses it and the program ends.
  ASSERT_TRUE(WaitFor([&] { return s.ProgramLog().find(c.said) != std::string::npos; }, 45s)) << s.ProgramLog();
  // NOTE: GNOME Shell keeps its question up after the portal's request is
  // withdrawn, over everything (the box too), until it is answered.
  if (c.answer == Answer::None) s.ClickElsewhere(kBtnLeft, deny);
  Pause(800ms);
  const QImage box = s.shell.Screenshot();
  Keep(box, std::string(c.name) + "-box");
  EXPECT_NE(box.pixel(centre), desktop.pixel(centre)) << "no error box";
  s.shell.Tap(kKeyEnter);
  EXPECT_EQ(s.program->Wait(10s), 1) << s.ProgramLog();
  EXPECT_EQ(LiveInGroup(s.program->Pid()), "") << "processes of the program's stayed";
  EXPECT_TRUE(WaitFor([&] { return s.shell.Screenshot().pixel(centre) == desktop.pixel(centre); }, 5s))
      << "a window stayed";
  EXPECT_FALSE(std::filesystem::exists(s.shell.Home() + "/.config/quillglass")) << "something was saved";
  EXPECT_FALSE(std::filesystem::exists(s.shell.Home() + "/Screenshot.png")) << "the portal's file stayed";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FirstTimeTest,
    testing::Values(FirstTimeCase{"Allow", Answer::Allow, ""},
                    FirstTimeCase{"Deny", Answer::Deny, "does not allow Quillglass to take screenshots"},
                    FirstTimeCase{"Unanswered", Answer::None, "no answer came within 30 seconds"},
                    FirstTimeCase{"NoPortal", Answer::NoPortal, "no screenshot portal answers"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace gnome::test
