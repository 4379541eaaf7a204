#pragma once
// Why talking to the compositor (over Wayland or a bus) failed, in words for
// the user and a kind the program can act on.
#include <string>

namespace qg::screen {

struct ReadError {
  enum class Kind {
    None,
    NoCompositor,    // no connection could be made (to the compositor or its service)
    CompositorGone,  // the connection broke
    ProtocolError,   // the compositor rejected a request of ours
    Unsupported,     // a protocol or pixel format we need is not offered
    OutputGone,      // an output went away (or changed) in the middle
    CopyFailed,      // the compositor declined to copy an output
  };
  Kind kind = Kind::None;
  std::string message;

  explicit operator bool() const { return kind != Kind::None; }
};

}  // namespace qg::screen
