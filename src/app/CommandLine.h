// The program's few command-line options: --version and --help. Anything
// else on the command line is ignored and the capture starts as usual.
#pragma once

#include <string>
#include <vector>

enum class CommandLineRequest { Capture, Help, Version };

// The first of "--help", "-h" or "--version" among the arguments (the
// program's name not included) decides; none of them: Capture.
CommandLineRequest ParseCommandLine(const std::vector<std::string>& args);

// "quillglass <version>".
std::u16string VersionText();

// What the program does, its gestures, and where it looks for its settings:
// `besidePath` for a portable copy, `perUserPath` once installed (may be
// empty when unknown), and `inUse`, the one this run would use.
std::u16string UsageText(const std::u16string& besidePath, const std::u16string& perUserPath,
                         const std::u16string& inUse);
