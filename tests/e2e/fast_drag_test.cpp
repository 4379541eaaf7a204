// Many quick drags on a loaded machine: the press and two moves within a few
// milliseconds, the first past the corner and the second back to it, while
// busy processes keep the program's input waiting. The veil must come to
// leave out exactly the picked rectangle while the button is down, and the
// release must pin it; a drag that fails either is a lost capture.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "E2eTest.h"

namespace e2e {
namespace {

// Busy processes for as long as this lives (and no longer than the harness).
class CpuLoad {
 public:
  explicit CpuLoad(int processes) {
    const pid_t parent = getpid();
    for (int i = 0; i < processes; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        volatile unsigned long n = 0;
        for (;;) {
          n = n + 1;
        }
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~CpuLoad() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// QG_E2E_FAST_DRAGS sets the count (for a longer run by hand).
int FastDrags() {
  const char* v = std::getenv("QG_E2E_FAST_DRAGS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 30;
}

using FastDragTest = E2eTest;

TEST_F(FastDragTest, EveryDragOnAFreshVeilPinsUnderLoad) {
  const int drags = FastDrags();
  const Point from{100, 100}, past{450, 380}, to{300, 250};
  const Rect picture = Normalised(from, to);
  CpuLoad load(4);

  int lost = 0;
  std::ostringstream losses;
  Launch();
  // A lost hole stays lost, so a long wait costs a loaded machine nothing.
  const auto patience = std::chrono::seconds(M().Wine() ? 20 : 10);
  for (int i = 0; i < drags; ++i) {
    // A fresh veil: the first of the program, then each from a middle click
    // on the pin; a fresh program after a loss.
    auto veil = WaitVeil();
    ASSERT_TRUE(veil) << "before drag " << i + 1;
    X().MoveTo(from.x, from.y);
    Pause(0.5);
    X().Button(kLeft, true);
    X().MoveTo(past.x, past.y);
    X().MoveTo(to.x, to.y);
    // The hole shrinks with the second move; it must not fill in afterwards.
    ::testing::AssertionResult hole = ::testing::AssertionFailure();
    XServer::WaitFor(
        [&] {
          hole = HoleIs(*veil, picture);
          return bool(hole) || !P().Running();
        },
        patience);
    if (hole) Pause(0.5);
    if (hole) hole = HoleIs(*veil, picture);
    X().Button(kLeft, false);

    bool pinned = false;
    XServer::WaitFor(
        [&] {
          if (!P().Running() || FindVeil()) return !P().Running();
          auto windows = NonVeilWindows();
          if (windows.size() != 1) return false;
          const Rect& r = windows[0].rect;
          const int frame = picture.x - r.x;
          pinned = frame >= 1 && picture.y - r.y == frame && r.w == picture.w + 2 * frame &&
                   r.h == picture.h + 2 * frame;
          return pinned;
        },
        patience);
    if (pinned && hole) {
      Click(kMiddle, {picture.x + picture.w / 2, picture.y + picture.h / 2});
      continue;
    }
    ++lost;
    std::ostringstream loss;
    loss << "drag " << i + 1 << ": ";
    if (!hole) loss << "while the button was down, " << hole.message() << "; then ";
    if (auto code = P().WaitExit(std::chrono::milliseconds(0)))
      loss << "the program ended with exit code " << *code;
    else
      loss << (pinned ? "pinned " : "no pin over ") << picture << "; " << X().DescribeUnderPointer() << "; "
           << X().DescribeTopWindows();
    // Also at once: a long run by hand shows its losses as they come.
    std::cout << "lost " << loss.str() << std::endl;
    losses << "\n  " << loss.str();
    P().Kill();
    Launch();
  }
  std::cout << "fast drags lost/tried: " << lost << "/" << drags << " (" << M().name << ")" << std::endl;
  EXPECT_EQ(lost, 0) << "fast drags that did not pin their rectangle:" << losses.str();
}

}  // namespace
}  // namespace e2e
