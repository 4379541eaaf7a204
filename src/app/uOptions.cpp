#include "uOptions.h"

#include "Files.h"
#include "Profile.h"
#include "SettingsPlace.h"
#include "qvIniFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

bool AutoSave = false;
int32_t OpacityImage = 0;
int32_t OpacityGrab = 0;
bool InvertColors = false;

namespace {
const std::u16string kSection = u"Options";

enum class Kind { Boolean, Integer };
struct Known {
  const char16_t* key;
  Kind kind;
};
const Known kKnown[] = {{u"AutoSave", Kind::Boolean},
                        {u"OpacityImage", Kind::Integer},
                        {u"OpacityGrab", Kind::Integer},
                        {u"InvertColors", Kind::Boolean}};

bool Blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x1a; }

std::u16string Trimmed(std::u16string s) {
  while (!s.empty() && Blank(s.back())) s.pop_back();
  size_t b = 0;
  while (b < s.size() && Blank(s[b])) ++b;
  return s.substr(b);
}

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The file's text, one UTF-16 unit per character: enough to find the lines
// and names the program knows (all ASCII) in UTF-8 and UTF-16 files alike.
std::u16string Units(const std::string& bytes) {
  std::u16string text;
  const bool le = bytes.rfind("\xFF\xFE", 0) == 0, be = bytes.rfind("\xFE\xFF", 0) == 0;
  if (le || be) {
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      text.push_back(static_cast<char16_t>(le ? (a | b << 8) : (a << 8 | b)));
    }
    return text;
  }
  const size_t start = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  for (size_t i = start; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    text.push_back(c < 0x80 ? static_cast<char16_t>(c) : u'?');
  }
  return text;
}

// What the reader takes for a number rather than reading it as 0; one pair
// of quotes around it is the reader's and not part of it.
bool WholeNumber(std::u16string text) {
  if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  return ParseIniInteger(text).has_value();
}

std::u16string Decimal(size_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}
}  // namespace

std::vector<std::u16string> SettingsProblems(const std::u16string& settingsPath) {
  std::vector<std::u16string> problems;
  if (settingsPath.empty()) return problems;
  const std::u16string prefix = u"quillglass: " + settingsPath + u": ";
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path path(settingsPath);
  if (platform::ProfileForeignLink(settingsPath)) {
    problems.push_back(prefix + u"is a symbolic link that belongs to another user; not followed, the defaults are used");
    return problems;
  }
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) return problems;  // no file: the defaults, nothing to say
  if (fs::is_directory(status)) {
    problems.push_back(prefix + u"is a folder, not a settings file; the defaults are used");
    return problems;
  }
  if (!fs::is_regular_file(status)) {
    problems.push_back(prefix + u"is not a regular file; the defaults are used");
    return problems;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    problems.push_back(prefix + u"cannot be read; the defaults are used");
    return problems;
  }

  const std::u16string text = Units(bytes);
  bool inOptions = false;
  size_t firstLine[std::size(kKnown)] = {};  // where each key was first given; 0: not yet
  size_t lineNumber = 0;
  for (size_t pos = 0; pos <= text.size();) {
    const size_t brk = text.find_first_of(u"\r\n", pos);
    const size_t end = brk == std::u16string::npos ? text.size() : brk;
    const std::u16string line = Trimmed(text.substr(pos, end - pos));
    ++lineNumber;
    pos = brk == std::u16string::npos ? text.size() + 1
                                      : brk + ((text[brk] == u'\r' && brk + 1 < text.size() && text[brk + 1] == u'\n') ? 2 : 1);
    const std::u16string where = prefix.substr(0, prefix.size() - 2) + u":" + Decimal(lineNumber) + u": ";
    if (line.empty() || line.front() == u';' || line.front() == 0) continue;
    if (line.front() == u'[' && line.find(u']') != std::u16string::npos) {
      inOptions = SameName(Trimmed(line.substr(1, line.rfind(u']') - 1)), kSection);
      continue;
    }
    const size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) {
      problems.push_back(where + u"not a \"key=value\" line or a [section]; ignored");
      continue;
    }
    if (!inOptions) continue;  // other sections are not ours to judge
    const std::u16string key = Trimmed(line.substr(0, eq));
    size_t known = std::size(kKnown);
    for (size_t k = 0; k < std::size(kKnown); ++k)
      if (SameName(key, kKnown[k].key)) known = k;
    if (known == std::size(kKnown)) {
      problems.push_back(where + key + u": not a setting of this program; ignored");
      continue;
    }
    // Only the first line of a key counts, as for the reader.
    if (firstLine[known] != 0) {
      problems.push_back(where + kKnown[known].key + u": given again (first on line " + Decimal(firstLine[known]) +
                         u"); the first one counts, this one is ignored");
      continue;
    }
    firstLine[known] = lineNumber;
    const std::u16string value = Trimmed(line.substr(eq + 1));
    if (!WholeNumber(value)) {
      problems.push_back(where + kKnown[known].key + u": \"" + value + u"\" is not " +
                         (kKnown[known].kind == Kind::Integer ? u"a whole number; it reads as 0"
                                                              : u"a number (0: off, others: on); it reads as 0, off"));
    }
  }
  return problems;
}

std::u16string SettingsPath() {
  const SettingsPlaceProbe machine{platform::FileExists, platform::EnvironmentVariable};
  return ChooseSettingsPath(platform::ExecutablePath(), platform::NativePathStyle(), machine);
}

void LoadOptions(const std::u16string& settingsPath) {
  TqvIni ini;
  ini.SetFileName(settingsPath);
  AutoSave = ini.ReadBoolean(kSection, u"AutoSave", false);
  OpacityImage = ini.ReadInteger(kSection, u"OpacityImage", 100);
  OpacityGrab = ini.ReadInteger(kSection, u"OpacityGrab", 100);
  InvertColors = ini.ReadBoolean(kSection, u"InvertColors", false);
}

void SaveOptions(const std::u16string& settingsPath) {
  TqvIni ini;
  ini.SetFileName(settingsPath);
  // The four values reach the file together or not at all, whenever the
  // program dies; within the batch a write that fails does not stop the others.
  platform::ProfileBatch batch(settingsPath);
  ini.WriteBoolean(kSection, u"AutoSave", AutoSave);
  ini.WriteInteger(kSection, u"OpacityImage", OpacityImage);
  ini.WriteInteger(kSection, u"OpacityGrab", OpacityGrab);
  ini.WriteBoolean(kSection, u"InvertColors", InvertColors);
}

// Like the reads and writes beneath them, these never throw.
void LoadOptions() {
  std::u16string path;
  try {
    path = SettingsPath();
    for (const std::u16string& problem : SettingsProblems(path)) platform::Warn(problem);
  } catch (...) {
  }
  LoadOptions(path);  // no path reads as a missing file: the defaults
}

void SaveOptions() {
  try {
    const std::u16string path = SettingsPath();
    if (path.empty()) return;
    // The per-user folder may not be there yet (or no longer).
    const std::u16string folder = FolderOf(path, platform::NativePathStyle());
    if (!folder.empty()) platform::CreateFolders(folder);
    SaveOptions(path);
  } catch (...) {
  }
}
