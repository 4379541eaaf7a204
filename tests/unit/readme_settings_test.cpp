// The README's settings example, loaded as the program loads a settings
// file, gives the values the README documents beside it.
#include "uOptions.h"

#include <gtest/gtest.h>

#include <string>

#include "SettingsTestSupport.h"

namespace {

using namespace settings_test;

TEST(ReadmeExample, ReadsBackTheDocumentedDefaults) {
  const std::string readme = ReadBytes(QG_README).value_or("");
  const size_t start = readme.find("```ini\n");
  ASSERT_NE(start, std::string::npos) << "no ini example in " << QG_README;
  const size_t end = readme.find("```", start + 7);
  ASSERT_NE(end, std::string::npos);

  TempFolder temp;
  WriteBytes(temp / "example.ini", readme.substr(start + 7, end - start - 7));
  AutoSave = true;
  OpacityImage = OpacityGrab = -1;
  InvertColors = true;
  LoadOptions(U16(temp / "example.ini"));
  EXPECT_FALSE(AutoSave);
  EXPECT_EQ(OpacityImage, 100);
  EXPECT_EQ(OpacityGrab, 100);
  EXPECT_FALSE(InvertColors);
}

}  // namespace
