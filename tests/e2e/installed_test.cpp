// The program as a package installs it: started from a folder its user may
// not write, it answers --version and --help, and reads and saves its
// settings in the per-user folder, never beside itself.
#include <algorithm>
#include <filesystem>
#include <regex>

#include "E2eTest.h"

namespace fs = std::filesystem;

namespace e2e {
namespace {

using KV = std::pair<std::string, std::string>;

class InstalledTest : public E2eTest {
 protected:
  void SetUp() override {
    E2E_SKIP_UNLESS(M().installed, "only for the program as installed");
    E2eTest::SetUp();
  }
  // The files in the program's own folder.
  std::vector<std::string> ProgramFolder() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(M().program).parent_path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Runs the program with `args` to its end; its output.
  std::string Answer(const std::vector<std::string>& args) {
    P().Start(args);
    auto code = P().WaitExit(std::chrono::seconds(20));
    EXPECT_EQ(code, std::optional<int>(0)) << P().Describe();
    return P().Log();
  }
};

TEST_F(InstalledTest, AnswersVersionAndHelp) {
  EXPECT_TRUE(std::regex_match(Answer({"--version"}), std::regex("quillglass [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << P().Log();
  const std::string help = Answer({"--help"});
  EXPECT_NE(help.find("This run uses:\n  " + P().SettingsPath() + "\n"), std::string::npos) << help;
  EXPECT_TRUE(X().TopWindows().empty()) << "--help opened a window";
  EXPECT_FALSE(fs::exists(P().Folder())) << "--help made the settings folder";
}

// The menu entry finds the program's windows by their class, and they show
// the icon the package installs.
TEST_F(InstalledTest, WindowsMatchTheDesktopEntry) {
  const fs::path prefix = fs::path(M().program).parent_path().parent_path();
  const std::string entry = ReadTextFile((prefix / "share/applications/quillglass.desktop").string());
  std::smatch m;
  ASSERT_TRUE(std::regex_search(entry, m, std::regex("\nStartupWMClass=([^\n]*)\n"))) << entry;
  const std::string wmClass = m[1];
  EXPECT_TRUE(std::regex_search(entry, std::regex("\nIcon=quillglass\n"))) << entry;
  // KWin matches Exec= against the running program's real path, letter for
  // letter, before it lets it read the screen.
  EXPECT_NE(entry.find("\nExec=" + fs::canonical(M().program).string() + "\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nX-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n"), std::string::npos) << entry;
  EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/32x32/apps/quillglass.png"));

  Launch();
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  // The veil and the pin, each the program's window to a desktop: its
  // class and its icon.
  auto matchesTheEntry = [&](Window w, const char* which) {
    auto hint = X().ClassHint(w);
    ASSERT_TRUE(hint) << which;
    EXPECT_EQ(hint->second, wmClass) << which << "'s WM_CLASS " << hint->first << ", " << hint->second;
    const auto sizes = X().IconSizes(w);
    EXPECT_THAT(sizes, ::testing::Contains(std::pair<int, int>(32, 32))) << which;
    EXPECT_THAT(sizes, ::testing::Contains(std::pair<int, int>(256, 256))) << which;
  };
  matchesTheEntry(veil->id, "the veil");
  const Rect picture{100, 100, 200, 150};
  ASSERT_TRUE(DragOnVeil(*veil, kLeft, {100, 100}, {300, 250}));
  auto snap = WaitSnapshot(picture);
  ASSERT_TRUE(snap);
  matchesTheEntry(snap->win.id, "the pin");
  Key(XK_Escape, snap->win);
  EXPECT_TRUE(ExitsWithZero());
}

TEST_F(InstalledTest, ReadsAndSavesThePerUserFile) {
  Launch("[Options]\nAutoSave=1\nOpacityImage=150\nOpacityGrab=120\n");
  auto veil = WaitVeil();
  ASSERT_TRUE(veil);
  EXPECT_TRUE(OpacityBecomes(veil->id, 120)) << "the veil's opacity comes from the per-user file";
  const Rect picture{100, 100, 200, 150};
  EXPECT_TRUE(DragOnVeil(*veil, kLeft, {100, 100}, {300, 250}));
  auto snap = WaitSnapshot(picture);
  ASSERT_TRUE(snap);
  EXPECT_TRUE(PictureShows(picture, picture, false));
  EXPECT_TRUE(OpacityBecomes(snap->win.id, 150));
  Key(XK_Escape, snap->win);
  EXPECT_TRUE(ExitsWithZero());

  auto ini = ParseIni(P().ReadSettings().value_or(""));
  EXPECT_THAT(ini["Options"], ::testing::UnorderedElementsAre(KV{"AutoSave", "1"}, KV{"OpacityImage", "150"},
                                                              KV{"OpacityGrab", "120"}, KV{"InvertColors", "0"}))
      << P().ReadSettings().value_or("(no file)");
  EXPECT_EQ(ProgramFolder(), std::vector<std::string>{"quillglass"}) << "nothing written beside the program";
}

}  // namespace
}  // namespace e2e
