// The command line: --help and --version answer and end; anything else
// starts the capture.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: the arguments, the request they must yield and the option text that must
// be reported. The text stays empty for every request except UnknownOption.
struct ArgsCase {
  std::vector<std::string> args;
  CommandLineRequest expected;
  std::string unknown;
};

TEST(CommandLine, FirstKnownOptionDecidesAnUnknownOneIsAnError) {
  using R = CommandLineRequest;
  // The rows fix a left-to-right scan that stops at the first deciding word: with {"--help",
  // "--verbose"} the unknown option is not reached, while {"x", "--verbose", "--help"} fails on
  // it. Plain words and a lone "-" are passed over, "--" ends the options, and matching is exact,
  // so "--Version" is unknown.
  const ArgsCase cases[] = {
      {{}, R::Capture, ""},
      {{"--version"}, R::Version, ""},
      {{"--help"}, R::Help, ""},
      {{"-h"}, R::Help, ""},
      {{"stray", "--version"}, R::Version, ""},
      {{"--version", "--help"}, R::Version, ""},
      {{"-h", "--version"}, R::Help, ""},
      {{"stray", "words"}, R::Capture, ""},
      {{"-"}, R::Capture, ""},
      {{"--verison"}, R::UnknownOption, "--verison"},
      {{"--Version"}, R::UnknownOption, "--Version"},
      {{"-help"}, R::UnknownOption, "-help"},
      {{"-v"}, R::UnknownOption, "-v"},
      {{"x", "--verbose", "--help"}, R::UnknownOption, "--verbose"},
      {{"--help", "--verbose"}, R::Help, ""},
      {{"--", "--verbose"}, R::Capture, ""},
  };
  for (const ArgsCase& c : cases) {
    // Joined only for the failure message, since the loop itself does not tell which row failed.
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const CommandLineParse parse = ParseCommandLine(c.args);
    EXPECT_EQ(parse.request, c.expected) << "args: " << shown;
    EXPECT_EQ(parse.unknown, c.unknown) << "args: " << shown;
  }
}

TEST(CommandLine, UnknownOptionLineNamesItAndHelp) {
  EXPECT_EQ(UnknownOptionText("--verison"), u"quillglass: unknown option '--verison'; see quillglass --help");
  // The argument is four bytes: a dash, the two bytes of an accented letter and a newline. Each of
  // the last three becomes its own question mark. The expected literal is split because two
  // question marks followed by a quote form a trigraph in older C++ standards.
  EXPECT_EQ(UnknownOptionText("-\xC3\xA9\n"), u"quillglass: unknown option '-?" u"?" u"?'; see quillglass --help");
}

TEST(CommandLine, VersionIsTheProjects) {
  // The macro must expand to a string literal, because it is joined to the literal before it at
  // compile time.
  EXPECT_EQ(VersionText(), u"quillglass " QG_EXPECTED_VERSION);
}

TEST(CommandLine, UsageNamesBothSettingsPlacesAndTheOneInUse) {
  // The last two arguments, the path in use and whether it exists, decide the "This run uses"
  // part.
  const std::u16string text = UsageText(u"/opt/qg/quillglass.ini", u"/home/ann/.config/quillglass/quillglass.ini",
                                        u"/home/ann/.config/quillglass/quillglass.ini", true);
  EXPECT_NE(text.find(u"beside the program, when it exists"), std::u16string::npos);
  EXPECT_NE(text.find(u"per-user file:\n    /home/ann/.config/quillglass/quillglass.ini\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"/opt/qg/quillglass.ini\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"This run uses:\n  /home/ann/.config/quillglass/quillglass.ini\n  (it exists)\n"),
            std::u16string::npos);
  EXPECT_NE(text.find(u"middle drag"), std::u16string::npos) << "the gestures";

  const std::u16string missing = UsageText(u"/usr/bin/quillglass.ini", u"/root/.config/quillglass/quillglass.ini",
                                           u"/root/.config/quillglass/quillglass.ini", false);
  EXPECT_NE(missing.find(u"(it does not exist: the defaults)"), std::u16string::npos);

  // Without a home folder both the per-user path and the path in use are empty, and the text says
  // so instead of printing blank lines.
  const std::u16string noHome = UsageText(u"/usr/bin/quillglass.ini", u"", u"", false);
  EXPECT_NE(noHome.find(u"no home folder"), std::u16string::npos);
  EXPECT_NE(noHome.find(u"This run uses:\n  no settings file (the defaults)\n"), std::u16string::npos);
}

}  // namespace
