// The options store on real settings files.
#include "SettingsPlace.h"
#include "uOptions.h"

#include "Profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SettingsTestSupport.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using namespace settings_test;

// Runs the options store against real files: where the settings file lies, which problem lines a
// file draws, and how a load or save changes the option globals and the file's bytes. The usual
// path through a test is to write a file in a temporary folder, call the store, then compare the
// globals, the returned text or the bytes on disk. The options are globals that outlive a test, so
// the fixture puts non-default values in them first, and a load that skips one shows up. The path
// tests set the per-user variable before they ask for the path, because the answer depends on it.
struct PathCase {
  std::u16string exe;
  std::u16string separators;
  std::u16string ini;
};

// The separators are passed in, so both platforms' rules run on either system. A dot starts an
// extension only after the last separator: in "C:\Tools.v2\app" it belongs to the folder, so
// ".ini" is appended. A final dot counts as an empty extension, so "/a.b/c." gives "c.ini" and not
// "c..ini".
TEST(SettingsPath, ExtensionReplacedOrAppended) {
  // The colon counts as a separator for names such as "C.d:app", where the dot before it must not
  // be taken for an extension.
  const std::u16string windows = u"\\/:";
  const std::u16string posix = u"/";
  const PathCase cases[] = {
      {u"C:\\Tools\\app.exe", windows, u"C:\\Tools\\app.ini"},
      {u"C:\\Tools\\app", windows, u"C:\\Tools\\app.ini"},
      {u"C:\\Tools.v2\\app", windows, u"C:\\Tools.v2\\app.ini"},
      {u"C:\\a\\b.c.exe", windows, u"C:\\a\\b.c.ini"},
      {u"C:/x.y/app", windows, u"C:/x.y/app.ini"},
      {u"C:app.exe", windows, u"C:app.ini"},
      {u"C.d:app", windows, u"C.d:app.ini"},
      {u"\\\\server\\share.x\\app.exe", windows, u"\\\\server\\share.x\\app.ini"},
      {u"/opt/q/quillglass", posix, u"/opt/q/quillglass.ini"},
      {u"/opt/q/quillglass.bin", posix, u"/opt/q/quillglass.ini"},
      {u"/a.b/c", posix, u"/a.b/c.ini"},
      {u"/a.b/c.", posix, u"/a.b/c.ini"},
      // A backslash or colon is part of a file name off Windows.
      {u"/opt/a.b\\c", posix, u"/opt/a.ini"},
      {u"/opt/a.b:c", posix, u"/opt/a.ini"},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(SettingsPathFor(c.exe, c.separators), c.ini) << fs::path(c.exe).string();
}

// Changes the environment of the whole test process and does not put the old value back, so a test
// that depends on the variable sets it itself.
void SetEnv(const char* name, const fs::path& value) {
#ifdef _WIN32
  SetEnvironmentVariableW(fs::path(name).wstring().c_str(), value.wstring().c_str());
#else
  // The last argument makes setenv replace a value that is already there.
  setenv(name, value.c_str(), 1);
#endif
}

// The per-user folder's variable, pointed at a folder of the test's own.
#ifdef _WIN32
constexpr const char* kPerUserVariable = "APPDATA";
#else
constexpr const char* kPerUserVariable = "XDG_CONFIG_HOME";
#endif

// Beside the executable when a file is there; otherwise the per-user file.
TEST(SettingsPath, BesideTheRunningExecutableWhenThereElsePerUser) {
  TempFolder temp;
  SetEnv(kPerUserVariable, temp.Path());
  const fs::path exe = platform::ExecutablePath();
  EXPECT_TRUE(exe.is_absolute()) << exe.string();
  EXPECT_TRUE(fs::is_regular_file(exe)) << exe.string();
  // Ties the test to the name of its executable; renaming the build target means changing this
  // string too.
  EXPECT_EQ(exe.stem().string(), "settings_options_test");
  // replace_extension changes the path it is called on, so it works on a copy and exe stays as it
  // was.
  const fs::path beside = fs::path(exe).replace_extension(".ini");
  fs::remove(beside);  // from an interrupted earlier run
  const fs::path perUser = PerUserSettingsPath(platform::NativePathStyle(), platform::EnvironmentVariable);
  // Two steps up, because the file lies one folder below the variable's folder.
  EXPECT_EQ(perUser.parent_path().parent_path(), temp.Path());
  EXPECT_EQ(fs::path(SettingsPath()), perUser);
  WriteBytes(beside, "[Options]\n");
  // The same call gave the per-user path a moment ago, so the choice has to be made afresh on each
  // call, not remembered from the first.
  EXPECT_EQ(fs::path(SettingsPath()), beside);
  // A file left here would win over the per-user one in the next test. The checks above are
  // EXPECT, not ASSERT, so a failed one still gets this far.
  fs::remove(beside);
}

// LoadOptions() and SaveOptions() work on that file; a save makes the
// per-user folder when it is missing.
TEST(SettingsPath, LoadAndSaveUseIt) {
  TempFolder temp;
  SetEnv(kPerUserVariable, temp.Path());
  const fs::path ini = SettingsPath();
  // Must stop the test on failure: the remove_all calls below delete this parent folder with its
  // contents, which would be a real settings folder if the variable had not been obeyed.
  ASSERT_EQ(ini.parent_path().parent_path(), temp.Path());
  fs::create_directories(ini.parent_path());
  WriteBytes(ini, "[Options]\nAutoSave=1\nOpacityImage=77\n");
  // Takes the file away again with its folder, so the first load finds neither, although both
  // existed a moment before.
  fs::remove_all(ini.parent_path());
  LoadOptions();
  EXPECT_FALSE(AutoSave) << "no file, no settings";
  fs::create_directories(ini.parent_path());
  WriteBytes(ini, "[Options]\nAutoSave=1\nOpacityImage=77\n");
  LoadOptions();
  // Copied now, so that the checks after the save still compare what the load produced.
  const bool autoSave = AutoSave;
  const int32_t opacityImage = OpacityImage;
  // Differs from the default 100 and from the loaded 77, so finding it in the file proves that the
  // current value was written.
  OpacityGrab = 66;
  fs::remove_all(ini.parent_path());
  SaveOptions();
  const std::optional<std::string> saved = ReadBytes(ini);

  EXPECT_TRUE(autoSave);
  EXPECT_EQ(opacityImage, 77);
  // Stops here if the save made no file, since the next line dereferences the optional.
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find("OpacityGrab=66"), std::string::npos) << Visible(saved);
}

