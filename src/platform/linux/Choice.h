// Which backend the Linux program runs on: native Wayland where the
// compositor offers what it needs (a layer shell to place the veil and the
// pin, screencopy to read the screen), X11 everywhere else, XWayland
// included. QUILLGLASS_BACKEND=x11 or =wayland forces one.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace backend::choice {

enum class Kind { X11, Wayland };

// What the compositor named by WAYLAND_DISPLAY offers.
struct Offer {
  bool reached = false;
  std::string why;                   // when not reached: why not
  std::vector<std::string> missing;  // what we need and it lacks, one line each
};

struct Decision {
  Kind kind = Kind::X11;
  // Said once on stderr when not empty: why a Wayland session runs on X11.
  std::string note;
  // The switch asks for something that cannot be: the program ends with
  // this message.
  std::string refusal;
};

constexpr const char* kSwitch = "QUILLGLASS_BACKEND";

// forced and waylandDisplay are the variables' values (nullptr when unset);
// probe asks the compositor, and is only called when the answer matters.
Decision Decide(const char* forced, const char* waylandDisplay, const std::function<Offer()>& probe);

}  // namespace backend::choice
