// Where the settings file is: the choice between the portable file beside
// the executable and the per-user file, and the machine questions it asks.
#include "SettingsPlace.h"

#include "Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "SettingsTestSupport.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace settings_test;

// One row of the table below, filled in member order. The probe answers from the row rather than
// from the disk or the environment, so a Windows row can run on any platform.
struct PlaceCase {
  const char* name;
  PathStyle style;
  std::u16string exe;
  std::vector<std::u16string> existing;  // the files that exist
  // A name missing here is answered with an empty string, the same answer as for one set to empty,
  // so NoHome and EmptyHome expect the same result.
  std::map<std::u16string, std::u16string> env;
  std::u16string expected;
};

// The program's full path, file name included: the file beside it is /usr/bin/quillglass.ini,
// while /usr/quillglass.ini lies one folder too high to count.
const std::u16string kUsrBin = u"/usr/bin/quillglass";
const std::u16string kProgramFiles = u"C:\\Program Files\\Quillglass\\quillglass.exe";
const std::u16string kAppData = u"C:\\Users\\ann\\AppData\\Roaming";
// Where HOME=/home/ann leads when XDG_CONFIG_HOME is unset or relative.
const std::u16string kAnnsFile = u"/home/ann/.config/quillglass/quillglass.ini";

// The rows go from the file beside the program to the per-user folder to no path at all. The name
// looked for beside the program is the executable's with its extension replaced or added:
// /opt/qg/pin.bin gives /opt/qg/pin.ini, and /usr/bin/quillglass gives /usr/bin/quillglass.ini.
TEST(SettingsPlace, BesideTheProgramWhenThereElsePerUser) {
  const std::map<std::u16string, std::u16string> ann = {{u"HOME", u"/home/ann"}};
  const PlaceCase cases[] = {
      // A portable copy: the file is there, whatever else is.
      {"FileBeside", PathStyle::Posix, kUsrBin, {u"/usr/bin/quillglass.ini"}, ann, u"/usr/bin/quillglass.ini"},
      {"FileBesideAndPerUser", PathStyle::Posix, u"/home/ann/.local/bin/quillglass",
       {u"/home/ann/.local/bin/quillglass.ini", kAnnsFile}, ann, u"/home/ann/.local/bin/quillglass.ini"},
      {"RenamedPortableCopy", PathStyle::Posix, u"/opt/qg/pin.bin", {u"/opt/qg/pin.ini"}, ann, u"/opt/qg/pin.ini"},
      {"FileBesideWithoutHome", PathStyle::Posix, kUsrBin, {u"/usr/bin/quillglass.ini"}, {}, u"/usr/bin/quillglass.ini"},
      // No file beside it: the per-user one, there or not (a writable
      // folder of the program no longer matters: ~/.local/bin, root's /usr/bin).
      {"PerUserFileThere", PathStyle::Posix, u"/home/ann/.local/bin/quillglass", {kAnnsFile}, ann, kAnnsFile},
      {"PerUserFileMissing", PathStyle::Posix, kUsrBin, {}, ann, kAnnsFile},
      {"OtherFilesAreNoneOfIts", PathStyle::Posix, kUsrBin, {u"/usr/quillglass.ini", u"/usr/bin/quillglass"}, ann,
       kAnnsFile},
      {"XdgConfigHome", PathStyle::Posix, kUsrBin, {}, {{u"XDG_CONFIG_HOME", u"/home/ann/cfg"}, {u"HOME", u"/home/ann"}},
       u"/home/ann/cfg/quillglass/quillglass.ini"},
      // An unwritable XDG_CONFIG_HOME is still where the file is; only its save fails.
      {"XdgConfigHomeUnwritable", PathStyle::Posix, kUsrBin, {}, {{u"XDG_CONFIG_HOME", u"/ro"}, {u"HOME", u"/home/ann"}},
       u"/ro/quillglass/quillglass.ini"},
      {"RelativeXdgIgnored", PathStyle::Posix, kUsrBin, {}, {{u"XDG_CONFIG_HOME", u"cfg"}, {u"HOME", u"/home/ann"}},
       kAnnsFile},
      {"AppDataMeansNothingOffWindows", PathStyle::Posix, kUsrBin, {}, {{u"APPDATA", kAppData}, {u"HOME", u"/home/ann"}},
       kAnnsFile},
      // No per-user folder known: no settings file at all.
      {"NoHome", PathStyle::Posix, kUsrBin, {}, {}, u""},
      {"EmptyHome", PathStyle::Posix, kUsrBin, {}, {{u"HOME", u""}}, u""},
      {"RelativeHomeIgnored", PathStyle::Posix, kUsrBin, {}, {{u"HOME", u"rel"}}, u""},
      {"RelativeHomeAndXdg", PathStyle::Posix, kUsrBin, {}, {{u"HOME", u"rel"}, {u"XDG_CONFIG_HOME", u"cfg"}}, u""},
      {"AbsoluteXdgWithoutHome", PathStyle::Posix, kUsrBin, {}, {{u"XDG_CONFIG_HOME", u"/cfg"}},
       u"/cfg/quillglass/quillglass.ini"},

      {"WindowsFileBeside", PathStyle::Windows, kProgramFiles, {u"C:\\Program Files\\Quillglass\\quillglass.ini"},
       {{u"APPDATA", kAppData}}, u"C:\\Program Files\\Quillglass\\quillglass.ini"},
      {"WindowsDriveRootFileBeside", PathStyle::Windows, u"E:\\quillglass.exe", {u"E:\\quillglass.ini"},
       {{u"APPDATA", kAppData}}, u"E:\\quillglass.ini"},
      {"WindowsAppData", PathStyle::Windows, u"D:\\Tools\\quillglass.exe", {},
       {{u"APPDATA", kAppData}, {u"XDG_CONFIG_HOME", u"C:\\cfg"}},
       u"C:\\Users\\ann\\AppData\\Roaming\\Quillglass\\quillglass.ini"},
      {"WindowsNoAppData", PathStyle::Windows, kProgramFiles, {}, {{u"HOME", u"C:\\Users\\ann"}}, u""},
  };
  for (const PlaceCase& c : cases) {
    SettingsPlaceProbe probe;
    // Paths are compared as whole strings, so a separator or letter case that differs from the
    // row's counts as a missing file. The lambda holds c by reference, which is good for this pass
    // of the loop alone, as is the probe.
    probe.fileExists = [&](const std::u16string& f) {
      return std::find(c.existing.begin(), c.existing.end(), f) != c.existing.end();
    };
    probe.environment = [&](const std::u16string& name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::u16string() : it->second;
    };
    // EXPECT lets the later rows run after a mismatch, and the row's name tells which one failed.
    EXPECT_EQ(ChooseSettingsPath(c.exe, c.style, probe), c.expected) << c.name;
  }
}

