#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "GnomeShell.h"

namespace gnome::test {
namespace {

using namespace std::chrono_literals;

void Pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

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
        e2e::SpawnOptions{{QG_PROGRAM}, shell.ClientEnv(), shell.Home() + "/program.log"});
  }
  std::string ProgramLog() const { return e2e::ReadTextFile(shell.Home() + "/program.log"); }
  // Until the screen at p is no longer what it was on the desktop.
  bool WaitForChangeAt(const QImage& desktop, QPoint p) {
    return WaitFor([&] {
      const QImage now = shell.Screenshot();
      return !now.isNull() && now.pixel(p) != desktop.pixel(p);
    }, 10s);
  }
  void Drag(int button, QPoint from, QPoint to) {
    shell.MoveTo(from.x(), from.y());
    Pause(100ms);
    shell.Button(button, true);
    Pause(50ms);
    shell.MoveTo((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
    Pause(50ms);
    shell.MoveTo(to.x(), to.y());
    Pause(100ms);
    shell.Button(button, false);
  }
  void Click(int button, QPoint at) {
    shell.MoveTo(at.x(), at.y());
    Pause(100ms);
    shell.Button(button, true);
    shell.Button(button, false);
  }

  GnomeShell shell;
  std::unique_ptr<e2e::Child> program;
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

}  // namespace
}  // namespace gnome::test
