// One table of profile-file cases, run by both builds: the Linux build against
// our own service, the Windows build (under Wine) against the system's. A case
// that passes on one and fails on the other is a fault in our service, except
// where a case gives the system's result separately: those differ only in how
// a rewritten file is laid out, which the program does not rely on.
#include "Profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "SettingsTestSupport.h"

namespace {

using namespace settings_test;
using namespace std::string_literals;

// Whether a temporary copy of a save of `file` is still there: one name on
// Windows, fresh names with that start elsewhere.
bool TempCopyLeft(const std::u16string& file) {
  // The service's temporary path is split in two: its folder is listed, and its last part is the
  // start that a left-over copy's name must have.
  const fs::path start = fs::path(platform::ProfileTempPath(file));
  std::error_code ec;
  // A bare file name has no parent path, so the current folder is listed for it. With the error
  // code, a folder that cannot be opened gives an empty listing instead of an exception, so the
  // MissingFolder case gets false here. rfind with position 0 can match only at the front, which
  // makes it a test for a prefix: a name that merely contains the start further on does not count.
  for (const auto& entry : fs::directory_iterator(start.parent_path().empty() ? fs::path(".") : start.parent_path(), ec))
    if (entry.path().filename().string().rfind(start.filename().string(), 0) == 0) return true;
  return false;
}

#ifdef _WIN32
// Chooses between the two expectations of a case: systemExpected and systemAfter count only where
// this is true, and only if the case sets them.
constexpr bool kSystemService = true;
#else
constexpr bool kSystemService = false;
#endif

// The state of the path before the call under test. Prepare builds it, Available tells whether
// this run can offer it, and the write test picks by it what must be unchanged after a refusal.
// The switch in Prepare has no default, so a value added here without a branch there would behave
// like NoFile.
enum class Where {
  File,           // a file holding `before`
  NoFile,         // nothing at the path yet
  Folder,         // the path names a folder
  MissingFolder,  // the path lies inside a folder that does not exist
  EmptyPath,      // an empty path
  ReadOnlyFile,   // a file holding `before`, read-only
  LockedFolder,   // a writable file holding `before`, in a folder where no file can be made or renamed
  FullFolder,     // a writable file holding `before`, on a file system with no room for another
};

// The locked folder is made by the test run (tests/unit/locked_folder.sh):
// only root may lock a folder against root, and a Windows program cannot.
// So is the full one (tests/unit/full_folder.sh): only root may mount one.
std::optional<fs::path> MadeFolder(const char* variable, const char* file) {
  const char* folder = std::getenv(variable);
  // A variable that is unset and one that is set but empty mean the same: the folder was not made,
  // and the cases that need it are skipped rather than failed.
  if (!folder || !*folder) return std::nullopt;
  std::string path = folder;
#ifdef _WIN32
  // Wine shows the Unix root as drive Z:.
  if (path.front() == '/') path = "Z:" + path;
#endif
  // The file has to be there already. In the locked folder a test could not create it, only
  // rewrite its contents, so a folder without it is as good as none.
  if (!fs::is_regular_file(fs::path(path) / file)) return std::nullopt;
  return fs::path(path);
}
// The environment is looked up afresh on each call. An empty result must be caught through
// Available before Prepare runs, because Prepare dereferences these without a check.
std::optional<fs::path> LockedFolder() { return MadeFolder("QG_LOCKED_FOLDER", "locked.ini"); }
std::optional<fs::path> FullFolder() { return MadeFolder("QG_FULL_FOLDER", "full.ini"); }

// One location in two forms: the path for the test's own look at the disk, the UTF-16 name for the
// calls to the service.
struct Place {
  fs::path path;
  std::u16string name;
};

// A read-only file must be made writable again before its folder can be removed on Windows.
struct WritableAgain {
  // Empty means there is nothing to restore, so a test can declare the guard for every case and
  // fill it in only for a read-only file. Declare it after the TempFolder: locals are destroyed in
  // reverse order, and the permission has to be back before the folder is removed.
  fs::path path;
  ~WritableAgain() {
    std::error_code ignored;
    // Only the owner's write bit is added, the others stay. The error is dropped because this runs
    // in a destructor, where an exception would end the program.
    if (!path.empty()) fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ignored);
  }
};

