#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "GnomeShell.h"

namespace gnome::test {
namespace {

using namespace std::chrono_literals;

void Pause(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

// Where a look at the screen is wanted by eye: QG_GNOME_SHOTS=folder.
void Keep(const QImage& image, const char* name) {
  if (const char* dir = std::getenv("QG_GNOME_SHOTS")) image.save(QString::fromUtf8(dir) + "/" + name + ".png");
}

TEST(GnomeShellFixture, ComesUpAndTakesInput) {
  GnomeShell shell({{1920, 1080}});
  ASSERT_EQ(shell.error(), "");
  const QImage screen = shell.Screenshot();
  ASSERT_FALSE(screen.isNull());
  EXPECT_EQ(screen.size(), QSize(1920, 1080));
  Keep(screen, "fixture");
  e2e::SpawnOptions o{{QG_PROGRAM}, shell.ClientEnv(), "/tmp/qg-gnome-prog.log"};
  e2e::Child program(o);
  Pause(1500ms);
  Keep(shell.Screenshot(), "veil");
  shell.MoveTo(200, 200);
  Pause(100ms);
  shell.Button(kBtnLeft, true);
  shell.MoveTo(300, 300);
  Pause(100ms);
  shell.MoveTo(400, 350);
  Pause(100ms);
  shell.Button(kBtnLeft, false);
  Pause(1000ms);
  Keep(shell.Screenshot(), "pin");
  shell.MoveTo(300, 300);
  shell.Button(kBtnRight, true);
  shell.Button(kBtnRight, false);
  EXPECT_EQ(program.Wait(5s), 0);
}

}  // namespace
}  // namespace gnome::test