// Puts the little-endian byte order mark first, then gives each character a zero high byte: "["
// becomes 5B 00. Valid for ASCII input only.
std::string Utf16Le(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  // The braces build a two-character string, so the zero byte is kept; a C string literal would
  // end at it.
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

struct ProblemCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> expected;  // after "quillglass: <file>"
};

// One line per thing not understood, naming the file, the line and the key.
TEST(SettingsProblems, OneLinePerThingNotUnderstood) {
  const ProblemCase cases[] = {
      {"Clean", "; mine\r\n[Options]\r\nAutoSave=1\r\nOpacityImage = 40\r\nOpacityGrab=\"0x50\"\r\n\r\n[Other]\r\nx=y\r\n", {}},
      {"OutOfRangeIsStillANumber", "[Options]\nOpacityImage=400\nOpacityGrab=-3\n", {}},
      {"BadValue", "[Options]\nAutoSave=1\nOpacityImage=half\n", {":3: OpacityImage: \"half\" is not a whole number; it reads as 0"}},
      {"Overflow", "[Options]\nOpacityImage=99999999999\n",
       {":2: OpacityImage: \"99999999999\" is not a whole number; it reads as 0"}},
      {"Empty", "[Options]\nOpacityGrab=\n", {":2: OpacityGrab: \"\" is not a whole number; it reads as 0"}},
      {"BadBoolean", "[options]\nautosave=yes\n",
       {":2: AutoSave: \"yes\" is not a number (0: off, others: on); it reads as 0, off"}},
      {"JunkLine", "[Options]\nOpacityImage 40\nInvertColors=1\n",
       {":2: not a \"key=value\" line or a [section]; ignored"}},
      {"UnknownKey", "[Options]\nOpacityImg=40\n", {":2: OpacityImg: not a setting of this program; ignored"}},
      // Only the first of a key counts (as for the reader), and each later one is said, with both lines.
      {"KeyGivenTwice", "[Options]\nOpacityGrab=10\nOpacityGrab=junk\n",
       {":3: OpacityGrab: given again (first on line 2); the first one counts, this one is ignored"}},
      {"KeyGivenThriceInOtherCase", "[Options]\nautosave=1\nAutoSave=0\n\nAUTOSAVE=1\n",
       {":3: AutoSave: given again (first on line 2); the first one counts, this one is ignored",
        ":5: AutoSave: given again (first on line 2); the first one counts, this one is ignored"}},
      {"KeyGivenAgainInASecondSection", "[Options]\nInvertColors=1\n[Other]\nInvertColors=0\n[Options]\nInvertColors=0\n",
       {":6: InvertColors: given again (first on line 2); the first one counts, this one is ignored"}},
      {"SameKeyInOtherSectionsOnly", "[A]\nAutoSave=1\n[B]\nAutoSave=1\n[Options]\nAutoSave=0\n", {}},
      {"Several", "junk\n[Options]\nOpacityGrab=x\n", {":1: not a \"key=value\" line or a [section]; ignored",
                                                       ":3: OpacityGrab: \"x\" is not a whole number; it reads as 0"}},
      {"Utf16", Utf16Le("[Options]\nAutoSave=no\n"),
       {":2: AutoSave: \"no\" is not a number (0: off, others: on); it reads as 0, off"}},
  };
  TempFolder temp;
  const fs::path file = temp / "app.ini";
  for (const ProblemCase& c : cases) {
    WriteBytes(file, c.bytes);
    std::vector<std::string> expected;
    for (const std::string& e : c.expected) expected.push_back("quillglass: " + file.string() + e);
    std::vector<std::string> got;
    for (const std::u16string& p : SettingsProblems(U16(file))) got.push_back(fs::path(p).string());
    // Compares whole lists, so an extra, missing or reordered line fails, as does a message for a
    // case that expects none.
    EXPECT_EQ(got, expected) << c.name;
  }
  EXPECT_TRUE(SettingsProblems(U16(temp / "missing.ini")).empty()) << "no file, nothing to say";
#ifndef _WIN32
  // A file the user may not read (root reads anything: asked as another user).
  WriteBytes(file, "[Options]\n");
  // Mode 0 shuts out the owner as well, so the check also works when the tests run as an ordinary
  // user.
  chmod(file.c_str(), 0);
  // The other user must be able to pass through the folder; otherwise the file could not be
  // reached at all, and the test would no longer be about the file's own mode.
  chmod(temp.Path().c_str(), 0755);
  // A child process gives up its identity, because the parent could not take root back afterwards.
  // It leaves through _exit, so the parent's test state is not torn down twice.
  const pid_t pid = fork();
  if (pid == 0) {
    // The group goes first: once the user is no longer root, changing it would be refused. Exit
    // code 99 tells a failed switch from 1, a wrong answer.
    if (geteuid() == 0 && (setresgid(4242, 4242, 4242) != 0 || setresuid(4242, 4242, 4242) != 0)) _exit(99);
    const std::vector<std::u16string> problems = SettingsProblems(U16(file));
    _exit(problems.size() == 1 && fs::path(problems[0]).string() ==
                                      "quillglass: " + file.string() + ": cannot be read; the defaults are used"
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an unreadable file: status " << status;
#endif
  EXPECT_TRUE(SettingsProblems(u"").empty());
  fs::create_directory(temp / "dir.ini");
  const std::vector<std::u16string> folder = SettingsProblems(U16(temp / "dir.ini"));
  // Must hold before element 0 is read below.
  ASSERT_EQ(folder.size(), 1u);
  EXPECT_EQ(fs::path(folder[0]).string(),
            "quillglass: " + (temp / "dir.ini").string() + ": is a folder, not a settings file; the defaults are used");
}

// GoogleTest builds a new fixture object for each test, so the folder and the counter start
// afresh, while the option globals carry over from the test before.
class OptionsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Values a load must overwrite.
    AutoSave = true;
    // Neither the default 100 nor a value that a test here expects from a load, so a field left
    // untouched is noticed.
    OpacityImage = -1;
    OpacityGrab = -1;
    InvertColors = true;
  }
  // Gives each call a new name, app1.ini, then app2.ini, so a case never meets the file of an
  // earlier one.
  fs::path Settings(const std::string& bytes) {
    const fs::path p = temp_ / (std::string("app") + std::to_string(++count_) + ".ini");
    WriteBytes(p, bytes);
    return p;
  }
  // The lines of [Options] in the file, in order.
  static std::vector<std::string> OptionsLines(const std::string& bytes) {
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : Lines(bytes)) {
      if (!line.empty() && line[0] == '[') {
        // The comparison is exact, so a header written "[options]" would end the section here,
        // although the store itself accepts it.
        inside = line == "[Options]";
      } else if (inside && !line.empty()) {
        section.push_back(line);
      }
    }
    return section;
  }

  TempFolder temp_;
  int count_ = 0;
};

