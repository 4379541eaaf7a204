// A settings folder that another user can write (a shared portable copy):
// whatever that user plants beside the settings file, a save neither writes
// through it nor hands the settings file to them, nor hangs. And a signal
// that comes during a save ends the program with the file as it was.
#include "Files.h"
#include "Profile.h"
#include "uOptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "SettingsTestSupport.h"

namespace {

using namespace settings_test;

#ifdef _WIN32

// The links are planted from outside (tests/unit/planted_links.sh), which
// afterwards also checks that each is still the link it was.
std::optional<fs::path> PlantedLinks() {
  const char* folder = std::getenv("QG_PLANTED_LINKS");
  if (!folder || !*folder) return std::nullopt;
  std::string path = folder;
  if (path.front() == '/') path = "Z:" + path;  // Wine shows the Unix root as drive Z:
  if (!fs::is_regular_file(fs::path(path) / "notes.txt")) return std::nullopt;
  return fs::path(path);
}

struct PlantedLinkCase {
  const char* folder;
  bool saved;             // the save goes ahead
  const char* settings;   // what the settings file (or the file its link names) holds afterwards
};

// A link at the temporary copy's name (to a file of the user's, to nothing,
// to a folder) is not the save's own: it is not removed, moved or written
// through, and the save is skipped. A settings file that is a link is written
// through, to the file it names.
TEST(PlantedTemp, NothingPlantedBesideTheFileIsUsed) {
  const std::optional<fs::path> root = PlantedLinks();
  if (!root) GTEST_SKIP() << "no planted links (made by the test run)";
  const PlantedLinkCase cases[] = {
      {"temp-to-file", false, "[Options]\r\nAutoSave=0\r\n"},
      {"temp-to-nothing", false, "[Options]\r\nAutoSave=0\r\n"},
      {"temp-to-folder", false, "[Options]\r\nAutoSave=0\r\n"},
      {"file-is-link", true, "[Options]\r\nAutoSave=1\r\n"},
  };
  for (const PlantedLinkCase& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = *root / c.folder;
    const bool saved = platform::ProfileWriteString(u"Options", u"AutoSave", u"1", U16(folder / "app.ini"));
    EXPECT_EQ(saved, c.saved);
    const fs::path settings = folder / (std::string(c.folder) == "file-is-link" ? "real.ini" : "app.ini");
    EXPECT_EQ(Visible(ReadBytes(settings)), Visible(std::string(c.settings)));
    EXPECT_EQ(Visible(ReadBytes(*root / "notes.txt")), Visible(std::string("the user's own words\n")));
    EXPECT_FALSE(fs::exists(folder / "made-by-nobody"));
    EXPECT_TRUE(fs::is_empty(*root / "a-folder"));
    // Read back by its own name, through the link where there is one.
    char16_t value[8] = {};
    platform::ProfileReadString(u"Options", u"AutoSave", u"", value, 8, U16(folder / "app.ini"));
    EXPECT_EQ(std::u16string(value), c.saved ? u"1" : u"0");
  }
}

#else


using namespace settings_test;
using namespace std::chrono_literals;

constexpr uid_t kVictim = 4242;
constexpr uid_t kAttacker = 4343;

struct Outcome {
  int exitCode = -1;  // -1: killed, or still running at the limit
  std::string stderrText;
};

// Runs `body` in a child process as `uid` (root: as is), its stderr kept.
Outcome As(uid_t uid, const std::function<int()>& body, std::chrono::milliseconds limit = 10s) {
  int err[2];
  if (pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(err[1], 2);
    if (uid != 0 && (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0))
      _exit(99);
    _exit(body());
  }
  close(err[1]);
  Outcome out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(err[0]);
      return out;
    }
    std::this_thread::sleep_for(10ms);
  }
  char buffer[4096];
  ssize_t n;
  while ((n = read(err[0], buffer, sizeof buffer)) > 0) out.stderrText.append(buffer, static_cast<size_t>(n));
  close(err[0]);
  if (WIFEXITED(status)) out.exitCode = WEXITSTATUS(status);
  return out;
}

struct Stat {
  bool exists = false;
  mode_t type = 0;
  uid_t uid = 0;
};

Stat LinkStat(const fs::path& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return {};
  return {true, static_cast<mode_t>(st.st_mode & S_IFMT), st.st_uid};
}

