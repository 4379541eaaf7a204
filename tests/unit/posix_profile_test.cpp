// What our own profile service promises beyond the shared table: a write
// replaces the file whole or not at all, and keeps what the file was (its
// permission bits, the link that points to it, bytes that are not UTF-8).
#include "Profile.h"
#include "posix/Utf8.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <string>

#include "SettingsTestSupport.h"

namespace {

using namespace settings_test;

mode_t Mode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(PosixProfile, KeepsPermissionBits) {
  TempFolder temp;
  for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
    const fs::path file = temp / ("mode" + std::to_string(mode) + ".ini");
    WriteBytes(file, "[Options]\nAutoSave=0\n");
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    ASSERT_TRUE(platform::ProfileWriteString(u"Options", u"AutoSave", u"1", U16(file)));
    EXPECT_EQ(Mode(file), mode);
    EXPECT_EQ(ReadBytes(file), "[Options]\nAutoSave=1\n");
  }
}

TEST(PosixProfile, NewFileFollowsUmask) {
  TempFolder temp;
  const mode_t old = umask(027);
  const bool ok = platform::ProfileWriteString(u"Options", u"AutoSave", u"1", U16(temp / "new.ini"));
  umask(old);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Mode(temp / "new.ini"), 0640u);
}

TEST(PosixProfile, WritesThroughSymbolicLink) {
  TempFolder temp;
  fs::create_directory(temp / "real");
  WriteBytes(temp / "real" / "app.ini", "[Options]\nAutoSave=0\n");
  fs::create_symlink(fs::path("real") / "app.ini", temp / "link.ini");

  ASSERT_TRUE(platform::ProfileWriteString(u"Options", u"AutoSave", u"1", U16(temp / "link.ini")));
  EXPECT_TRUE(fs::is_symlink(temp / "link.ini"));
  EXPECT_EQ(ReadBytes(temp / "real" / "app.ini"), "[Options]\nAutoSave=1\n");
}

// Root writes anywhere, so the failure comes from a file-size limit: the new
// copy cannot be written in full.
TEST(PosixProfile, FailedWriteLeavesOldFileWhole) {
  TempFolder temp;
  const fs::path file = temp / "app.ini";
  const std::string before = "[Options]\nAutoSave=0\nOpacityImage=100\nOpacityGrab=100\nInvertColors=0\n";
  WriteBytes(file, before);

  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = platform::ProfileWriteString(u"Options", u"AutoSave", u"1", U16(file));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"app.ini"}) << "a temporary copy was left behind";
}

// Another instance saving the same file waits until the open batch has
// ended and then works on its result: neither save's values are lost.
TEST(PosixProfile, SecondSaveWaitsForTheFirst) {
  TempFolder temp;
  const fs::path file = temp / "app.ini";
  WriteBytes(file, "[Options]\nA=0\nB=0\n");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);

  // The first instance: a batch that stays open for a while.
  const pid_t first = fork();
  if (first == 0) {
    platform::ProfileBatch batch(U16(file));
    const bool ok = platform::ProfileWriteString(u"Options", u"A", u"1", U16(file));
    (void)!write(ready[1], "x", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    _exit(ok && batch.Commit() ? 0 : 1);
  }
  ASSERT_GT(first, 0);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);

  // Had it not waited, the first batch (read before) would now drop B=2.
  EXPECT_TRUE(platform::ProfileWriteString(u"Options", u"B", u"2", U16(file)));
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadBytes(file), "[Options]\nA=1\nB=2\n");
  close(ready[0]);
  close(ready[1]);
}

TEST(PosixProfile, RefusesLineBreaksInNamesAndValues) {
  TempFolder temp;
  const fs::path file = temp / "app.ini";
  const std::string before = "[Options]\nAutoSave=0\n";
  WriteBytes(file, before);
  EXPECT_FALSE(platform::ProfileWriteString(u"Options", u"AutoSave", u"1\n[Other]", U16(file)));
  EXPECT_FALSE(platform::ProfileWriteString(u"Options", u"Auto\rSave", u"1", U16(file)));
  EXPECT_FALSE(platform::ProfileWriteString(u"Opt\nions", u"AutoSave", u"1", U16(file)));
  EXPECT_EQ(ReadBytes(file), before);
}

TEST(PosixProfile, KeepsBytesThatAreNotUtf8) {
  TempFolder temp;
  const fs::path file = temp / "app.ini";
  WriteBytes(file, "; caf\xE9 \xFF\n[Options]\nAutoSave=0\nNote=\xC3(\n");
  ASSERT_TRUE(platform::ProfileWriteString(u"Options", u"AutoSave", u"1", U16(file)));
  EXPECT_EQ(Visible(ReadBytes(file)), Visible("; caf\xE9 \xFF\n[Options]\nAutoSave=1\nNote=\xC3(\n"));
}

TEST(PosixProfile, FileNameThatIsNotUtf8) {
  TempFolder temp;
  const std::string rawName = "caf\xE9.ini";
  const std::u16string name = platform::utf8::Decode(temp.Path().string() + "/" + rawName);
  ASSERT_TRUE(platform::ProfileWriteString(u"Options", u"AutoSave", u"1", name));
  EXPECT_EQ(ReadBytes(temp.Path() / rawName), "[Options]\nAutoSave=1\n");
}

TEST(PosixProfile, Utf8RoundTrip) {
  const std::string samples[] = {"plain", "Gr\xC3\xBC\xC3\x9F" "e", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                 "bad \xFF\xFE", "cut \xE2\x82", "overlong \xC0\xAF", "surrogate \xED\xA0\x80"};
  for (const std::string& s : samples) EXPECT_EQ(platform::utf8::Encode(platform::utf8::Decode(s)), s) << Visible(s);
  EXPECT_EQ(platform::utf8::Decode("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(platform::utf8::Decode("Gr\xC3\xBC\xC3\x9F" "e"), u"Gr\u00FC\u00DFe");
}

}  // namespace
