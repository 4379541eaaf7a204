// How the program ends when it is told to: each signal that ends a program,
// in each state it can be in, ends it the same way (by that signal, no core,
// the settings file as it was, nothing left beside it); a settings lock that
// someone else holds costs the closing save, not the program's end; and the
// errors a user meets before any window say what went wrong.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "E2eTest.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

const char kSettings[] = "[Options]\nAutoSave=1\nOpacityImage=100\nOpacityGrab=100\nInvertColors=0\n";

// Holds the lock a save of the settings file takes (its folder's), as a
// stuck copy of the program or someone else's process would.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

class EndingTest : public E2eTest {
 protected:
  void SetUp() override {
    E2E_SKIP_UNLESS(!M().Wine() && !M().installed, "signals and folder locks of the Linux build, run in place");
    E2eTest::SetUp();
    // Whatever limit the suite runs under, a core would be made if the
    // program dumped one.
    struct rlimit core {};
    getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    setrlimit(RLIMIT_CORE, &core);
  }
  bool RunsFor(std::chrono::milliseconds time) {
    XServer::WaitFor([&] { return !P().Running(); }, time);
    return P().Running();
  }
  std::string SettingsName() { return fs::path(P().SettingsPath()).filename().string(); }
};

enum class State { Veil, Pin, Slider, Save };

struct SignalCase {
  int sig;
  State state;
};

std::string Name(const ::testing::TestParamInfo<SignalCase>& info) {
  const char* states[] = {"Veil", "Pin", "Slider", "Save"};
  std::string sig = sigabbrev_np(info.param.sig);
  return sig + "During" + states[static_cast<int>(info.param.state)];
}

void PrintTo(const SignalCase& c, std::ostream* os) {
  const char* states[] = {"veil", "pin", "slider", "save"};
  *os << "SIG" << sigabbrev_np(c.sig) << " during the " << states[static_cast<int>(c.state)];
}

class SignalTest : public EndingTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, EndsByItWithTheFileAsItWas) {
  const SignalCase c = GetParam();
  const Rect picture{100, 100, 200, 150};
  std::optional<FolderLock> lock;
  if (c.state == State::Veil) {
    Launch(kSettings);
    ASSERT_TRUE(WaitVeil());
  } else {
    auto pin = LaunchAndPin(picture, kSettings);
    ASSERT_TRUE(pin) << Diagnostics();
    if (c.state == State::Slider) {
      Key(XK_space, pin->win);
      ASSERT_TRUE(XServer::WaitFor(
          [&] {
            for (const auto& w : X().TopWindows())
              if (w.id == pin->win.id && w.rect.h != pin->win.rect.h) return true;
            return false;
          },
          std::chrono::seconds(5)))
          << "the slider did not show";
    } else if (c.state == State::Save) {
      // The closing save waits for the lock: the signal comes meanwhile.
      lock.emplace(P().Folder());
      ASSERT_TRUE(lock->Held());
      Key(XK_Escape, pin->win);
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      ASSERT_TRUE(P().Running()) << "the save did not wait: " << P().Describe();
    }
  }
  ASSERT_EQ(kill(P().Pid(), c.sig), 0);
  ASSERT_TRUE(P().WaitExit(std::chrono::seconds(10))) << "still running";
  EXPECT_EQ(P().Process().Signal(), std::optional<int>(c.sig)) << P().Describe() << "\n" << Tail(P().Log());
  EXPECT_FALSE(P().Process().CoreDumped());
  EXPECT_EQ(P().ReadSettings(), std::optional<std::string>(kSettings));
  EXPECT_EQ(OtherFilesInFolder(), std::vector<std::string>{SettingsName()}) << "a temporary copy (or a core) was left";
}

std::vector<SignalCase> AllCases() {
  std::vector<SignalCase> cases;
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
    for (const State state : {State::Veil, State::Pin, State::Slider, State::Save}) cases.push_back({sig, state});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::ValuesIn(AllCases()), Name);

// A stale or foreign lock: the closing save gives up after a bounded wait,
// says so, and the program ends as it would have.
TEST_F(EndingTest, ForeignLockCostsTheClosingSaveNotTheEnd) {
  auto pin = LaunchAndPin({100, 100, 200, 150}, kSettings);
  ASSERT_TRUE(pin) << Diagnostics();
  FolderLock lock(P().Folder());
  ASSERT_TRUE(lock.Held());
  Key(XK_Escape, pin->win);
  EXPECT_TRUE(ExitsWithZero(std::chrono::seconds(6))) << "the close waited for the lock";
  EXPECT_NE(P().Log().find(SettingsName() + ": another process holds the settings lock; this save is skipped"),
            std::string::npos)
      << P().Log();
  EXPECT_EQ(P().ReadSettings(), std::optional<std::string>(kSettings));
  EXPECT_EQ(OtherFilesInFolder(), std::vector<std::string>{SettingsName()});
}

