// Where the window was last sent, and whether it has got there: a move
// reported before that is one of our own on its way; one after it is the
// window manager's.
#pragma once
#include <optional>

#include "Types.h"

namespace qtbackend {

class SettleTracker {
 public:
  // The program sends the window to r.
  void Requested(const TRect& r) {
    if (r.Left != requested_.Left || r.Top != requested_.Top) settled_ = false;
    requested_ = r;
  }
  // The window is known to lie at r (after an interactive move).
  void Arrived(const TRect& r) {
    requested_ = r;
    settled_ = true;
  }
  // The window shows at its origin at: it has arrived if that is where it
  // was sent.
  void Exposed(TPoint at) {
    if (!settled_) settled_ = At(at);
  }
  // The window was reported at origin at: its new bounds when the window
  // manager moved it, nothing when the move was ours.
  std::optional<TRect> Moved(TPoint at, TPoint size) {
    if (At(at)) {
      settled_ = true;
      return std::nullopt;
    }
    if (!settled_) return std::nullopt;  // a move of our own still on its way
    requested_ = {at.X, at.Y, at.X + size.X, at.Y + size.Y};
    return requested_;
  }
  const TRect& requested() const { return requested_; }

 private:
  bool At(TPoint at) const { return at.X == requested_.Left && at.Y == requested_.Top; }
  TRect requested_;
  bool settled_ = false;
};

}  // namespace qtbackend