// Brings the place into the state the case asks for and returns where it is. Most places lie in
// the test's own temporary folder under the case's name. The locked and the full folder are shared
// by all cases that use them, so `before` is written there each time to wipe out what an earlier
// case left. For those two, Available must have said yes first.
Place Prepare(const TempFolder& temp, const std::string& caseName, Where where, const std::string& before) {
  Place place;
  place.path = temp / (caseName + ".ini");
  switch (where) {
    case Where::File:
      WriteBytes(place.path, before);
      break;
    case Where::NoFile:
      break;
    case Where::Folder:
      fs::create_directory(place.path);
      break;
    case Where::MissingFolder:
      // The parent folder is deliberately not created; a refused write is later checked not to
      // have created it either.
      place.path = temp / "missing" / (caseName + ".ini");
      break;
    case Where::EmptyPath:
      place.path.clear();
      break;
    case Where::ReadOnlyFile:
      WriteBytes(place.path, before);
      // The bytes go in first, since the file may not accept them afterwards. Without a further
      // option the call replaces the whole mode, so no write bit remains. On Linux, renaming a new
      // copy over a file needs no write permission on that file, so these bits alone would not
      // stop a save made that way; the cases still expect a refusal.
      fs::permissions(place.path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      break;
    case Where::LockedFolder:
      // The file keeps its fixed name from the test run instead of the case's name, as no new file
      // can be made beside it.
      place.path = *LockedFolder() / "locked.ini";
      WriteBytes(place.path, before);
      break;
    case Where::FullFolder:
      place.path = *FullFolder() / "full.ini";
      WriteBytes(place.path, before);
      break;
  }
  // Taken last, after the branches above have settled the path.
  place.name = U16(place.path);
  return place;
}

// Asked by both table tests before Prepare. Only the two folders made outside the program can be
// missing; every other place can be built on the spot.
bool Available(Where where) {
  if (where == Where::LockedFolder) return LockedFolder().has_value();
  if (where == Where::FullFolder) return FullFolder().has_value();
  return true;
}

// Text in UTF-16 with its byte-order mark, as Notepad saves "Unicode".
std::string Utf16Le(std::u16string_view text) {
  // The mark FF FE announces the low byte first. Each UTF-16 unit then gives two bytes: U+20AC,
  // the euro sign, becomes AC 20. Surrogate pairs need no special care, as they are simply two
  // units.
  std::string bytes = "\xFF\xFE";
  for (const char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

std::string Utf16Be(std::u16string_view text) {
  // The same with the order turned round: the mark is FE FF, and U+20AC becomes 20 AC.
  std::string bytes = "\xFE\xFF";
  for (const char16_t c : text) {
    bytes += static_cast<char>(c >> 8);
    bytes += static_cast<char>(c & 0xFF);
  }
  return bytes;
}

// ---- Reads ----

struct ReadCase {
  // Serves as the test's name in GoogleTest, which accepts only letters, digits and underscores
  // and wants each name once per table. It also names the file on disk.
  const char* name;
  Where where;
  // Raw bytes of the file. A literal with a zero byte inside needs the s suffix; without it the
  // string would end at that zero and the case would test something else.
  std::string file;
  std::u16string section;
  std::u16string key;
  std::u16string def;
  // Counted in UTF-16 units, not bytes. The test allocates more than this but tells the service
  // only this number.
  uint32_t capacity;
  std::u16string expected;
  // A pointer, so that null can mean "same as expected"; an empty string could not, being a valid
  // result itself.
  const char16_t* systemExpected = nullptr;  // the system service's result, where it differs
};

// Longer than the capacity of 1025 in LongValueCut, which therefore delivers 1024 units and the
// zero. It must stay above the table, since objects in one file are initialised from top to
// bottom.
const std::string kLong(2000, 'v');

// The cases also fix the order in which a value is processed. Outer blanks go first, then one pair
// of quotes, then the cut to the capacity. In QuotesAmongBlanks the blanks around the quotes
// vanish and x remains, while DoubleQuotes keeps the blanks inside them. In QuotedValueCut a
// capacity of 4 yields abc; cutting before removing the quotes would have yielded a quote and ab.
const ReadCase kReads[] = {
    // Missing file, section or key: the default.
    {"MissingFile", Where::NoFile, "", u"Options", u"AutoSave", u"dflt", 100, u"dflt"},
    {"MissingFolder", Where::MissingFolder, "", u"Options", u"AutoSave", u"dflt", 100, u"dflt"},
    {"PathIsFolder", Where::Folder, "", u"Options", u"AutoSave", u"dflt", 100, u"dflt"},
    {"EmptyPath", Where::EmptyPath, "", u"Options", u"AutoSave", u"dflt", 100, u"dflt"},
    {"MissingSection", Where::File, "[Other]\r\nAutoSave=1\r\n", u"Options", u"AutoSave", u"dflt", 100, u"dflt"},
    {"MissingKey", Where::File, "[Options]\r\nOpacityGrab=1\r\n", u"Options", u"AutoSave", u"dflt", 100, u"dflt"},
    {"EmptyFile", Where::File, "", u"Options", u"AutoSave", u"dflt", 100, u"dflt"},
    {"KeyOfAnotherSection", Where::File, "[Other]\nAutoSave=1\n[Options]\nOpacityGrab=5\n", u"Options", u"AutoSave",
     u"dflt", 100, u"dflt"},
    {"KeyBeforeAnySection", Where::File, "AutoSave=1\n[Options]\nOpacityGrab=5\n", u"Options", u"AutoSave", u"dflt",
     100, u"dflt"},
    {"KeyWithoutEquals", Where::File, "[Options]\nAutoSave\n", u"Options", u"AutoSave", u"dflt", 100, u"dflt"},
    {"HeaderWithoutClosingBracket", Where::File, "[Options\nAutoSave=1\n", u"Options", u"AutoSave", u"dflt", 100,
     u"dflt"},

    // Present values.
    {"CrLf", Where::File, "[Options]\r\nAutoSave=1\r\nOpacityGrab=120\r\n", u"Options", u"OpacityGrab", u"dflt",
     100, u"120"},
    {"Lf", Where::File, "[Options]\nAutoSave=1\nOpacityGrab=120\n", u"Options", u"OpacityGrab", u"dflt", 100,
     u"120"},
    {"NoFinalLineBreak", Where::File, "[Options]\nAutoSave=1", u"Options", u"AutoSave", u"dflt", 100, u"1"},
    {"NamesIgnoreCase", Where::File, "[oPTIONS]\nautosave=1\n", u"Options", u"AUTOSAVE", u"dflt", 100, u"1"},
    {"BlanksAroundNamesAndValue", Where::File, "  [Options]  \r\n \t AutoSave \t=  \t1 \t \r\n", u"Options",
     u"AutoSave", u"dflt", 100, u"1"},
    {"BlanksAroundAskedNames", Where::File, "[Options]\nAutoSave=1\n", u" Options\t", u"\tAutoSave ", u"dflt", 100,
     u"1"},
    {"DosEndOfFileMark", Where::File, "[S]\r\nK=1\r\n\x1a", u"S", u"K", u"dflt", 100, u"1"},
    {"DosEndOfFileMarkAfterValue", Where::File, "[S]\r\nK=1\x1a", u"S", u"K", u"dflt", 100, u"1"},
    {"BlanksInsideValue", Where::File, "[S]\nK = a  b \n", u"S", u"K", u"dflt", 100, u"a  b"},
    {"TextAfterHeader", Where::File, "[Options] ; written by hand\nAutoSave=1\n", u"Options", u"AutoSave", u"dflt",
     100, u"1"},
    {"SectionsAfterwards", Where::File, "[A]\nK=a\n[Options]\nK=o\n[B]\nK=b\n", u"Options", u"K", u"dflt", 100,
     u"o"},
    {"EqualsInValue", Where::File, "[S]\nK=a=b\n", u"S", u"K", u"dflt", 100, u"a=b"},
    {"EmptyValue", Where::File, "[Options]\nOpacityGrab=\n", u"Options", u"OpacityGrab", u"dflt", 100, u""},
    {"BlankValue", Where::File, "[Options]\nOpacityGrab=   \n", u"Options", u"OpacityGrab", u"dflt", 100, u""},
    {"FirstOfTwoKeys", Where::File, "[S]\nK=1\nK=2\n", u"S", u"K", u"dflt", 100, u"1"},
    {"OnlyFirstSectionOfAName", Where::File, "[Options]\nA=1\n[Other]\n[Options]\nB=2\n", u"Options", u"B",
     u"dflt", 100, u"dflt"},
    {"BlanksInsideBrackets", Where::File, "[ Options ]\nAutoSave=1\n", u"Options", u"AutoSave", u"dflt", 100, u"1"},
    {"BlanksInsideNames", Where::File, "[My Options]\nAuto Save = 1\n", u"My Options", u"Auto Save", u"dflt", 100,
     u"1"},
    {"EmptySectionNameMeansTextBeforeHeaders", Where::File, "A=1\n[S]\nA=2\n", u"", u"A", u"dflt", 100, u"1"},
    {"Utf8Bom", Where::File, "\xEF\xBB\xBF[Options]\r\nAutoSave=1\r\n", u"Options", u"AutoSave", u"dflt", 100, u"1"},
    {"Utf16Le", Where::File, Utf16Le(u"[Options]\r\nAutoSave=1\r\nName=Gr\u00FC\u00DFe \u20AC\r\n"), u"Options",
     u"Name", u"dflt", 100, u"Gr\u00FC\u00DFe \u20AC"},
    {"Utf16Be", Where::File, Utf16Be(u"[Options]\r\nAutoSave=1\r\n"), u"Options", u"AutoSave", u"dflt", 100, u"1"},
    {"CrOnlyLineEnds", Where::File, "[Other]\rOpacityGrab=7\r[Options]\rAutoSave=1\rOpacityGrab=120\r", u"Options",
     u"OpacityGrab", u"dflt", 100, u"120"},
    {"CrOnlyKeyAfterSection", Where::File, "[Options]\rAutoSave=1\r[Other]\rX=2\r", u"Other", u"X", u"dflt", 100,
     u"2"},
    {"ZeroEndsValue", Where::File, "[Options]\r\nOpacityGrab=7\0 7\r\nAutoSave=1\r\n"s, u"Options", u"OpacityGrab",
     u"dflt", 100, u"7"},
    {"ZeroValueLineDoesNotHideNextKey", Where::File, "[Options]\r\nOpacityGrab=7\0 7\r\nAutoSave=1\r\n"s, u"Options",
     u"AutoSave", u"dflt", 100, u"1"},
    {"ReadOnlyFileIsRead", Where::ReadOnlyFile, "[Options]\r\nAutoSave=1\r\n", u"Options", u"AutoSave", u"dflt", 100,
     u"1"},
    {"Utf8BomNonAscii", Where::File, "\xEF\xBB\xBF[S]\nK=Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\n", u"S", u"K", u"dflt",
     100, u"Gr\u00FC\u00DFe \u20AC"},

    // Comments.
    {"CommentedOutKey", Where::File, "[Options]\n;AutoSave=1\n", u"Options", u"AutoSave", u"dflt", 100, u"dflt"},
    {"CommentsAround", Where::File, "; settings\r\n[Options]\r\n; saved at close\r\nAutoSave=1\r\n; end\r\n",
     u"Options", u"AutoSave", u"dflt", 100, u"1"},

    // One pair of matching quotes is not part of the value.
    {"DoubleQuotes", Where::File, "[S]\nK=\" a b \"\n", u"S", u"K", u"dflt", 100, u" a b "},
    {"SingleQuotes", Where::File, "[S]\nK='x'\n", u"S", u"K", u"dflt", 100, u"x"},
    {"QuotesAmongBlanks", Where::File, "[S]\nK=  \"x\"  \n", u"S", u"K", u"dflt", 100, u"x"},
    {"EmptyQuotes", Where::File, "[S]\nK=\"\"\n", u"S", u"K", u"dflt", 100, u""},
    {"MismatchedQuotes", Where::File, "[S]\nK=\"x'\n", u"S", u"K", u"dflt", 100, u"\"x'"},
    {"LoneQuote", Where::File, "[S]\nK=\"\n", u"S", u"K", u"dflt", 100, u"\""},
    {"InnerQuotes", Where::File, "[S]\nK=a\"b\"\n", u"S", u"K", u"dflt", 100, u"a\"b\""},
    {"QuotedDefault", Where::NoFile, "", u"S", u"K", u"'dflt'", 100, u"dflt"},

    // The default's trailing blanks are dropped, its leading ones kept.
    {"DefaultTrailingBlanks", Where::NoFile, "", u"S", u"K", u"dflt  ", 100, u"dflt"},
    {"DefaultLeadingBlanks", Where::NoFile, "", u"S", u"K", u"  dflt", 100, u"  dflt"},
    {"DefaultAllBlanks", Where::NoFile, "", u"S", u"K", u"   ", 100, u" "},

    // The capacity counts the terminating zero.
    {"ValueCut", Where::File, "[S]\nK=abcdef\n", u"S", u"K", u"dflt", 4, u"abc"},
    {"ValueFitsExactly", Where::File, "[S]\nK=abcdef\n", u"S", u"K", u"dflt", 7, u"abcdef"},
    {"CapacityOne", Where::File, "[S]\nK=abcdef\n", u"S", u"K", u"dflt", 1, u""},
    {"DefaultCut", Where::File, "[S]\n", u"S", u"K", u"abcdef", 4, u"abc"},
    {"QuotedValueCut", Where::File, "[S]\nK=\"abcdef\"\n", u"S", u"K", u"dflt", 4, u"abc"},
    {"QuotedValueOneShort", Where::File, "[S]\nK=\"abcdef\"\n", u"S", u"K", u"dflt", 6, u"abcde"},
    // NOTE: the system service loses the last character when the quoted value just fits.
    {"QuotedValueFitsExactly", Where::File, "[S]\nK=\"abcdef\"\n", u"S", u"K", u"dflt", 7, u"abcdef", u"abcde"},
    {"LongValueCut", Where::File, "[S]\nK=" + kLong + "\n", u"S", u"K", u"dflt", 1025,
     std::u16string(1024, u'v')},
};

// GoogleTest finds this by the argument's type and prints the case by name in its messages,
// instead of dumping the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

// Each case sets up its place, makes one read into a guarded buffer and checks four things: the
// returned length, the text, the terminating zero and the first unit beyond the capacity.
TEST_P(ProfileRead, DeliversValueOrDefault) {
  const ReadCase& c = GetParam();
  // Has to precede Prepare, which would otherwise dereference an empty optional.
  if (!Available(c.where)) GTEST_SKIP() << "this run made no locked or full folder";
  TempFolder temp;
  const Place place = Prepare(temp, c.name, c.where, c.file);
  const WritableAgain restore{c.where == Where::ReadOnlyFile ? place.path : fs::path()};
  // The pointer is tested before it is turned into a string, since building a string from null is
  // not allowed.
  const std::u16string expected = (kSystemService && c.systemExpected) ? c.systemExpected : c.expected;

  // The 16 extra units take up a small overrun within the test's own memory, and the filler makes
  // it visible. With a capacity of 4, units 0 to 3 belong to the service and unit 4 must still be
  // the filler.
  std::u16string buffer(c.capacity + 16, u'#');
  const uint32_t delivered =
      platform::ProfileReadString(c.section, c.key, c.def, buffer.data(), c.capacity, place.name);

  // The length leaves out the terminating zero: 3 for "120". This is an ASSERT because the lines
  // below use the number as an index; a wrong one must end the test here.
  ASSERT_EQ(delivered, expected.size());
  EXPECT_EQ(buffer.substr(0, delivered), expected);
  EXPECT_EQ(buffer[delivered], u'\0');
  EXPECT_EQ(buffer[c.capacity], u'#') << "wrote beyond the capacity";
}

// The generator turns each case's name into the last part of the test's name, so a failure or a
// filter shows the case rather than a number.
INSTANTIATE_TEST_SUITE_P(Table, ProfileRead, ::testing::ValuesIn(kReads),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// ---- Writes ----

struct WriteCase {
  const char* name;
  Where where;
  // What the file holds at the start; left empty for places without a file. After a refused write
  // the file is compared with this.
  std::string before;
  std::u16string section;
  std::u16string key;
  std::u16string value;
  // The result the call must return. It also decides which half of the test runs: false checks
  // that the place is untouched, true compares the file with the expected layout and reads the key
  // back.
  bool ok;
  std::string after;                // the file afterwards; on failure the place is left as it was
  // The system service's layout, where it differs: it writes the whole file
  // anew, with CRLF line breaks, no blank lines and no blanks around "=".
  const char* systemAfter = nullptr;
};

// The layouts follow the file's own habits. A new key goes after the last filled line of its
// section, so in AddsKeyAtEndOfSection C=3 lands before the blank line. A new section is set off
// by a blank line and takes the line break already in use, CRLF in AddsSectionAtEnd; a new or
// empty file gets LF. A last line without a break is given one first, or the new key would run on
// from it. Replacing a value leaves the blanks around it but drops its old quotes.
const WriteCase kWrites[] = {
    {"CreatesFile", Where::NoFile, "", u"Options", u"AutoSave", u"1", true, "[Options]\nAutoSave=1\n",
     "[Options]\r\nAutoSave=1\r\n"},
    {"ReplacesValueOnly", Where::File,
     "; top\r\n[Other]\r\nX = 5\r\n\r\n[Options]\r\nAutoSave = 0 \r\nOpacityGrab=100\r\n", u"Options", u"AutoSave",
     u"1", true, "; top\r\n[Other]\r\nX = 5\r\n\r\n[Options]\r\nAutoSave = 1 \r\nOpacityGrab=100\r\n",
     "; top\r\n[Other]\r\nX=5\r\n[Options]\r\nAutoSave=1\r\nOpacityGrab=100\r\n"},
    {"AddsKeyAtEndOfSection", Where::File, "[Options]\nA=1\n\n[Other]\nB=2\n", u"Options", u"C", u"3", true,
     "[Options]\nA=1\nC=3\n\n[Other]\nB=2\n", "[Options]\r\nA=1\r\nC=3\r\n[Other]\r\nB=2\r\n"},
    {"AddsKeyToEmptySection", Where::File, "[Options]\n[Other]\nB=2\n", u"Options", u"C", u"3", true,
     "[Options]\nC=3\n[Other]\nB=2\n", "[Options]\r\nC=3\r\n[Other]\r\nB=2\r\n"},
    {"AddsKeyAfterLastLineWithoutBreak", Where::File, "[Options]\nA=1", u"Options", u"C", u"3", true,
     "[Options]\nA=1\nC=3\n", "[Options]\r\nA=1\r\nC=3\r\n"},
    {"AddsSectionAtEnd", Where::File, "[Other]\r\nB=2\r\n", u"Options", u"AutoSave", u"1", true,
     "[Other]\r\nB=2\r\n\r\n[Options]\r\nAutoSave=1\r\n", "[Other]\r\nB=2\r\n[Options]\r\nAutoSave=1\r\n"},
    {"AddsSectionAfterLastLineWithoutBreak", Where::File, "[Other]\nB=2", u"Options", u"AutoSave", u"1", true,
     "[Other]\nB=2\n\n[Options]\nAutoSave=1\n", "[Other]\r\nB=2\r\n[Options]\r\nAutoSave=1\r\n"},
    {"AddsSectionToEmptyFile", Where::File, "", u"Options", u"AutoSave", u"1", true, "[Options]\nAutoSave=1\n",
     "[Options]\r\nAutoSave=1\r\n"},
    {"NamesIgnoreCase", Where::File, "[options]\r\nautosave=0\r\n", u"Options", u"AutoSave", u"1", true,
     "[options]\r\nautosave=1\r\n"},
    // NOTE: the system service keeps the trailing blanks of new names; lookups ignore them.
    {"AskedNamesTrimmed", Where::NoFile, "", u" Options ", u"\tAutoSave ", u"1", true, "[Options]\nAutoSave=1\n",
     "[Options ]\r\nAutoSave =1\r\n"},
    {"KeepsBom", Where::File, "\xEF\xBB\xBF[Options]\r\nAutoSave=0\r\n", u"Options", u"AutoSave", u"1", true,
     "\xEF\xBB\xBF[Options]\r\nAutoSave=1\r\n"},
    {"EmptyValue", Where::File, "[Options]\r\nOpacityGrab=100\r\n", u"Options", u"OpacityGrab", u"", true,
     "[Options]\r\nOpacityGrab=\r\n"},
    {"SameValueLeavesFileAlone", Where::File, "[Options]\nAutoSave = 1\n", u"Options", u"AutoSave", u"1", true,
     "[Options]\nAutoSave = 1\n"},
    {"ReplacesQuotedValue", Where::File, "[S]\r\nK=\"old\"\r\n", u"S", u"K", u"new", true, "[S]\r\nK=new\r\n"},
    {"GivesValueToKeyWithoutEquals", Where::File, "[Options]\r\nAutoSave\r\n", u"Options", u"AutoSave", u"1", true,
     "[Options]\r\nAutoSave=1\r\n"},
    {"LeadingBlanksOfValueDropped", Where::File, "[S]\r\nK=1\r\n", u"S", u"K", u"  1.5E+0000", true,
     "[S]\r\nK=1.5E+0000\r\n"},
    {"CommentedOutKeyStays", Where::File, "[Options]\r\n;AutoSave=0\r\n", u"Options", u"AutoSave", u"1", true,
     "[Options]\r\n;AutoSave=0\r\nAutoSave=1\r\n"},
    {"EmptySectionNameNewFile", Where::NoFile, "", u"", u"A", u"1", true, "A=1\n", "A=1\r\n"},
    {"EmptySectionNameGoesBeforeHeaders", Where::File, "[S]\r\nB=2\r\n", u"", u"A", u"1", true,
     "A=1\r\n[S]\r\nB=2\r\n"},
    {"FindsSectionWithBlanksInsideBrackets", Where::File, "[ Options ]\r\nA=1\r\n", u"Options", u"AutoSave", u"1",
     true, "[ Options ]\r\nA=1\r\nAutoSave=1\r\n", "[Options]\r\nA=1\r\nAutoSave=1\r\n"},
    {"OnlyFirstSectionOfAName", Where::File, "[Options]\r\nA=1\r\n[Other]\r\n[Options]\r\nB=2\r\n", u"Options",
     u"B", u"3", true, "[Options]\r\nA=1\r\nB=3\r\n[Other]\r\n[Options]\r\nB=2\r\n"},
    {"FirstOfTwoKeys", Where::File, "[S]\r\nK=1\r\nK=2\r\n", u"S", u"K", u"9", true, "[S]\r\nK=9\r\nK=2\r\n"},

    // Files written by hand in other ways are read, and kept in their encoding.
    {"Utf16LeKeepsEncoding", Where::File, Utf16Le(u"; mine\r\n[Options]\r\nAutoSave=0\r\nName=\u20AC\r\n"), u"Options",
     u"AutoSave", u"1", true, Utf16Le(u"; mine\r\n[Options]\r\nAutoSave=1\r\nName=\u20AC\r\n")},
    {"Utf16LeAddsKey", Where::File, Utf16Le(u"[Options]\r\nAutoSave=0\r\n"), u"Options", u"OpacityGrab", u"120", true,
     Utf16Le(u"[Options]\r\nAutoSave=0\r\nOpacityGrab=120\r\n")},
    {"CrOnlyReplacesValue", Where::File, "[Options]\rAutoSave=0\rOpacityGrab=100\r", u"Options", u"AutoSave", u"1",
     true, "[Options]\rAutoSave=1\rOpacityGrab=100\r", "[Options]\r\nAutoSave=1\r\nOpacityGrab=100\r\n"},
    {"CrOnlyAddsKey", Where::File, "[Options]\rA=1\r[Other]\rB=2\r", u"Options", u"C", u"3", true,
     "[Options]\rA=1\rC=3\r[Other]\rB=2\r", "[Options]\r\nA=1\r\nC=3\r\n[Other]\r\nB=2\r\n"},
    {"ReplacesValueWithZero", Where::File, "[Options]\r\nOpacityGrab=7\0 7\r\nAutoSave=1\r\n"s, u"Options",
     u"OpacityGrab", u"9", true, "[Options]\r\nOpacityGrab=9\r\nAutoSave=1\r\n"},
    // A folder where no file can be made: the file itself is written.
    {"LockedFolderWritableFile", Where::LockedFolder, "[Options]\r\nAutoSave=0\r\n", u"Options", u"AutoSave", u"1",
     true, "[Options]\r\nAutoSave=1\r\n"},

    // Refused writes leave everything as it was.
    {"ReadOnlyFile", Where::ReadOnlyFile, "[Options]\r\nAutoSave=0\r\n", u"Options", u"AutoSave", u"1", false,
     "[Options]\r\nAutoSave=0\r\n"},
    {"PathIsFolder", Where::Folder, "", u"Options", u"AutoSave", u"1", false, ""},
    {"MissingFolder", Where::MissingFolder, "", u"Options", u"AutoSave", u"1", false, ""},
    {"EmptyPath", Where::EmptyPath, "", u"Options", u"AutoSave", u"1", false, ""},
    // No room for the temporary copy: the file stays whole as it was, never
    // rewritten in place, where a crash midway would tear it.
    {"NoRoomLeavesFileWhole", Where::FullFolder, "[Options]\r\nAutoSave=0\r\n", u"Options", u"AutoSave", u"1",
     false, "[Options]\r\nAutoSave=0\r\n"},
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

// Runs one write, then checks in three steps: no temporary copy remains, the bytes are those
// expected, and the key can be read back. A refused write ends after checking that nothing
// changed.
TEST_P(ProfileWrite, ChangesOnlyItsKey) {
  const WriteCase& c = GetParam();
  if (!Available(c.where)) GTEST_SKIP() << "this run made no locked or full folder";
  TempFolder temp;
  const Place place = Prepare(temp, c.name, c.where, c.before);
  const WritableAgain restore{c.where == Where::ReadOnlyFile ? place.path : fs::path()};

  // The rest depends on c.ok being what really happened, so a different result stops the test at
  // once.
  ASSERT_EQ(platform::ProfileWriteString(c.section, c.key, c.value, place.name), c.ok);
  // The empty path is left out, as it names no folder belonging to this case.
  if (!place.name.empty()) {
    EXPECT_FALSE(TempCopyLeft(place.name)) << "a temporary copy was left behind";
  }

  if (!c.ok) {
    // What "unchanged" means depends on the place: the same bytes for a file, still empty for a
    // folder, still absent for the rest. An empty path leaves nothing to look at.
    switch (c.where) {
      case Where::File:
      case Where::ReadOnlyFile:
      case Where::LockedFolder:
      case Where::FullFolder:
        EXPECT_EQ(Visible(ReadBytes(place.path)), Visible(c.before));
        break;
      case Where::Folder:
        EXPECT_TRUE(fs::is_directory(place.path));
        // Catches a copy or a new file put inside the folder that the path names.
        EXPECT_TRUE(fs::is_empty(place.path));
        break;
      case Where::MissingFolder:
        // The parent is checked rather than the file, so a service that creates the folder and
        // then fails is caught too.
        EXPECT_FALSE(fs::exists(place.path.parent_path()));
        break;
      case Where::NoFile:
        EXPECT_FALSE(fs::exists(place.path));
        break;
      case Where::EmptyPath:
        break;
    }
    return;
  }

  // systemAfter is a plain C string and would end at the first zero byte, so a UTF-16 layout could
  // not be given through it; the UTF-16 cases leave it null and share one expectation.
  const std::string expected = (kSystemService && c.systemAfter) ? c.systemAfter : c.after;
  EXPECT_EQ(Visible(ReadBytes(place.path)), Visible(expected));

  // Whatever the layout, the key reads back as written (less leading blanks).
  std::u16string buffer(256, u'\0');
  // The default is a text that no case writes, which tells a missing key from an empty value:
  // EmptyValue must read back as nothing, not as <missing>.
  const uint32_t n = platform::ProfileReadString(c.section, c.key, u"<missing>", buffer.data(), 256, place.name);
  std::u16string written = c.value;
  // "  1.5E+0000" has its first other character at index 2, so two units are removed. For an empty
  // value the search finds nothing, and erasing from 0 onwards leaves it empty.
  written.erase(0, written.find_first_not_of(u" \t"));
  EXPECT_EQ(buffer.substr(0, n), written);
}

INSTANTIATE_TEST_SUITE_P(Table, ProfileWrite, ::testing::ValuesIn(kWrites),
                         [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// A value written and read back by the same service, whatever its layout.
TEST(ProfileRoundTrip, SeveralKeysAndSectionsInOneFile) {
  TempFolder temp;
  const std::u16string file = U16(temp / "round.ini");
  ASSERT_TRUE(platform::ProfileWriteString(u"Options", u"AutoSave", u"1", file));
  // The same key name in a second section must not disturb the first; both are read back below.
  ASSERT_TRUE(platform::ProfileWriteString(u"Other", u"AutoSave", u"other", file));
  ASSERT_TRUE(platform::ProfileWriteString(u"Options", u"OpacityGrab", u"120", file));
  // Other capitals, same key: this has to replace the 1 written above. If it were added as a new
  // key, the read below would find the first one and return 1 instead of 0.
  ASSERT_TRUE(platform::ProfileWriteString(u"options", u"autosave", u"0", file));
  // Characters beyond ASCII must survive both the encoding into the file and the decoding on the
  // way back.
  ASSERT_TRUE(platform::ProfileWriteString(u"Options", u"Name", u"Gr\u00FC\u00DFe", file));

  struct Expect {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  };
  for (const Expect& e : {Expect{u"Options", u"AutoSave", u"0"}, Expect{u"Other", u"AutoSave", u"other"},
                          Expect{u"Options", u"OpacityGrab", u"120"}, Expect{u"Options", u"Name", u"Gr\u00FC\u00DFe"}}) {
    char16_t buffer[64];
    const uint32_t n = platform::ProfileReadString(e.section, e.key, u"<missing>", buffer, 64, file);
    EXPECT_EQ(std::u16string(buffer, n), e.value) << "key " << fs::path(e.key).string();
  }
}

}  // namespace

// ---- Batches: several writes made as one replacement of the file ----

std::u16string Read(const fs::path& file, const char16_t* section, const char16_t* key) {
  // Reads through the service rather than from the raw bytes, so within a batch it also sees
  // writes still pending. Values longer than 63 units would be cut, and a missing key gives
  // <missing>.
  char16_t buffer[64];
  const uint32_t n = platform::ProfileReadString(section, key, u"<missing>", buffer, 64, U16(file));
  return std::u16string(buffer, n);
}

TEST(ProfileBatch, WritesReachTheFileTogetherAtTheEnd) {
  TempFolder temp;
  const fs::path file = temp / "batch.ini";
  const std::string before = "[Other]\r\nX=1\r\n[Options]\r\nA=0\r\nB=0\r\n";
  WriteBytes(file, before);
  {
    // The writes below receive only the file's name, not this object, so the service itself has to
    // notice that a batch is open. The inner block ends the batch's life before the last reads.
    platform::ProfileBatch batch(U16(file));
    EXPECT_TRUE(platform::ProfileWriteString(u"Options", u"A", u"1", U16(file)));
    EXPECT_TRUE(platform::ProfileWriteString(u"Options", u"B", u"2", U16(file)));
    EXPECT_TRUE(platform::ProfileWriteString(u"Options", u"C", u"3", U16(file)));
    // Two views of the same moment: the bytes on disk are still the old ones, while a read through
    // the service already gives the new B.
    EXPECT_EQ(Visible(ReadBytes(file)), Visible(before)) << "the file changed before the batch ended";
    EXPECT_EQ(Read(file, u"Options", u"B"), u"2") << "a read in the batch misses its pending write";
    // Ends the batch although the object lives on until the end of the block, and reports whether
    // the file was replaced.
    EXPECT_TRUE(batch.Commit());
    // Later writes stand alone again.
    EXPECT_TRUE(platform::ProfileWriteString(u"Other", u"X", u"9", U16(file)));
    EXPECT_EQ(Read(file, u"Other", u"X"), u"9");
  }
  // Read after the object is gone, so the destructor of a batch already committed must not have
  // undone anything.
  EXPECT_EQ(Read(file, u"Options", u"A"), u"1");
  EXPECT_EQ(Read(file, u"Options", u"B"), u"2");
  EXPECT_EQ(Read(file, u"Options", u"C"), u"3");
  EXPECT_FALSE(TempCopyLeft(U16(file)));
}

TEST(ProfileBatch, EndsWhenItGoesOutOfScope) {
  TempFolder temp;
  const fs::path file = temp / "scope.ini";
  {
    platform::ProfileBatch batch(U16(file));
    EXPECT_TRUE(platform::ProfileWriteString(u"Options", u"A", u"1", U16(file)));
    // The file did not exist before, so its absence here shows that the write is only pending. The
    // destructor then has to save it without a call to Commit. A destructor returns nothing, so a
    // caller who needs to know the outcome has to call Commit.
    EXPECT_FALSE(fs::exists(file));
  }
  EXPECT_EQ(Read(file, u"Options", u"A"), u"1");
}

TEST(ProfileBatch, ReadOnlyFileTakesNoneOfTheWrites) {
  TempFolder temp;
  const fs::path file = temp / "readonly.ini";
  const std::string before = "[Options]\r\nA=0\r\n";
  WriteBytes(file, before);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Declared outside the inner block, so the file stays read-only while the batch ends and during
  // the checks after it.
  const WritableAgain restore{file};
  {
    platform::ProfileBatch batch(U16(file));
    // The refusal must come with each write, not just from Commit, so a caller learns of it even
    // if it looks only at the single results.
    EXPECT_FALSE(platform::ProfileWriteString(u"Options", u"A", u"1", U16(file)));
    EXPECT_FALSE(platform::ProfileWriteString(u"Options", u"B", u"2", U16(file)));
    EXPECT_FALSE(batch.Commit());
  }
  EXPECT_EQ(Visible(ReadBytes(file)), Visible(before));
  EXPECT_FALSE(TempCopyLeft(U16(file)));
}

// A save that was killed leaves its temporary copy; the next one removes it.
TEST(ProfileBatch, TemporaryCopyLeftByAKilledSaveIsRemoved) {
  TempFolder temp;
  const fs::path file = temp / "stale.ini";
#ifdef _WIN32
  // On Windows the copy has one fixed name, so the path is used as it is.
  const fs::path stale = platform::ProfileTempPath(U16(file));
#else
  // Elsewhere the path is only the start of the name. Any six letters or digits will do for the
  // rest, since the next save must recognise the copy by its start.
  const fs::path stale = fs::path(platform::ProfileTempPath(U16(file))).string() + "-a1B2c3";  // as mkstemp names it
#endif
  // The copy must lie beside the file: a rename can replace a file in one step only within one
  // file system.
  EXPECT_EQ(stale.parent_path(), file.parent_path());
  WriteBytes(file, "[Options]\r\nA=0\r\n");
  // Cut off in the middle of a value, as a killed save might leave it. If the service took this
  // copy for the real file, A would read "half a sa" below instead of 0.
  WriteBytes(stale, "[Options]\r\nA=half a sa");
  // An ordinary write without an explicit batch; the clean-up must happen here too.
  EXPECT_TRUE(platform::ProfileWriteString(u"Options", u"B", u"2", U16(file)));
  EXPECT_EQ(Read(file, u"Options", u"A"), u"0");
  EXPECT_EQ(Read(file, u"Options", u"B"), u"2");
  EXPECT_FALSE(fs::exists(stale));
}

#ifdef _WIN32
// The copy a save makes afresh carries the file's own marks over to it.
TEST(ProfileBatch, SaveKeepsTheFilesHiddenMark) {
  TempFolder temp;
  const fs::path file = temp / "hidden.ini";
  WriteBytes(file, "[Options]\r\nA=0\r\n");
  // Without the mark in place the later check would say nothing, so failing to set it ends the
  // test.
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(platform::ProfileWriteString(u"Options", u"A", u"1", U16(file)));
  EXPECT_EQ(Read(file, u"Options", u"A"), u"1");
  const DWORD attributes = GetFileAttributesW(file.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so the test of the hidden bit alone would pass even
  // when the call had failed.
  EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN)) << attributes;
  // Takes the mark off again before the temporary folder is removed.
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif
