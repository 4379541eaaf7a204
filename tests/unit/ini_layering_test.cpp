// TqvIni against a recording stand-in for the profile service: what each set
// hands the service, and that nothing the service throws gets past the record.
#include "Profile.h"
#include "qvIniFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>

namespace {

// Checks TqvIni without touching the disk: platform::ProfileReadString and ProfileWriteString are
// defined here, so what the record asks of the service lands in these two functions. Each notes
// its arguments as a Call in the global fake, and a test steers the answers through the switches
// of that same object. The fixture resets fake and gives the record known names before each test,
// so a test sees only its own calls. The usual order is therefore to set the switches, call the
// record, then look at lastRead or lastWrite.
struct Call {
  std::u16string section, key, text, file;  // text: the default of a read, the value of a write
  uint32_t capacity = 0;
};

// The service is a pair of free functions with no object to carry state, so the state sits in one
// global. While present is false a read hands back the caller's default, as for a missing key; an
// empty stored with present true is an empty value instead.
struct FakeService {
  bool throws = false;
  std::u16string stored;  // the value delivered when present
  bool present = false;
  uint32_t overReport = 0;  // claims more characters than it delivered
  bool writeResult = true;
  Call lastRead, lastWrite;
} fake;

}  // namespace

namespace platform {

uint32_t ProfileReadString(const std::u16string& section, const std::u16string& key, const std::u16string& def,
                           char16_t* buffer, uint32_t capacity, const std::u16string& file) {
  // Comes before the call is noted, so a throwing call leaves lastRead as it was.
  if (fake.throws) throw std::bad_alloc();
  fake.lastRead = {section, key, def, file, capacity};
  const std::u16string& value = fake.present ? fake.stored : def;
  // One place is kept for the terminating zero: capacity 5 delivers at most 4 characters. The
  // capacity must be at least 1, as 0 - 1 wraps round in uint32_t.
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(value.size()), capacity - 1);
  std::copy_n(value.data(), n, buffer);
  buffer[n] = u'\0';
  return n + fake.overReport;
}

bool ProfileWriteString(const std::u16string& section, const std::u16string& key, const std::u16string& value,
                        const std::u16string& file) {
  if (fake.throws) throw std::bad_alloc();
  // Filled by position, in the order of Call's fields; the 0 stands in capacity, which a write
  // does not have.
  fake.lastWrite = {section, key, value, file, 0};
  return fake.writeResult;
}

}  // namespace platform