// A folder both users may write, holding the victim's settings file, and a
// private file of the victim's elsewhere.
struct SharedFolder {
  TempFolder temp;
  fs::path shared, secret, file;
  SharedFolder() {
    chmod(temp.Path().c_str(), 0755);
    shared = temp / "shared";
    fs::create_directory(shared);
    chmod(shared.c_str(), 0777);
    EXPECT_EQ(chown(shared.c_str(), kVictim, kVictim), 0);
    fs::create_directory(temp / "private");
    EXPECT_EQ(chown((temp / "private").c_str(), kVictim, kVictim), 0);
    chmod((temp / "private").c_str(), 0700);
    secret = temp / "private" / "notes.txt";
    WriteBytes(secret, "the victim's own words\n");
    EXPECT_EQ(chown(secret.c_str(), kVictim, kVictim), 0);
    file = shared / "app.ini";
    WriteBytes(file, "[Options]\nAutoSave=0\n");
    EXPECT_EQ(chown(file.c_str(), kVictim, kVictim), 0);
  }
};

int Save(const fs::path& file) {
  return platform::ProfileWriteString(u"Options", u"AutoSave", u"1", U16(file)) ? 0 : 1;
}

struct PlantCase {
  const char* name;
  std::function<bool(const fs::path& at, const SharedFolder& f)> plant;  // as the attacker
  mode_t type;
};

TEST(PlantedTemp, NothingPlantedBesideTheFileIsUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const PlantCase cases[] = {
      {"SymlinkToVictimsFile", [](const fs::path& at, const SharedFolder& f) { return symlink(f.secret.c_str(), at.c_str()) == 0; },
       S_IFLNK},
      {"DanglingSymlink",
       [](const fs::path& at, const SharedFolder& f) { return symlink((f.shared / "made-by-victim").c_str(), at.c_str()) == 0; },
       S_IFLNK},
      {"Fifo", [](const fs::path& at, const SharedFolder&) { return mkfifo(at.c_str(), 0666) == 0; }, S_IFIFO},
      {"Directory", [](const fs::path& at, const SharedFolder&) { return mkdir(at.c_str(), 0777) == 0; }, S_IFDIR},
      {"ForeignFile666",
       [](const fs::path& at, const SharedFolder&) {
         const int fd = open(at.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
         const bool ok = fd >= 0 && fchmod(fd, 0666) == 0 && write(fd, "[Options]\nAutoSave=7\n", 21) == 21;
         if (fd >= 0) close(fd);
         return ok;
       },
       S_IFREG},
  };
  for (const PlantCase& c : cases) {
    // The name earlier versions used, and one shaped like ours (a killed save's).
    for (const std::string suffix : {".tmp", ".tmp-AAAAAA"}) {
      SCOPED_TRACE(std::string(c.name) + " at " + suffix);
      SharedFolder f;
      const fs::path at = f.shared / (".app.ini" + suffix);
      ASSERT_EQ(As(kAttacker, [&] { return c.plant(at, f) ? 0 : 1; }).exitCode, 0);

      const Outcome saved = As(kVictim, [&] { return Save(f.file); });
      EXPECT_EQ(saved.exitCode, 0) << saved.stderrText;
      EXPECT_EQ(ReadBytes(f.file), "[Options]\nAutoSave=1\n");
      const Stat file = LinkStat(f.file);
      EXPECT_EQ(file.type, static_cast<mode_t>(S_IFREG));
      EXPECT_EQ(file.uid, kVictim) << "the settings file changed hands";
      EXPECT_EQ(ReadBytes(f.secret), "the victim's own words\n");
      EXPECT_FALSE(fs::exists(f.shared / "made-by-victim"));
      const Stat planted = LinkStat(at);
      EXPECT_TRUE(planted.exists) << "someone else's file was removed or renamed";
      EXPECT_EQ(planted.type, c.type);
      EXPECT_EQ(planted.uid, kAttacker);
      if (c.type == S_IFREG) {
        EXPECT_EQ(ReadBytes(at), "[Options]\nAutoSave=7\n");
      }
    }
  }
}

TEST(PlantedTemp, ForeignLockCostsTheSaveNotTheProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  SharedFolder f;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The attacker holds the lock a save takes, and keeps it.
  const pid_t holder = fork();
  if (holder == 0) {
    if (setresgid(kAttacker, kAttacker, kAttacker) != 0 || setresuid(kAttacker, kAttacker, kAttacker) != 0) _exit(99);
    const int dir = open(f.shared.c_str(), O_RDONLY | O_DIRECTORY);
    const int file = open(f.file.c_str(), O_RDONLY);
    if (dir < 0 || flock(dir, LOCK_EX) != 0 || (file >= 0 && flock(file, LOCK_EX) != 0)) _exit(98);
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);

  const auto start = std::chrono::steady_clock::now();
  const Outcome saved = As(kVictim, [&] { return Save(f.file); }, 10s);
  const auto took = std::chrono::steady_clock::now() - start;
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);

  EXPECT_EQ(saved.exitCode, 1) << "the save ended, and failed";
  EXPECT_LT(took, 5s) << "the wait is bounded";
  EXPECT_NE(saved.stderrText.find("app.ini: another process holds the settings lock; this save is skipped"),
            std::string::npos)
      << saved.stderrText;
  EXPECT_EQ(ReadBytes(f.file), "[Options]\nAutoSave=0\n");
}