// Errors before any window: one line that says what went wrong, our own exit code.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  Env env;
  int exitCode;
  std::string line;
};

TEST_F(EndingTest, ErrorsSayWhatWentWrong) {
  const ErrorCase cases[] = {
      {"UnknownOption", {"--verison"}, {}, 2, "quillglass: unknown option '--verison'; see quillglass --help\n"},
      {"UnknownOptionAmongArguments", {"file", "-x"}, {}, 2, "quillglass: unknown option '-x'; see quillglass --help\n"},
      {"NoServerThere", {}, {{"DISPLAY", ":987"}}, 1,
       "quillglass: cannot open the X11 display \":987\" named by DISPLAY"},
      {"NoDisplay", {}, {{"DISPLAY", ""}}, 1, "quillglass: needs an X11 display (X11 or XWayland), and DISPLAY is not set\n"},
      {"WaylandAskedNoDisplay", {}, {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-9"}}, 1,
       "quillglass: needs an X11 display (X11 or XWayland), and DISPLAY is not set\n"},
  };
  for (const ErrorCase& c : cases) {
    program_ = std::make_unique<Program>();
    P().Start(c.args, c.env);
    const std::optional<int> code = P().WaitExit(std::chrono::seconds(20));
    EXPECT_EQ(code, std::optional<int>(c.exitCode)) << c.name << ": " << P().Describe();
    EXPECT_NE(P().Log().find(c.line), std::string::npos) << c.name << ": " << P().Log();
    EXPECT_TRUE(X().TopWindows().empty()) << c.name;
  }
}

// What the settings file holds that is not understood is said on stderr,
// with the file, line and key, when the program starts and by --help; the
// program runs as ever.
TEST_F(EndingTest, SettingsNotUnderstoodAreReported) {
  const std::string settings = "[Options]\nOpacityGrab=half\nAutoSave 1\n";
  const auto lines = [](const std::string& file) {
    return "quillglass: " + file + ":2: OpacityGrab: \"half\" is not a whole number; it reads as 0\n" +
           "quillglass: " + file + ":3: not a \"key=value\" line or a [section]; ignored\n";
  };
  Launch(settings);
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  Key(XK_Escape, *veil);
  EXPECT_TRUE(ExitsWithZero());
  EXPECT_NE(P().Log().find(lines(P().SettingsPath())), std::string::npos) << P().Log();

  program_ = std::make_unique<Program>();
  P().WriteSettings(settings);
  P().Start({"--help"});
  EXPECT_EQ(P().WaitExit(std::chrono::seconds(20)), std::optional<int>(0));
  EXPECT_NE(P().Log().find(lines(P().SettingsPath())), std::string::npos) << P().Log();
  EXPECT_NE(P().Log().find(P().SettingsPath() + "\n  (it exists)\n"), std::string::npos) << P().Log();
}

// Started outside a login session (no XDG_RUNTIME_DIR: a shortcut daemon, a
// plain X server), the program says nothing on stderr: Qt's notice that it
// picked a folder of its own is for nobody.
TEST_F(EndingTest, OutsideASessionStartsWithoutAWord) {
  P().Start({}, {{"XDG_RUNTIME_DIR", ""}});
  auto veil = WaitVeil();
  ASSERT_TRUE(veil) << P().Log();
  Key(XK_Escape, *veil);
  EXPECT_TRUE(ExitsWithZero());
  EXPECT_EQ(P().Log(), "");
}

// QT_QPA_PLATFORM=wayland (set for a whole session's Qt programs) does not
// stop this X11 program where an X display is there.
TEST_F(EndingTest, WaylandAskedOfQtWithAnXDisplayStillRuns) {
  P().Start({}, {{"QT_QPA_PLATFORM", "wayland"}});
  auto veil = WaitVeil();
  ASSERT_TRUE(veil) << P().Log();
  Key(XK_Escape, *veil);
  EXPECT_TRUE(ExitsWithZero());
}

}  // namespace
}  // namespace e2e
