// The program's few command-line options: --version and --help. An option
// the program does not know is an error; other arguments are ignored and
// the capture starts as usual.
#pragma once

#include <string>
#include <vector>

enum class CommandLineRequest { Capture, Help, Version, UnknownOption };

struct CommandLineParse {
  CommandLineRequest request = CommandLineRequest::Capture;
  std::string unknown;  // the option not understood, for UnknownOption
};

// Reads the arguments in order (the program's name not included): the first
// of "--help", "-h" or "--version" decides, unless an unknown option (one
// starting with "-", other than "-" itself) comes before it. "--" ends the
// options: what follows is ignored.
CommandLineParse ParseCommandLine(const std::vector<std::string>& args);

// "quillglass <version>".
std::u16string VersionText();

// The one line for an unknown option, without a line break.
std::u16string UnknownOptionText(const std::string& option);

// Where a text is shown: a terminal, whose lines are as they are written,
// or a message box, which breaks long lines to its own width in a
// proportional font.
enum class TextLayout { Terminal, Box };
// The widest prose line on a terminal.
constexpr size_t kTerminalColumns = 72;

// What the program does, its gestures, and where it looks for its settings:
// `besidePath`, the file beside the program, used when it is there;
// `perUserPath` otherwise (may be empty when unknown); and `inUse`, the one
// this run uses (empty: none), with whether that file exists. Laid out for
// `layout`: prose wrapped for a terminal, or in unbroken paragraphs for a
// box; each path on a line of its own in both.
std::u16string UsageText(const std::u16string& besidePath, const std::u16string& perUserPath,
                         const std::u16string& inUse, bool inUseExists, TextLayout layout);
