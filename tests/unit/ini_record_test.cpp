// TqvIni on real files, through the platform's own profile service.
#include "qvIniFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "SettingsTestSupport.h"

namespace {

using namespace settings_test;

class IniRecord : public ::testing::Test {
 protected:
  // A file holding `bytes`, under a name no other test uses.
  std::u16string File(const std::string& bytes) {
    const fs::path p = temp_ / (std::string("f") + std::to_string(++count_) + ".ini");
    WriteBytes(p, bytes);
    return U16(p);
  }
  std::u16string NoFile() { return U16(temp_ / (std::string("none") + std::to_string(++count_) + ".ini")); }

  TempFolder temp_;
  int count_ = 0;
  TqvIni ini_;
};

TEST_F(IniRecord, MissingFileSectionOrKeyGiveTheDefault) {
  const std::u16string places[] = {NoFile(), File("[Other]\nK=5\n"), File("[S]\nOther=5\n")};
  for (const std::u16string& f : places) {
    EXPECT_EQ(ini_.ReadInteger(f, u"S", u"K", 42), 42);
    EXPECT_EQ(ini_.ReadInteger(f, u"S", u"K", INT32_MIN), INT32_MIN);
    EXPECT_EQ(ini_.ReadBoolean(f, u"S", u"K", true), true);
    EXPECT_EQ(ini_.ReadBoolean(f, u"S", u"K", false), false);
    EXPECT_EQ(ini_.ReadFloat(f, u"S", u"K", 1.5), 1.5);
    EXPECT_EQ(ini_.ReadString(f, u"S", u"K", u"dflt", 1024), u"dflt");
  }
}

// The default travels to the service as text, so a double comes back rounded to 15 digits.
TEST_F(IniRecord, FloatDefaultComesBackRoundedTo15Digits) {
  EXPECT_EQ(ini_.ReadFloat(NoFile(), u"S", u"K", 0.1 + 0.2), 0.3);
}

struct StoredCase {
  const char* stored;
  int32_t integer;  // ReadInteger with the default 42
  bool boolean;     // ReadBoolean with the default true
  double real;      // ReadFloat with the default 9.5
};

// A present value that does not parse gives 0, false or 0.0, never the default.
TEST_F(IniRecord, TypedReadsOfStoredValues) {
  const StoredCase cases[] = {
      {"abc", 0, false, 0.0},    {"", 0, false, 0.0},      {"true", 0, false, 0.0}, {"yes", 0, false, 0.0},
      {"2", 2, true, 2.0},       {"-1", -1, true, -1.0},   {"$10", 16, true, 0.0},  {"0", 0, false, 0.0},
      {"1,5", 0, false, 0.0},    {"1.5", 0, false, 1.5},   {"1.5e0", 0, false, 1.5},
      {" 1.50000000000000E+0000", 0, false, 1.5},
  };
  for (const StoredCase& c : cases) {
    const std::u16string f = File(std::string("[S]\nK=") + c.stored + "\n");
    EXPECT_EQ(ini_.ReadInteger(f, u"S", u"K", 42), c.integer) << c.stored;
    EXPECT_EQ(ini_.ReadBoolean(f, u"S", u"K", true), c.boolean) << c.stored;
    EXPECT_EQ(ini_.ReadFloat(f, u"S", u"K", 9.5), c.real) << c.stored;
  }
}

// Only the first 1024 characters of a value are converted.
TEST_F(IniRecord, TypedReadsSeeTheFirst1024Characters) {
  const std::u16string f = File("[S]\nK=" + std::string(1023, '0') + "7x\n");
  EXPECT_EQ(ini_.ReadInteger(f, u"S", u"K", 42), 7);
  EXPECT_EQ(ini_.ReadFloat(f, u"S", u"K", 9.5), 7.0);
  EXPECT_EQ(ini_.ReadString(f, u"S", u"K", u"", 1025).size(), 1025u);
}

TEST_F(IniRecord, ReadStringCutsToMaxLength) {
  const std::u16string f = File("[S]\nK=abcdef\n");
  EXPECT_EQ(ini_.ReadString(f, u"S", u"K", u"dflt", 3), u"abc");
  EXPECT_EQ(ini_.ReadString(f, u"S", u"Missing", u"uvwxyz", 3), u"uvw");
  EXPECT_EQ(ini_.ReadString(f, u"S", u"K", u"dflt", 6), u"abcdef");
  EXPECT_EQ(ini_.ReadString(f, u"S", u"K", u"dflt", 100), u"abcdef");
}

TEST_F(IniRecord, TypedWritesStoreCanonicalText) {
  const std::u16string f = NoFile();
  ASSERT_TRUE(ini_.WriteBoolean(f, u"S", u"B", true));
  ASSERT_TRUE(ini_.WriteBoolean(f, u"S", u"F", false));
  ASSERT_TRUE(ini_.WriteInteger(f, u"S", u"I", -7));
  ASSERT_TRUE(ini_.WriteInteger(f, u"S", u"Min", INT32_MIN));
  ASSERT_TRUE(ini_.WriteFloat(f, u"S", u"R", 1.5));
  EXPECT_EQ(ini_.ReadString(f, u"S", u"B", u"", 100), u"1");
  EXPECT_EQ(ini_.ReadString(f, u"S", u"F", u"", 100), u"0");
  EXPECT_EQ(ini_.ReadString(f, u"S", u"I", u"", 100), u"-7");
  EXPECT_EQ(ini_.ReadString(f, u"S", u"Min", u"", 100), u"-2147483648");
  // The text's leading blank does not survive the file; the value does.
  EXPECT_EQ(ini_.ReadString(f, u"S", u"R", u"", 100), u"1.50000000000000E+0000");
  EXPECT_EQ(ini_.ReadFloat(f, u"S", u"R", 0.0), 1.5);
  EXPECT_EQ(ini_.ReadInteger(f, u"S", u"Min", 0), INT32_MIN);
}

TEST_F(IniRecord, EmptyValueIsPresentNotMissing) {
  const std::u16string f = NoFile();
  ASSERT_TRUE(ini_.WriteString(f, u"S", u"K", u""));
  EXPECT_EQ(ini_.ReadString(f, u"S", u"K", u"dflt", 100), u"");
  EXPECT_EQ(ini_.ReadInteger(f, u"S", u"K", 42), 0);
}

TEST_F(IniRecord, WriteToUnwritablePlaceGivesFalse) {
  fs::create_directory(temp_ / "folder.ini");
  const std::u16string places[] = {U16(temp_ / "folder.ini"), U16(temp_ / "missing" / "app.ini")};
  for (const std::u16string& f : places) {
    EXPECT_FALSE(ini_.WriteString(f, u"S", u"K", u"v"));
    EXPECT_FALSE(ini_.WriteInteger(f, u"S", u"K", 1));
    EXPECT_FALSE(ini_.WriteBoolean(f, u"S", u"K", true));
    EXPECT_FALSE(ini_.WriteFloat(f, u"S", u"K", 1.0));
  }
  EXPECT_FALSE(fs::exists(temp_ / "missing"));
}

// Each set takes what it does not get as arguments from the record: B the
// file, C the file and section, D all three. Set A ignores the record.
TEST_F(IniRecord, SetsTakeFileSectionAndKeyFromTheRecord) {
  const std::u16string f = NoFile();
  const std::u16string decoy = NoFile();
  TqvIni ini;
  ini.SetFileName(f);
  ini.SetSection(u"Sec");
  ini.SetIdent(u"Key");

  ASSERT_TRUE(ini.WriteInteger(u"Sec", u"B", 2));
  ASSERT_TRUE(ini.WriteInteger(u"C", 3));
  ASSERT_TRUE(ini.WriteInteger(4));
  EXPECT_EQ(ini.ReadInteger(f, u"Sec", u"B", 0), 2);
  EXPECT_EQ(ini.ReadInteger(f, u"Sec", u"C", 0), 3);
  EXPECT_EQ(ini.ReadInteger(f, u"Sec", u"Key", 0), 4);
  EXPECT_EQ(ini.ReadInteger(u"Sec", u"B", 0), 2);
  EXPECT_EQ(ini.ReadInteger(u"C", 0), 3);
  EXPECT_EQ(ini.ReadInteger(0), 4);

  ASSERT_TRUE(ini.WriteString(decoy, u"Sec", u"Key", u"a"));
  EXPECT_EQ(ini.ReadString(decoy, u"Sec", u"Key", u"", 10), u"a");
  EXPECT_EQ(ini.ReadString(u"", 10), u"4") << "set A wrote to the record's file";

  // Every type through every set.
  ASSERT_TRUE(ini.WriteBoolean(true));
  EXPECT_TRUE(ini.ReadBoolean(false));
  ASSERT_TRUE(ini.WriteFloat(u"Other", 2.5));
  EXPECT_EQ(ini.ReadFloat(u"Sec", u"Other", 0.0), 2.5);
  ASSERT_TRUE(ini.WriteString(u"Sec", u"Text", u"t"));
  EXPECT_EQ(ini.ReadString(u"Text", u"", 10), u"t");
  ASSERT_TRUE(ini.WriteBoolean(u"Sec", u"Flag", true));
  EXPECT_TRUE(ini.ReadBoolean(u"Flag", false));
  ASSERT_TRUE(ini.WriteFloat(-0.25));
  EXPECT_EQ(ini.ReadFloat(0.0), -0.25);
  ASSERT_TRUE(ini.WriteString(u"Other", u"o"));
  EXPECT_EQ(ini.ReadString(u"Sec", u"Other", u"", 10), u"o");

  // A copy names the same file, section and key.
  const TqvIni copy = ini;
  EXPECT_EQ(copy.ReadFloat(0.0), -0.25);
}

}  // namespace
