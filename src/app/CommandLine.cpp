/*
 * Turns the argument list into one request and builds the texts that answer it: the version line,
 * the unknown-option line and the usage page. Nothing here prints or touches a file. The caller
 * passes in paths and the existence flag, then shows the returned text itself.
 */
#include "CommandLine.h"

#include "Version.h"

CommandLineParse ParseCommandLine(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    // Tested ahead of the dash rule below, which would otherwise report "--" as an unknown option.
    if (a == "--") break;
    if (a == "--help" || a == "-h") return {CommandLineRequest::Help, {}};
    if (a == "--version") return {CommandLineRequest::Version, {}};
    // The size test lets a lone "-" pass as an ordinary argument. Matches are exact, so
    // "--versions" ends up here and is handed back whole for the message.
    if (a.size() > 1 && a.front() == '-') return {CommandLineRequest::UnknownOption, a};
  }
  return {};
}

std::u16string VersionText() { return std::u16string(u"quillglass ") + kQuillglassVersion; }

namespace {
// Arguments are bytes; the message is text. Anything outside ASCII shows as
// '?', which still points at the mistake.
std::u16string Shown(const std::string& bytes) {
  std::u16string text;
  for (const char c : bytes) text += (c >= 0x20 && c < 0x7f) ? static_cast<char16_t>(c) : u'?';
  return text;
}
}  // namespace

std::u16string UnknownOptionText(const std::string& option) {
  return u"quillglass: unknown option '" + Shown(option) + u"'; see quillglass --help";
}

// Short lines without columns: the Windows build shows this in a message
// box, in a proportional font.
std::u16string UsageText(const std::u16string& besidePath, const std::u16string& perUserPath,
                         const std::u16string& inUse, bool inUseExists) {
  std::u16string text =
      u"Usage: quillglass [--help | --version]\n"
      u"\n"
      u"Pins a piece of the screen in place: drag a rectangle on\n"
      u"the veil, and a frozen copy of it stays on top, exactly\n"
      u"over the spot it came from.\n"
      u"\n"
      u"On the veil:\n"
      u"  left drag: pin a copy\n"
      u"  middle drag: pin its colour negative\n"
      u"  Escape, right click, or release where you pressed: quit\n"
      u"  Space: show or hide the veil's opacity slider\n"
      u"On the pinned copy:\n"
      u"  left drag: move it\n"
      u"  middle click: pin a new piece\n"
      u"  right click or Escape: close it\n"
      u"  Space: show or hide its opacity slider\n"
      u"\n"
      u"Settings ([Options] AutoSave, OpacityImage, OpacityGrab,\n"
      u"InvertColors) are read from\n"
      u"  the file beside the program, when it exists\n"
      u"  (a portable copy):\n"
      u"    ";
  text += besidePath + u"\n  otherwise the per-user file:\n    ";
  text += perUserPath.empty() ? u"(none: no home folder is set)" : perUserPath;
  text += u"\nThis run uses:\n  ";
  // No path at all and a path without a file are told apart, though both mean the defaults.
  if (inUse.empty()) {
    text += u"no settings file (the defaults)\n";
  } else {
    text += inUse + (inUseExists ? u"\n  (it exists)\n" : u"\n  (it does not exist: the defaults)\n");
  }
  text += u"The program creates no settings file by itself.\n";
  return text;
}