TEST_F(OptionsStore, NoFileGivesDefaultsAndCreatesNone) {
  // Only a name; nothing is written there, and the last check makes sure the load did not create
  // it.
  const fs::path p = temp_ / "app.ini";
  LoadOptions(U16(p));
  EXPECT_FALSE(AutoSave);
  EXPECT_EQ(OpacityImage, 100);
  EXPECT_EQ(OpacityGrab, 100);
  EXPECT_FALSE(InvertColors);
  EXPECT_FALSE(fs::exists(p));
}

TEST_F(OptionsStore, OnlyAutoSaveThenSaveWritesAllFour) {
  const fs::path p = Settings("[Options]\r\nAutoSave=1\r\n");
  LoadOptions(U16(p));
  EXPECT_TRUE(AutoSave);
  EXPECT_EQ(OpacityImage, 100);
  EXPECT_EQ(OpacityGrab, 100);
  EXPECT_FALSE(InvertColors);

  OpacityGrab = 120;  // as the overlay's slider leaves it
  SaveOptions(U16(p));
  // The key already in the file keeps its place, and the three missing ones are added after it.
  const std::vector<std::string> expected = {"AutoSave=1", "OpacityImage=100", "OpacityGrab=120", "InvertColors=0"};
  EXPECT_EQ(OptionsLines(*ReadBytes(p)), expected) << Visible(ReadBytes(p));
}