// A settings file that is a link, made by each user in turn: the victim's
// own (or root's) is read and written through (the link stays, its target
// changes); one the other user put there is neither read nor written
// through, and a load says so in one line.
struct LinkCase {
  const char* name;
  uid_t maker;
  bool followed;
};

TEST(PlantedTemp, SettingsFileThatIsALink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const LinkCase cases[] = {
      {"TheUsersOwn", kVictim, true},
      {"Roots", 0, true},
      {"AnotherUsers", kAttacker, false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder f;
    const fs::path real = f.temp / "private" / "real.ini";
    WriteBytes(real, "[Options]\nAutoSave=0\nOpacityImage=77\nOpacityImg=1\n");
    ASSERT_EQ(chown(real.c_str(), kVictim, kVictim), 0);
    ASSERT_EQ(chmod(real.c_str(), 0644), 0);
    fs::remove(f.file);
    ASSERT_EQ(As(c.maker, [&] { return symlink(real.c_str(), f.file.c_str()) == 0 ? 0 : 1; }).exitCode, 0);

    // A load as the program makes it: the problems said, then the values.
    const Outcome loaded = As(kVictim, [&] {
      for (const std::u16string& problem : SettingsProblems(U16(f.file))) platform::Warn(problem);
      LoadOptions(U16(f.file));
      std::fprintf(stderr, "OpacityImage=%d\n", static_cast<int>(OpacityImage));
      return 0;
    });
    ASSERT_EQ(loaded.exitCode, 0);
    const std::string prefix = "quillglass: " + f.file.string();
    if (c.followed) {
      EXPECT_EQ(loaded.stderrText, prefix + ":4: OpacityImg: not a setting of this program; ignored\nOpacityImage=77\n");
    } else {
      EXPECT_EQ(loaded.stderrText, prefix +
                                       ": is a symbolic link that belongs to another user; not followed, the defaults "
                                       "are used\nOpacityImage=100\n");
    }

    const Outcome saved = As(kVictim, [&] { return Save(f.file); });
    EXPECT_EQ(saved.exitCode, c.followed ? 0 : 1) << saved.stderrText;
    const Stat link = LinkStat(f.file);
    EXPECT_EQ(link.type, static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(link.uid, c.maker);
    if (c.followed) {
      EXPECT_EQ(ReadBytes(real), "[Options]\nAutoSave=1\nOpacityImage=77\nOpacityImg=1\n");
    } else {
      EXPECT_NE(saved.stderrText.find("belongs to another user; not followed"), std::string::npos) << saved.stderrText;
      EXPECT_EQ(ReadBytes(real), "[Options]\nAutoSave=0\nOpacityImage=77\nOpacityImg=1\n");
    }
  }
}

// Each signal that ends the program, sent while a batch is open: the program
// dies of it, and the file is as it was, with no temporary copy beside it.
TEST(SaveAndSignals, SignalDuringASaveLeavesTheFileAsItWas) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    TempFolder temp;
    const fs::path file = temp / "app.ini";
    WriteBytes(file, "[Options]\nAutoSave=0\n");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      const struct rlimit noCore {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      platform::ProfileBatch batch(U16(file));
      platform::ProfileWriteString(u"Options", u"AutoSave", u"1", U16(file));
      (void)!write(ready[1], "x", 1);
      std::this_thread::sleep_for(300ms);  // the signal comes meanwhile
      batch.Commit();
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_EQ(ReadBytes(file), "[Options]\nAutoSave=0\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.Path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"app.ini"});
  }
}

#endif

}  // namespace
