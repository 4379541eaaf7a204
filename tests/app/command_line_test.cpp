// The command line: --help and --version answer and end; anything else
// starts the capture.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ArgsCase {
  std::vector<std::string> args;
  CommandLineRequest expected;
};

TEST(CommandLine, FirstKnownOptionDecides) {
  using R = CommandLineRequest;
  const ArgsCase cases[] = {
      {{}, R::Capture},
      {{"--version"}, R::Version},
      {{"--help"}, R::Help},
      {{"-h"}, R::Help},
      {{"--verbose", "x"}, R::Capture},
      {{"-help"}, R::Capture},
      {{"--Version"}, R::Capture},
      {{"-v"}, R::Capture},
      {{"stray", "--version"}, R::Version},
      {{"--version", "--help"}, R::Version},
      {{"-h", "--version"}, R::Help},
  };
  for (const ArgsCase& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(ParseCommandLine(c.args), c.expected) << "args: " << shown;
  }
}

TEST(CommandLine, VersionIsTheProjects) {
  EXPECT_EQ(VersionText(), u"quillglass " QG_EXPECTED_VERSION);
}

TEST(CommandLine, UsageNamesBothSettingsPlacesAndTheOneInUse) {
  const std::u16string text = UsageText(u"/opt/qg/quillglass.ini", u"/home/ann/.config/quillglass/quillglass.ini",
                                        u"/home/ann/.config/quillglass/quillglass.ini");
  EXPECT_NE(text.find(u"beside the program"), std::u16string::npos);
  EXPECT_NE(text.find(u"per-user file:\n    /home/ann/.config/quillglass/quillglass.ini\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"/opt/qg/quillglass.ini\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"This run uses:\n  /home/ann/.config/quillglass/quillglass.ini\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"middle drag"), std::u16string::npos) << "the gestures";

  const std::u16string noHome = UsageText(u"/usr/bin/quillglass.ini", u"", u"/usr/bin/quillglass.ini");
  EXPECT_NE(noHome.find(u"no home folder"), std::u16string::npos);
}

}  // namespace
