#include "Changes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace changes {

namespace {
std::vector<TPendingChange*> gQueued;
std::vector<std::pair<TPendingChange*, std::exception_ptr>> gFailed;
bool gCommitting = false;
}  // namespace

void Queue(TPendingChange* Change) {
  if (std::find(gQueued.begin(), gQueued.end(), Change) == gQueued.end()) gQueued.push_back(Change);
}

void Forget(TPendingChange* Change) {
  std::erase(gQueued, Change);
  std::erase_if(gFailed, [&](const auto& f) { return f.first == Change; });
}

void CommitAll() {
  // A backend may report back from within a commit (a window moved): that
  // report's changes join this round rather than start another.
  if (gCommitting) return;
  gCommitting = true;
  // One at a time: a commit may queue a form again (its border metrics).
  while (!gQueued.empty()) {
    TPendingChange* c = gQueued.front();
    gQueued.erase(gQueued.begin());
    try {
      c->CommitChange();
    } catch (...) {
      gFailed.emplace_back(c, std::current_exception());
    }
  }
  gCommitting = false;
  // Told once the round is over: what the failure shows (the error box)
  // then comes up over the other windows as the program left them.
  while (!gFailed.empty()) {
    const auto [c, error] = gFailed.front();
    gFailed.erase(gFailed.begin());
    c->CommitFailed(error);
  }
}

}  // namespace changes
