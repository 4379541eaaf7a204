// Which backend the Linux program runs on: the first candidate, in the
// list's order, that the session allows. Native Wayland where the compositor
// offers what it needs (a layer shell to place the veil and the pin, a way
// to read the screen), X11 everywhere else, XWayland included.
// QUILLGLASS_BACKEND names one candidate and forces it.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace backend::choice {

// How a compositor lets a program read the screen.
enum class Reader { None, Screencopy, KWin, Portal };

// What a candidate's probe found.
struct Offer {
  bool reached = true;
  std::string why;                   // when not reached: why not
  std::vector<std::string> missing;  // what we need and it lacks, one line each
  Reader reader = Reader::None;      // which screen reader it allows
};

struct Candidate {
  std::string name;   // as the switch names it
  std::string title;  // as the note names it
  // Runs only inside a Wayland session (WAYLAND_DISPLAY set).
  bool needsWaylandSession = false;
  // Asks the session; empty: always usable. Called at most once, and only
  // when the answer matters.
  std::function<Offer()> probe;
  // Said after "running" when the candidate is taken because a compositor
  // reached before it lacks something.
  std::string asFallback;
};

struct Decision {
  std::size_t chosen = 0;  // index into the candidates
  Reader reader = Reader::None;
  // Said once on stderr, on one line, when not empty: why a Wayland session
  // runs on something else.
  std::string note;
  // The switch asks for something that cannot be: the program ends with
  // this message.
  std::string refusal;
};

constexpr const char* kSwitch = "QUILLGLASS_BACKEND";

// forced and waylandDisplay are the variables' values (nullptr when unset).
// The last candidate must need no session and no probe: it is where the
// walk ends.
Decision Decide(const char* forced, const char* waylandDisplay, const std::vector<Candidate>& candidates);

}  // namespace backend::choice
