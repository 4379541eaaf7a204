// Where the settings file is: the choice between the portable file beside
// the executable and the per-user file, and the machine questions it asks.
#include "SettingsPlace.h"

#include "Files.h"
#include "uOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "SettingsTestSupport.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace settings_test;

// Checks how the settings path is chosen and, separately, what the platform functions answer on a
// real disk. The table test feeds ChooseSettingsPath one row at a time through a
// SettingsPlaceProbe whose three callbacks answer from that row, so Windows rules are tested on
// Linux and the reverse, with no disk or environment involved. The last test calls the platform
// functions themselves on a temporary folder and on a variable it sets first. An empty string in
// existingFile or writableFolder means none.
struct PlaceCase {
  const char* name;
  PathStyle style;
  std::u16string exe;
  std::u16string existingFile;     // the one file that exists, or none
  std::u16string writableFolder;   // the one folder the user may write, or none
  std::map<std::u16string, std::u16string> env;
  std::u16string expected;
};

const std::u16string kUsrBin = u"/usr/bin/quillglass";
const std::u16string kProgramFiles = u"C:\\Program Files\\Quillglass\\quillglass.exe";
const std::u16string kAppData = u"C:\\Users\\ann\\AppData\\Roaming";

TEST(SettingsPlace, BesideTheProgramOrPerUser) {
  // In the expected paths the program's extension gives way to .ini, so pin.bin leads to pin.ini.
  // WritableElsewhereOnly traced: the program is in /usr/bin, but the file and the writable folder
  // belong to /usr, so both questions are answered no and HOME decides, giving
  // /home/ann/.config/quillglass/quillglass.ini.
  const PlaceCase cases[] = {
      // A portable copy: the file is there, or the folder is the user's.
      {"FileBesideInReadOnlyFolder", PathStyle::Posix, kUsrBin, u"/usr/bin/quillglass.ini", u"",
       {{u"HOME", u"/home/ann"}}, u"/usr/bin/quillglass.ini"},
      {"WritableFolderWithoutFile", PathStyle::Posix, u"/home/ann/tools/quillglass", u"", u"/home/ann/tools",
       {{u"HOME", u"/home/ann"}}, u"/home/ann/tools/quillglass.ini"},
      {"RenamedPortableCopy", PathStyle::Posix, u"/opt/qg/pin.bin", u"", u"/opt/qg", {{u"HOME", u"/home/ann"}},
       u"/opt/qg/pin.ini"},
      {"WritableRoot", PathStyle::Posix, u"/quillglass", u"", u"/", {{u"HOME", u"/home/ann"}}, u"/quillglass.ini"},
      // Installed: neither, so the per-user file.
      {"XdgConfigHome", PathStyle::Posix, kUsrBin, u"", u"",
       {{u"XDG_CONFIG_HOME", u"/home/ann/cfg"}, {u"HOME", u"/home/ann"}}, u"/home/ann/cfg/quillglass/quillglass.ini"},
      {"HomeConfig", PathStyle::Posix, kUsrBin, u"", u"", {{u"HOME", u"/home/ann"}},
       u"/home/ann/.config/quillglass/quillglass.ini"},
      {"RelativeXdgIgnored", PathStyle::Posix, kUsrBin, u"", u"",
       {{u"XDG_CONFIG_HOME", u"cfg"}, {u"HOME", u"/home/ann"}}, u"/home/ann/.config/quillglass/quillglass.ini"},
      {"WritableElsewhereOnly", PathStyle::Posix, kUsrBin, u"/usr/quillglass.ini", u"/usr",
       {{u"HOME", u"/home/ann"}}, u"/home/ann/.config/quillglass/quillglass.ini"},
      {"AppDataMeansNothingOffWindows", PathStyle::Posix, kUsrBin, u"", u"",
       {{u"APPDATA", kAppData}, {u"HOME", u"/home/ann"}}, u"/home/ann/.config/quillglass/quillglass.ini"},
      // No per-user folder known: beside the program after all.
      {"NoHome", PathStyle::Posix, kUsrBin, u"", u"", {}, u"/usr/bin/quillglass.ini"},
      {"EmptyHome", PathStyle::Posix, kUsrBin, u"", u"", {{u"HOME", u""}}, u"/usr/bin/quillglass.ini"},

      {"WindowsFileBeside", PathStyle::Windows, kProgramFiles, u"C:\\Program Files\\Quillglass\\quillglass.ini", u"",
       {{u"APPDATA", kAppData}}, u"C:\\Program Files\\Quillglass\\quillglass.ini"},
      {"WindowsWritableFolder", PathStyle::Windows, u"D:\\Tools\\quillglass.exe", u"", u"D:\\Tools",
       {{u"APPDATA", kAppData}}, u"D:\\Tools\\quillglass.ini"},
      {"WindowsWritableDriveRoot", PathStyle::Windows, u"E:\\quillglass.exe", u"", u"E:\\", {{u"APPDATA", kAppData}},
       u"E:\\quillglass.ini"},
      {"WindowsAppData", PathStyle::Windows, kProgramFiles, u"", u"",
       {{u"APPDATA", kAppData}, {u"XDG_CONFIG_HOME", u"C:\\cfg"}},
       u"C:\\Users\\ann\\AppData\\Roaming\\Quillglass\\quillglass.ini"},
      {"WindowsNoAppData", PathStyle::Windows, kProgramFiles, u"", u"", {{u"HOME", u"C:\\Users\\ann"}},
       u"C:\\Program Files\\Quillglass\\quillglass.ini"},
  };
  // The callbacks hold the row by reference, so a probe is built for each row and does not outlive
  // it.
  for (const PlaceCase& c : cases) {
    SettingsPlaceProbe probe;
    // The empty check keeps a row without a file from answering yes when asked about an empty
    // path.
    probe.fileExists = [&](const std::u16string& f) { return !c.existingFile.empty() && f == c.existingFile; };
    // Whole strings are compared, so the spelling of the folder matters: a root must be asked for
    // with its separator, "/" or "E:\", and another folder without one, "D:\Tools".
    probe.folderWritable = [&](const std::u16string& d) { return !c.writableFolder.empty() && d == c.writableFolder; };
    // An unset variable reads as an empty string, so the chooser cannot tell NoHome from
    // EmptyHome, and both rows expect the same path.
    probe.environment = [&](const std::u16string& name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::u16string() : it->second;
    };
    EXPECT_EQ(ChooseSettingsPath(c.exe, c.style, probe), c.expected) << c.name;
  }
}

