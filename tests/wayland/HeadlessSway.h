#pragma once
// A headless sway for the tests: software rendering, no input devices, its
// outputs from a generated config. Started as nobody when we are root (sway
// refuses root), in a runtime folder of its own; stopped with its process
// group, and killed with us if we die first.
#include <sys/types.h>

#include <string>
#include <vector>

namespace qg::wayland::test {

struct OutputConfig {
  int modeWidth, modeHeight;
  int x, y;           // logical position
  std::string scale;  // as sway's config takes it, e.g. "1.5"
};

class HeadlessSway {
 public:
  // Starts sway and waits for its socket; check error() afterwards.
  explicit HeadlessSway(const std::vector<OutputConfig>& outputs);
  ~HeadlessSway();
  HeadlessSway(const HeadlessSway&) = delete;
  HeadlessSway& operator=(const HeadlessSway&) = delete;

  const std::string& error() const { return error_; }
  // Absolute path of the Wayland socket, for wl_display_connect.
  const std::string& socket() const { return socket_; }
  // What sway wrote to stderr so far: for a failing test's message.
  std::string log() const;
  pid_t pid() const { return pid_; }

 private:
  std::string dir_, socket_, error_;
  pid_t pid_ = -1;
};

}  // namespace qg::wayland::test
