// The settings reader on any file: it never crashes or raises, a value is
// cut to the buffer and zero-terminated, never holds a line break, and a cut
// value is the start of the whole one; the problems a load reports are one
// line each, naming the file.
#include "FuzzFile.h"
#include "Profile.h"
#include "qvIniFiles.h"
#include "uOptions.h"
#include "Utf8.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace fuzz;

namespace {

std::u16string U16(const std::string& s) { return platform::utf8::Decode(s); }

void CheckRead(const std::u16string& section, const std::u16string& key, const std::u16string& file) {
  constexpr uint32_t kWhole = 4096;
  std::u16string whole(kWhole, u'\x7');
  const uint32_t n = platform::ProfileReadString(section, key, u"default", whole.data(), kWhole, file);
  if (n >= kWhole) Fail("more characters delivered than the buffer holds");
  if (whole[n] != u'\0') Fail("the value is not zero-terminated");
  whole.resize(n);
  if (whole.find_first_of(u"\r\n") != std::u16string::npos) Fail("a value holds a line break");

  for (const uint32_t capacity : {1u, 2u, 5u}) {
    std::u16string cut(capacity + 1, u'\x7');
    const uint32_t m = platform::ProfileReadString(section, key, u"default", cut.data(), capacity, file);
    if (m >= capacity || cut[m] != u'\0') Fail("a cut value overruns its buffer or is not terminated");
    if (cut[capacity] != u'\x7') Fail("a read wrote past its buffer");
    if (whole.compare(0, m, cut, 0, m) != 0) Fail("a cut value is not the start of the whole one");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  WriteFile(bytes);
  const std::u16string file = U16(FilePath());

  std::vector<std::string> sections = {"Options", "", "options"};
  std::vector<std::string> keys = {"AutoSave", "OpacityImage", "OpacityGrab", "InvertColors"};
  NamesIn(bytes, sections, keys, 12);
  for (const std::string& s : sections)
    for (const std::string& k : keys) CheckRead(U16(s), U16(k), file);

  // The typed reads and the load the program makes.
  TqvIni ini;
  ini.SetFileName(file);
  (void)ini.ReadInteger(u"Options", u"OpacityImage", 100);
  (void)ini.ReadFloat(u"Options", u"OpacityGrab", 1.5);
  (void)ini.ReadBoolean(u"Options", u"AutoSave", false);
  LoadOptions(file);

  const std::u16string prefix = u"quillglass: " + file + u":";
  for (const std::u16string& problem : SettingsProblems(file)) {
    if (problem.rfind(prefix, 0) != 0) Fail("a problem does not start with the file's name");
    if (problem.find_first_of(u"\r\n") != std::u16string::npos) Fail("a problem is more than one line");
  }
  return 0;
}
