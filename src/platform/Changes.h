// What handlers change about the windows waits here, and reaches them in one
// piece per window once the handler is over, or sooner when the screen must
// be up to date (a wait, the grab, the error box, the interactive move).
#pragma once
#include <exception>

class TPendingChange {
 public:
  virtual void CommitChange() = 0;
  // What CommitChange raised, told once every other change is committed.
  virtual void CommitFailed(std::exception_ptr Error) = 0;

 protected:
  ~TPendingChange() = default;
};

namespace changes {
// Queued once, until committed; handed over in the order first queued.
void Queue(TPendingChange* Change);
void Forget(TPendingChange* Change);
// One change that fails stops none of the others: its failure is told to
// it after them.
void CommitAll();
}  // namespace changes