// With every file reported present and an absolute folder behind every variable, the empty
// executable path is the one thing left that can make the answer empty.
TEST(SettingsPlace, NoExecutableNoPath) {
  const SettingsPlaceProbe probe{[](const std::u16string&) { return true; },
                                 [](const std::u16string&) { return std::u16string(u"/home/ann"); }};
  EXPECT_EQ(ChooseSettingsPath(u"", PathStyle::Posix, probe), u"");
}

// Sets a variable for the whole process and leaves it set, so the name should be one no other test
// reads.
void SetEnv(const std::u16string& name, const std::u16string& value) {
#ifdef _WIN32
  // wchar_t is 16 bits wide on Windows, so the UTF-16 text passes without conversion.
  SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(name.c_str()), reinterpret_cast<const wchar_t*>(value.c_str()));
#else
  // fs::path turns the UTF-16 text into the narrow encoding setenv takes; the final 1 overwrites a
  // value already there.
  setenv(fs::path(name).string().c_str(), fs::path(value).string().c_str(), 1);
#endif
}

// The answers the running program gets from this machine.
TEST(SettingsPlace, MachineAnswers) {
  TempFolder temp;
  const fs::path file = temp / "a.ini";
  WriteBytes(file, "[Options]\n");
  EXPECT_TRUE(platform::FileExists(U16(file)));
  EXPECT_FALSE(platform::FileExists(U16(temp / "missing.ini")));
  EXPECT_FALSE(platform::FileExists(U16(temp.Path()))) << "a folder is no settings file";

  EXPECT_TRUE(platform::FolderWritable(U16(temp.Path())));
  EXPECT_FALSE(platform::FolderWritable(U16(temp / "missing")));
  // Counted before the nested folders are made, since cfg would be a second entry. The one
  // expected is a.ini, so a trial file left by FolderWritable would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1)
      << "asking leaves nothing behind";

  // Two missing levels, so cfg has to be made before quillglass can be.
  const fs::path nested = temp / "cfg" / "quillglass";
  EXPECT_TRUE(platform::CreateFolders(U16(nested)));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(platform::CreateFolders(U16(nested))) << "already there";
  EXPECT_FALSE(platform::CreateFolders(U16(file / "sub"))) << "under a file";

  // The accented letter lies outside ASCII, so the value comes back equal only if setting and
  // reading agree on the encoding.
  SetEnv(u"QG_SETTINGS_PLACE_TEST", u"value \u00e9");
  EXPECT_EQ(platform::EnvironmentVariable(u"QG_SETTINGS_PLACE_TEST"), u"value \u00e9");
  EXPECT_EQ(platform::EnvironmentVariable(u"QG_SETTINGS_PLACE_UNSET"), u"");
}

}  // namespace