// The field named file holds the file's text, not its name; the others are the globals expected
// after the load.
struct LoadCase {
  const char* file;
  bool autoSave;
  int32_t opacityImage;
  int32_t opacityGrab;
  bool invertColors;
};

TEST_F(OptionsStore, LoadKeepsValuesAsRead) {
  // A missing key gives the default, but a key with an empty or non-numeric value gives 0: no
  // OpacityGrab reads as 100, "OpacityGrab=" as 0. Booleans are numbers too, so 5 and -1 are on,
  // while "yes" reads as 0, off. "$FF" is hexadecimal 255, spaces around a value are dropped, and
  // 1000 or -5 is not clamped.
  const LoadCase cases[] = {
      {"[Options]\nAutoSave=yes\n", false, 100, 100, false},
      {"[Options]\nAutoSave=true\n", false, 100, 100, false},
      {"[Options]\nAutoSave=5\nInvertColors=-1\n", true, 100, 100, true},
      {"[Options]\nOpacityGrab=\n", false, 100, 0, false},
      {"[Options]\nOpacityGrab=abc\n", false, 100, 0, false},
      {"[Options]\nOpacityImage=1000\nOpacityGrab=-5\n", false, 1000, -5, false},
      {"[Options]\nOpacityImage=$FF\nOpacityGrab= 80 \n", false, 255, 80, false},
      {"[Other]\nAutoSave=1\nOpacityImage=7\n", false, 100, 100, false},
      {"[options]\ninvertcolors=1\n", false, 100, 100, true},
  };
  for (const LoadCase& c : cases) {
    // GoogleTest calls SetUp once per test, not per case. Without this, a value left by the
    // previous case could pass for one the load had set.
    SetUp();
    LoadOptions(U16(Settings(c.file)));
    EXPECT_EQ(AutoSave, c.autoSave) << c.file;
    EXPECT_EQ(OpacityImage, c.opacityImage) << c.file;
    EXPECT_EQ(OpacityGrab, c.opacityGrab) << c.file;
    EXPECT_EQ(InvertColors, c.invertColors) << c.file;
  }
}

TEST_F(OptionsStore, OutOfRangeValuesSavedBackAsTheyWere) {
  const fs::path p = Settings("[Options]\nAutoSave=1\nOpacityImage=1000\nOpacityGrab=-5\nInvertColors=0\n");
  LoadOptions(U16(p));
  SaveOptions(U16(p));
  LoadOptions(U16(p));
  EXPECT_EQ(OpacityImage, 1000);
  EXPECT_EQ(OpacityGrab, -5);
  // The text is compared as well, because the globals already held these numbers before the second
  // load.
  const std::vector<std::string> expected = {"AutoSave=1", "OpacityImage=1000", "OpacityGrab=-5", "InvertColors=0"};
  EXPECT_EQ(OptionsLines(*ReadBytes(p)), expected);
}