namespace {

class IniLayering : public ::testing::Test {
 protected:
  void SetUp() override {
    // fake outlives each test, so without this reset a throws or overReport set by one test would
    // reach the next.
    fake = FakeService{};
    ini_.SetFileName(u"rec.ini");
    ini_.SetSection(u"RecSection");
    ini_.SetIdent(u"RecIdent");
  }
  TqvIni ini_;
};

struct Target {
  const char* set;
  std::u16string file, section, key;
};

void ExpectTarget(const Call& call, const Target& t) {
  EXPECT_EQ(call.file, t.file) << "set " << t.set;
  EXPECT_EQ(call.section, t.section) << "set " << t.set;
  EXPECT_EQ(call.key, t.key) << "set " << t.set;
}

TEST_F(IniLayering, EachSetNamesFileSectionAndKey) {
  struct Case {
    Target target;
    std::function<std::u16string()> read;
    std::function<bool()> write;
  };
  // Going from A to D, each set drops one more argument and the record's own name must take its
  // place. The blanks round "Arg Section" have to arrive untrimmed.
  const Case cases[] = {
      {{"A", u"arg.ini", u" Arg Section ", u"ArgIdent"},
       [&] { return ini_.ReadString(u"arg.ini", u" Arg Section ", u"ArgIdent", u"d", 10); },
       [&] { return ini_.WriteString(u"arg.ini", u" Arg Section ", u"ArgIdent", u"v"); }},
      {{"B", u"rec.ini", u"ArgSection", u"ArgIdent"},
       [&] { return ini_.ReadString(u"ArgSection", u"ArgIdent", u"d", 10); },
       [&] { return ini_.WriteString(u"ArgSection", u"ArgIdent", u"v"); }},
      {{"C", u"rec.ini", u"RecSection", u"ArgIdent"}, [&] { return ini_.ReadString(u"ArgIdent", u"d", 10); },
       [&] { return ini_.WriteString(u"ArgIdent", u"v"); }},
      {{"D", u"rec.ini", u"RecSection", u"RecIdent"}, [&] { return ini_.ReadString(u"d", 10); },
       [&] { return ini_.WriteString(u"v"); }},
  };
  for (const Case& c : cases) {
    // present is false here, so the "d" that comes back is the default after its trip through the
    // service.
    EXPECT_EQ(c.read(), u"d");
    ExpectTarget(fake.lastRead, c.target);
    EXPECT_EQ(fake.lastRead.text, u"d");
    EXPECT_EQ(fake.lastRead.capacity, 11u) << "MaxLength plus the terminating zero";
    EXPECT_TRUE(c.write());
    ExpectTarget(fake.lastWrite, c.target);
    EXPECT_EQ(fake.lastWrite.text, u"v");
  }

  // A new record's fields are empty, and go to the service as empty names.
  const TqvIni fresh;
  // fresh is const, so this also requires the write members to be callable on a const record.
  fresh.WriteInteger(5);
  ExpectTarget(fake.lastWrite, {"D of a new record", u"", u"", u""});
}

TEST_F(IniLayering, TypedMembersPassTextAndAskFor1024Characters) {
  ini_.ReadInteger(u"S", u"K", -7);
  EXPECT_EQ(fake.lastRead.text, u"-7");
  EXPECT_EQ(fake.lastRead.capacity, 1025u);
  ini_.ReadBoolean(u"K", true);
  EXPECT_EQ(fake.lastRead.text, u"1");
  // The sum is 0.30000000000000004 as a double; the text keeps 15 significant digits, which drops
  // the tail.
  ini_.ReadFloat(0.1 + 0.2);
  EXPECT_EQ(fake.lastRead.text, u" 3.00000000000000E-0001");
  EXPECT_EQ(fake.lastRead.capacity, 1025u);

  ini_.WriteFloat(u"F", u"S", u"K", 1.5);
  EXPECT_EQ(fake.lastWrite.text, u" 1.50000000000000E+0000");
  ini_.WriteBoolean(u"S", u"K", true);
  EXPECT_EQ(fake.lastWrite.text, u"1");
  ini_.WriteInteger(u"K", -7);
  EXPECT_EQ(fake.lastWrite.text, u"-7");
}

TEST_F(IniLayering, WriteResultComesFromTheService) {
  fake.writeResult = false;
  EXPECT_FALSE(ini_.WriteString(u"F", u"S", u"K", u"v"));
  EXPECT_FALSE(ini_.WriteInteger(u"S", u"K", 1));
  EXPECT_FALSE(ini_.WriteBoolean(u"K", true));
  EXPECT_FALSE(ini_.WriteFloat(1.0));
}

TEST_F(IniLayering, ResultNeverLongerThanMaxLength) {
  fake.present = true;
  fake.stored = u"abcdef";
  // With MaxLength 4 the capacity is 5: the fake delivers min(6, 4) = 4 characters but returns 4 +
  // 100 = 104. The record must cut the count back to 4 instead of reading past what was delivered.
  fake.overReport = 100;
  EXPECT_EQ(ini_.ReadString(u"F", u"S", u"K", u"d", 4), u"abcd");
}

TEST_F(IniLayering, NothingThrownGetsThrough) {
  fake.throws = true;
  const std::u16string f = u"F", s = u"S", k = u"K";

  // Each set gets a default of its own, so a result from the wrong overload would show. The
  // doubles used are exact in binary, which makes comparing them with == sound.
  EXPECT_EQ(ini_.ReadString(f, s, k, u"dA", 10), u"dA");
  EXPECT_FALSE(ini_.WriteString(f, s, k, u"v"));
  EXPECT_EQ(ini_.ReadInteger(f, s, k, 11), 11);
  EXPECT_FALSE(ini_.WriteInteger(f, s, k, 1));
  EXPECT_TRUE(ini_.ReadBoolean(f, s, k, true));
  EXPECT_FALSE(ini_.WriteBoolean(f, s, k, true));
  EXPECT_EQ(ini_.ReadFloat(f, s, k, 1.25), 1.25);
  EXPECT_FALSE(ini_.WriteFloat(f, s, k, 1.0));

  EXPECT_EQ(ini_.ReadString(s, k, u"dB", 10), u"dB");
  EXPECT_FALSE(ini_.WriteString(s, k, u"v"));
  EXPECT_EQ(ini_.ReadInteger(s, k, 22), 22);
  EXPECT_FALSE(ini_.WriteInteger(s, k, 1));
  EXPECT_TRUE(ini_.ReadBoolean(s, k, true));
  EXPECT_FALSE(ini_.WriteBoolean(s, k, true));
  EXPECT_EQ(ini_.ReadFloat(s, k, 2.5), 2.5);
  EXPECT_FALSE(ini_.WriteFloat(s, k, 1.0));

  EXPECT_EQ(ini_.ReadString(k, u"dC", 10), u"dC");
  EXPECT_FALSE(ini_.WriteString(k, u"v"));
  EXPECT_EQ(ini_.ReadInteger(k, 33), 33);
  EXPECT_FALSE(ini_.WriteInteger(k, 1));
  EXPECT_TRUE(ini_.ReadBoolean(k, true));
  EXPECT_FALSE(ini_.WriteBoolean(k, true));
  EXPECT_EQ(ini_.ReadFloat(k, 3.75), 3.75);
  EXPECT_FALSE(ini_.WriteFloat(k, 1.0));

  EXPECT_EQ(ini_.ReadString(u"dD", 10), u"dD");
  EXPECT_FALSE(ini_.WriteString(u"v"));
  EXPECT_EQ(ini_.ReadInteger(44), 44);
  EXPECT_FALSE(ini_.WriteInteger(1));
  EXPECT_TRUE(ini_.ReadBoolean(true));
  EXPECT_FALSE(ini_.WriteBoolean(true));
  EXPECT_EQ(ini_.ReadFloat(4.5), 4.5);
  EXPECT_FALSE(ini_.WriteFloat(1.0));
}

}  // namespace
