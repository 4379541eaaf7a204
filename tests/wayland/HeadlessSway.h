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
  // extraConfig: lines added to its config. With a parent, sway runs nested
  // in it instead: each output a window of the parent's, named WL-1, WL-2 ...
  // (its mode the window's size), so closing that window unplugs it.
  explicit HeadlessSway(const std::vector<OutputConfig>& outputs, const std::string& extraConfig = "",
                        const HeadlessSway* parent = nullptr);
  ~HeadlessSway();
  HeadlessSway(const HeadlessSway&) = delete;
  HeadlessSway& operator=(const HeadlessSway&) = delete;

  const std::string& error() const { return error_; }
  // Absolute path of the Wayland socket, for wl_display_connect.
  const std::string& socket() const { return socket_; }
  // What sway wrote to stderr so far: for a failing test's message.
  std::string log() const;
  pid_t pid() const { return pid_; }
  // Runs a sway command through swaymsg on its IPC socket (e.g. "output
  // HEADLESS-2 disable"); false, with what swaymsg said, when it failed.
  bool command(const std::string& args, std::string& said) const;

 private:
  std::string dir_, socket_, error_;
  pid_t pid_ = -1;
};

}  // namespace qg::wayland::test
