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

// One paragraph of prose, as the layout has it: broken at spaces into lines
// of at most kTerminalColumns on a terminal, one line in a box, which wraps
// it to its own width (a box that re-wraps broken lines leaves a word or two
// alone on every other line).
std::u16string Paragraph(const std::u16string& text, TextLayout layout) {
  if (layout == TextLayout::Box) return text + u"\n";
  std::u16string out, line;
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find(u' ', from);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string word = text.substr(from, end - from);
    if (!line.empty() && line.size() + 1 + word.size() > kTerminalColumns) {
      out += line + u"\n";
      line.clear();
    }
    line += (line.empty() ? u"" : u" ") + word;
    from = end + 1;
  }
  return out + line + u"\n";
}
}  // namespace

std::u16string UnknownOptionText(const std::string& option) {
  return u"quillglass: unknown option '" + Shown(option) + u"'; see quillglass --help";
}

std::u16string UsageText(const std::u16string& besidePath, const std::u16string& perUserPath,
                         const std::u16string& inUse, bool inUseExists, TextLayout layout) {
  std::u16string text = u"Usage: quillglass [--help | --version]\n\n";
  text += Paragraph(
      u"Pins a piece of the screen in place: drag a rectangle on the veil, and a frozen copy of it stays on top, "
      u"exactly over the spot it came from.",
      layout);
  // The gestures' lines are short enough for a narrow box.
  text +=
      u"\n"
      u"On the veil:\n"
      u"  left drag: pin a copy\n"
      u"  middle drag: pin its colour negative\n"
      u"  Escape or right click: quit\n"
      u"  a release where you pressed: quit\n"
      u"  Space: show or hide the veil's opacity slider\n"
      u"On the pinned copy:\n"
      u"  left drag: move it\n"
      u"  middle click: pin a new piece instead\n"
      u"  Ctrl+C: copy its picture to the clipboard\n"
      u"  right click or Escape: close it\n"
      u"  Space: show or hide its opacity slider\n"
      u"\n";
  text += Paragraph(u"Settings ([Options] AutoSave, OpacityImage, OpacityGrab, InvertColors) are read from", layout);
  // Paths stand on lines of their own: broken inside, they are hard to copy.
  text += u"  beside the program (used only if there):\n    ";
  text += besidePath + u"\n  otherwise the per-user file:\n    ";
  text += perUserPath.empty() ? u"(none: no home folder is set)" : perUserPath;
  text += u"\nThis run uses:\n  ";
  if (inUse.empty()) {
    text += u"no settings file (the defaults)\n";
  } else {
    text += inUse + (inUseExists ? u"\n  (it exists)\n" : u"\n  (it does not exist: the defaults)\n");
  }
  text += u"The program creates no settings file by itself.\n";
  return text;
}