// Every question gets a favourable answer here, so the empty result can come from nothing but the
// empty program path.
TEST(SettingsPlace, NoExecutableNoPath) {
  const SettingsPlaceProbe probe{[](const std::u16string&) { return true; },
                                 [](const std::u16string&) { return true; },
                                 [](const std::u16string&) { return std::u16string(u"/home/ann"); }};
  EXPECT_EQ(ChooseSettingsPath(u"", PathStyle::Posix, probe), u"");
}

// Changes the environment of the whole test process and does not restore it, so the name must be
// one that no other test depends on.
void SetEnv(const std::u16string& name, const std::u16string& value) {
#ifdef _WIN32
  // The casts hold because wchar_t is 16 bits wide on Windows, like char16_t. This call does not
  // update the C runtime's own copy of the environment, which getenv reads.
  SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(name.c_str()), reinterpret_cast<const wchar_t*>(value.c_str()));
#else
  // fs::path converts the UTF-16 text to the narrow form setenv takes; the final 1 replaces a
  // value already set.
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
  // The one entry is a.ini, so whatever FolderWritable does to find out must be undone by the time
  // it returns. This has to run before the nested folders are made, since cfg would be a second
  // entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), fs::directory_iterator()), 1)
      << "asking leaves nothing behind";

  const fs::path nested = temp / "cfg" / "quillglass";
  // Neither cfg nor quillglass exists yet, so one call has to create both levels.
  EXPECT_TRUE(platform::CreateFolders(U16(nested)));
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_TRUE(platform::CreateFolders(U16(nested))) << "already there";
  // a.ini is a regular file and cannot hold a folder, so the failure has to come back as false.
  EXPECT_FALSE(platform::CreateFolders(U16(file / "sub"))) << "under a file";

  // The accented letter makes the value leave ASCII, so a lossy conversion on the way in or out
  // would show.
  SetEnv(u"QG_SETTINGS_PLACE_TEST", u"value \u00e9");
  EXPECT_EQ(platform::EnvironmentVariable(u"QG_SETTINGS_PLACE_TEST"), u"value \u00e9");
  EXPECT_EQ(platform::EnvironmentVariable(u"QG_SETTINGS_PLACE_UNSET"), u"");
}

}  // namespace
