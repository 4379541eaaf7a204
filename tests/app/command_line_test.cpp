// The command line: --help and --version answer and end; anything else
// starts the capture.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row: the words given to ParseCommandLine, the request they should yield, and the word that
// should come back as unknown.
struct ArgsCase {
  std::vector<std::string> args;
  CommandLineRequest expected;
  std::string unknown;
};

TEST(CommandLine, FirstKnownOptionDecidesAnUnknownOneIsAnError) {
  using R = CommandLineRequest;
  // The rows pin a left-to-right scan that stops at the first option. In "x --verbose --help" the
  // stray x is passed over and --verbose is reported, so --help never counts; in "--help
  // --verbose" help has already won. A lone "-" is a plain word, "--" ends the options, and
  // matching is exact, letter case included.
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
    // Joined only for the failure messages, which would otherwise not tell which row went wrong.
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    const CommandLineParse parse = ParseCommandLine(c.args);
    EXPECT_EQ(parse.request, c.expected) << "args: " << shown;
    EXPECT_EQ(parse.unknown, c.unknown) << "args: " << shown;
  }
}

TEST(CommandLine, UnknownOptionLineNamesItAndHelp) {
  EXPECT_EQ(UnknownOptionText("--verison"), u"quillglass: unknown option '--verison'; see quillglass --help");
  // One question mark for each byte that is not printable ASCII, not for each character: C3 and A9
  // are a single letter in UTF-8 yet give two, and the newline gives the third. The expected
  // literal is cut into pieces because two question marks before an apostrophe form a trigraph in
  // older C++ standards.
  EXPECT_EQ(UnknownOptionText("-\xC3\xA9\n"), u"quillglass: unknown option '-?" u"?" u"?'; see quillglass --help");
}

TEST(CommandLine, VersionIsTheProjects) {
  EXPECT_EQ(VersionText(), u"quillglass " QG_EXPECTED_VERSION);
}

// Cuts each UTF-16 unit down to a char, so only ASCII survives; good enough for failure messages,
// not for comparing.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Splits at newlines and drops them. Blank lines are kept, but a newline at the end adds no empty
// line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::u16string> Lines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t from = 0;
  for (size_t nl; (nl = text.find(u'\n', from)) != std::u16string::npos; from = nl + 1)
    lines.push_back(text.substr(from, nl - from));
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

// Matches a whole line, indent included, so text that was broken up or has a stray word attached
// does not count, as it might with find.
bool HasLine(const std::u16string& text, const std::u16string& line) {
  for (const auto& l : Lines(text))
    if (l == line) return true;
  return false;
}

const TextLayout kLayouts[] = {TextLayout::Terminal, TextLayout::Box};

TEST(CommandLine, UsageNamesBothSettingsPlacesAndTheOneInUse) {
  for (const TextLayout layout : kLayouts) {
    SCOPED_TRACE(layout == TextLayout::Box ? "box" : "terminal");
    const std::u16string text = UsageText(u"/opt/qg/quillglass.ini", u"/home/ann/.config/quillglass/quillglass.ini",
                                          u"/home/ann/.config/quillglass/quillglass.ini", true, layout);
    // The newlines and the indent are part of what is sought: the path must stand alone on its
    // line in both layouts.
    EXPECT_NE(text.find(u"beside the program (used only if there):\n    /opt/qg/quillglass.ini\n"),
              std::u16string::npos)
        << Narrow(text);
    EXPECT_NE(text.find(u"per-user file:\n    /home/ann/.config/quillglass/quillglass.ini\n"), std::u16string::npos);
    EXPECT_NE(text.find(u"This run uses:\n  /home/ann/.config/quillglass/quillglass.ini\n  (it exists)\n"),
              std::u16string::npos);
    EXPECT_NE(text.find(u"middle drag"), std::u16string::npos) << "the gestures";
    EXPECT_EQ(text.find(u"portable"), std::u16string::npos) << "an installed copy has no portable place";

    // The fourth argument alone decides the remark under the path in use: true gives "(it
    // exists)", false the one about the defaults.
    const std::u16string missing = UsageText(u"/usr/bin/quillglass.ini", u"/root/.config/quillglass/quillglass.ini",
                                             u"/root/.config/quillglass/quillglass.ini", false, layout);
    EXPECT_NE(missing.find(u"(it does not exist: the defaults)"), std::u16string::npos);

    const std::u16string noHome = UsageText(u"/usr/bin/quillglass.ini", u"", u"", false, layout);
    EXPECT_NE(noHome.find(u"no home folder"), std::u16string::npos);
    EXPECT_NE(noHome.find(u"This run uses:\n  no settings file (the defaults)\n"), std::u16string::npos);
  }
}

// A terminal shows lines as written: prose is wrapped to its columns. A box
// wraps to its own width, so a paragraph is one line there, or the box's
// breaks and ours leave stray words on lines of their own. A long path
// stays whole on a line of its own in both.
TEST(CommandLine, UsageIsLaidOutForWhereItIsShown) {
  // The spaces in the user name tempt a wrapper to break the path. It has 74 characters, 78 with
  // the indent, well over the 48 allowed to other lines in the box.
  const std::u16string longPath =
      u"C:\\Users\\A Rather Long User Name\\AppData\\Roaming\\Quillglass\\quillglass.ini";
  const std::u16string pathLine = u"    " + longPath;
  const std::u16string pitch =
      u"Pins a piece of the screen in place: drag a rectangle on the veil, and a frozen copy of it stays on top, "
      u"exactly over the spot it came from.";

  const std::u16string terminal = UsageText(u"C:\\Tools\\quillglass.ini", longPath, longPath, true, TextLayout::Terminal);
  for (const auto& line : Lines(terminal)) {
    // Sought anywhere in the line, since the path appears under two indents: four spaces below its
    // heading, two below "This run uses:".
    if (line.find(longPath) == std::u16string::npos) {
      EXPECT_LE(line.size(), kTerminalColumns) << Narrow(line);
    }
  }
  EXPECT_TRUE(HasLine(terminal, pathLine));
  EXPECT_EQ(terminal.find(pitch), std::u16string::npos) << "the pitch is wrapped";
  // Wrapping should only turn a space into a newline, so turning each newline back must restore
  // the pitch exactly; an indented continuation line would fail too.
  std::u16string rejoined = terminal;
  for (auto& c : rejoined)
    if (c == u'\n') c = u' ';
  EXPECT_NE(rejoined.find(pitch), std::u16string::npos) << "wrapped at spaces, no word lost or split";

  const std::u16string settingsLine =
      u"Settings ([Options] AutoSave, OpacityImage, OpacityGrab, InvertColors) are read from";
  const std::u16string box = UsageText(u"C:\\Tools\\quillglass.ini", longPath, longPath, true, TextLayout::Box);
  EXPECT_TRUE(HasLine(box, pitch)) << Narrow(box);
  EXPECT_TRUE(HasLine(box, settingsLine));
  EXPECT_TRUE(HasLine(box, pathLine));
  // Wine's box on a 1024-pixel screen holds some 48 characters a line: the
  // other lines (gestures, headings) fit it unbroken.
  for (const auto& line : Lines(box)) {
    // The two paragraphs are exempt only as complete lines, so any other long line fails. The
    // shorter path is not exempt: with its indent it takes 27 characters.
    if (line != pitch && line != settingsLine && line.find(longPath) == std::u16string::npos) {
      EXPECT_LE(line.size(), 48u) << Narrow(line);
    }
  }
}

}  // namespace