// A save writes each value in its canonical form and leaves the rest of the file alone.
TEST_F(OptionsStore, SaveNormalisesHandEditedFile) {
  const std::string before =
      "; my settings\r\n"
      "[Display]\r\n"
      "Scale=2\r\n"
      "\r\n"
      "[Options]\r\n"
      "AutoSave=5\r\n"
      "OpacityImage=abc\r\n"
      "InvertColors=yes\r\n"
      "\r\n"
      "[Other]\r\n"
      "OpacityGrab=7\r\n";
  const fs::path p = Settings(before);
  LoadOptions(U16(p));
  EXPECT_TRUE(AutoSave);
  EXPECT_EQ(OpacityImage, 0);
  // The 7 belongs to [Other] and must not be picked up, so the default applies.
  EXPECT_EQ(OpacityGrab, 100);
  EXPECT_FALSE(InvertColors);
  SaveOptions(U16(p));

  const std::string after = *ReadBytes(p);
  // Keys keep the order of the file, and the missing OpacityGrab goes last. The 5 was loaded as
  // true and is written as 1; "abc" and "yes" were read as 0 and are written so.
  const std::vector<std::string> options = {"AutoSave=1", "OpacityImage=0", "InvertColors=0", "OpacityGrab=100"};
  EXPECT_EQ(OptionsLines(after), options) << Visible(after);
#ifdef _WIN32
  // The system service lays the whole file out anew; the other sections' lines stay.
  const std::vector<std::string> lines = Lines(after);
  for (const char* line : {"; my settings", "[Display]", "Scale=2", "[Other]", "OpacityGrab=7"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << " in " << Visible(after);
#else
  // Our service changes only the lines it must: three values and one new key.
  EXPECT_EQ(Visible(after), Visible("; my settings\r\n"
                                    "[Display]\r\n"
                                    "Scale=2\r\n"
                                    "\r\n"
                                    "[Options]\r\n"
                                    "AutoSave=1\r\n"
                                    "OpacityImage=0\r\n"
                                    "InvertColors=0\r\n"
                                    "OpacityGrab=100\r\n"
                                    "\r\n"
                                    "[Other]\r\n"
                                    "OpacityGrab=7\r\n"));
#endif
}

// The settings path cannot be written when it names a folder, or lies in a
// folder that does not exist (a read-only folder would not stop the root user
// the tests run as). The save runs through and changes nothing.
TEST_F(OptionsStore, SaveToUnwritablePlaceIsSilent) {
  const fs::path folder = temp_ / "app.ini";
  fs::create_directory(folder);
  // With a path given by the caller, a missing parent folder is not created, unlike the per-user
  // folder above.
  const fs::path missing = temp_ / "missing" / "app.ini";
  for (const fs::path& p : {folder, missing}) {
    // Set again for each path, so that the checks after the save also show that a failed save
    // leaves the options in memory alone.
    AutoSave = true;
    OpacityImage = 90;
    OpacityGrab = 120;
    InvertColors = true;
    SaveOptions(U16(p));
    EXPECT_TRUE(AutoSave);
    EXPECT_EQ(OpacityImage, 90);
    EXPECT_EQ(OpacityGrab, 120);
    EXPECT_TRUE(InvertColors);
  }
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(temp_ / "missing"));
}

// A read-only settings file is left as it is, as Windows leaves it.
TEST_F(OptionsStore, SaveToReadOnlyFileChangesNothing) {
  const std::string before = "[Options]\r\nAutoSave=1\r\nOpacityGrab=100\r\n";
  const fs::path p = Settings(before);
  // Replaces the whole mode with read-only for everyone. On POSIX systems root is not held back by
  // mode bits, so under root the save has to respect them of its own accord.
  fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  LoadOptions(U16(p));
  OpacityGrab = 200;
  SaveOptions(U16(p));
  // Makes the file writable again, since a plain delete on Windows fails for a read-only file.
  fs::permissions(p, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(Visible(ReadBytes(p)), Visible(before));
  EXPECT_EQ(OpacityGrab, 200);
}

#ifndef _WIN32
// An existing settings file whose new copy cannot be written (here: a file
// size limit, which binds root too) keeps its old content.
TEST_F(OptionsStore, FailedSaveLeavesFileUnchanged) {
  const std::string before = "[Options]\nAutoSave=1\nOpacityImage=100\nOpacityGrab=100\nInvertColors=0\n";
  const fs::path p = Settings(before);
  LoadOptions(U16(p));
  OpacityGrab = 200;

  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the size limit raises SIGXFSZ, which by default kills the process. Ignored, the
  // write fails with an error instead, and that is the case the save has to handle.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  // Starts from the current limits so that only the soft one changes; lowering the hard limit
  // could not be undone without root.
  struct rlimit small = saved;
  // Shorter than "[Options]" alone, which has 9 characters, so no complete copy can be written.
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  SaveOptions(U16(p));
  // Lifted before the checks, because the limit covers the whole process, including a report file
  // the test run may write. The signal handler comes back only after that, so no write is killed
  // in between.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(ReadBytes(p), before);
  EXPECT_EQ(OpacityGrab, 200);
}
#endif

}  // namespace
