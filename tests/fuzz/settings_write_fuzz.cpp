// One write of key K in section S to any file: afterwards K reads as
// written, and every other key of every section reads as it did before
// (the keys the file's text names and those of the program, in the
// sections the text names). A write that fails leaves the file's bytes as
// they were.
//
// An input: one byte choosing S, one choosing K, one giving the value's
// length, that many bytes of value, then the file.
#include "FuzzFile.h"
#include "Profile.h"
#include "Utf8.h"

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace fuzz;

namespace {

// Names the file may hold too, in other cases and with blanks.
const char* const kSections[] = {"Options", "options", "OPTIONS", "", "A", "a b", "Other", "x"};
const char* const kKeys[] = {"AutoSave", "autosave", "OpacityImage", "K", "k", "x y", "Note", "A"};
// What a written value is made of. Blanks only inside it: a write drops
// leading ones and a read trailing ones; no quotes, which a read takes off.
constexpr char kValueChars[] = "abcXYZ019 .-_$;[]=#\\/";

std::u16string U16(const std::string& s) { return platform::utf8::Decode(s); }

// What a read gives: the value, or nothing for a missing key.
std::pair<bool, std::u16string> Read(const std::string& section, const std::string& key, const std::u16string& file) {
  constexpr uint32_t kCapacity = 8192;
  std::u16string value(kCapacity, u'\0');
  // A default no file can hold (reads cut values at a zero) tells a missing key.
  const std::u16string missing = u"\x1\x2missing";
  const uint32_t n = platform::ProfileReadString(U16(section), U16(key), missing, value.data(), kCapacity, file);
  value.resize(n);
  if (value == missing) return {false, {}};
  return {true, value};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string section = kSections[data[0] % std::size(kSections)];
  const std::string key = kKeys[data[1] % std::size(kKeys)];
  const size_t length = std::min<size_t>(data[2] % 24, size - 3);
  std::string value;
  for (size_t i = 0; i < length; ++i) value += kValueChars[data[3 + i] % (sizeof kValueChars - 1)];
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  const std::string bytes(reinterpret_cast<const char*>(data) + 3 + length, size - 3 - length);
  WriteFile(bytes);
  const std::u16string file = U16(FilePath());

  std::vector<std::string> sections(std::begin(kSections), std::end(kSections));
  std::vector<std::string> keys(std::begin(kKeys), std::end(kKeys));
  NamesIn(bytes, sections, keys, 16);

  const auto written = [&](const std::string& s, const std::string& k) {
    return Lower(AsRequested(s)) == Lower(section) && Lower(AsRequested(k)) == Lower(key);
  };
  std::map<std::pair<std::string, std::string>, std::pair<bool, std::u16string>> before;
  for (const std::string& s : sections)
    for (const std::string& k : keys)
      if (!written(s, k)) before[{s, k}] = Read(s, k, file);

  if (!platform::ProfileWriteString(U16(section), U16(key), U16(value), file)) {
    if (ReadFile() != bytes) Fail("a write that failed changed the file");
    return 0;
  }

  const std::pair<bool, std::u16string> now = Read(section, key, file);
  if (!now.first || now.second != U16(value)) Fail("the key written does not read as written");
  for (const auto& [name, was] : before)
    if (Read(name.first, name.second, file) != was) Fail("a key that was not written reads otherwise");
  return 0;
}
