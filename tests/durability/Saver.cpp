// Saves the options to one settings file, for the durability test: over and
// over, alternating two sets of values, until it is killed ("loop"), or once
// with one set ("once A", "once B"). Prints "ready" when the loop starts.
#include "uOptions.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

struct Values {
  bool autoSave;
  int32_t opacityImage;
  int32_t opacityGrab;
  bool invertColors;
};

// Every value differs between the two, and so do the lengths of the lines.
constexpr Values kSets[2] = {{true, 100, 255, false}, {false, -2147483647 - 1, 50, true}};

void Save(const std::u16string& file, const Values& v) {
  AutoSave = v.autoSave;
  OpacityImage = v.opacityImage;
  OpacityGrab = v.opacityGrab;
  InvertColors = v.invertColors;
  SaveOptions(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE loop | FILE once A|B\n", argv[0]);
    return 2;
  }
  const std::u16string file = std::filesystem::absolute(argv[1]).u16string();
  if (std::strcmp(argv[2], "once") == 0 && argc == 4) {
    Save(file, kSets[argv[3][0] == 'B' ? 1 : 0]);
    return 0;
  }
  if (std::strcmp(argv[2], "loop") != 0) return 2;
  std::printf("ready\n");
  std::fflush(stdout);
  for (unsigned i = 0;; ++i) Save(file, kSets[i % 2]);
}
