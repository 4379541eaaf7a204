// The backends' one fatal end: the reason said once on standard error,
// exit code 1, and no exit handler run (they would save, or tear down
// windows of a display that is gone).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Fatal.h"

namespace {

void SaysItRan() { std::fputs("an exit handler ran\n", stderr); }

TEST(FatalDeathTest, SaysWhyOnceAndEndsWithCodeOne) {
  const struct {
    std::string reason;
    const char* said;  // all of standard error
  } cases[] = {
      {"the connection to the compositor broke (Broken pipe)",
       "^quillglass: the connection to the compositor broke \\(Broken pipe\\)\n$"},
      {"", "^$"},  // already said by the library that saw it
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          std::atexit(SaysItRan);
          backend::Fatal(c.reason);
        },
        testing::ExitedWithCode(1), c.said)
        << c.reason;
  }
}

}  // namespace
