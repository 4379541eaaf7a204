#include "Changes.h"

#include <algorithm>
#include <vector>

namespace changes {

namespace {
std::vector<TPendingChange*> gQueued;
bool gCommitting = false;
}  // namespace

void Queue(TPendingChange* Change) {
  if (std::find(gQueued.begin(), gQueued.end(), Change) == gQueued.end()) gQueued.push_back(Change);
}

void Forget(TPendingChange* Change) { gQueued.erase(std::remove(gQueued.begin(), gQueued.end(), Change), gQueued.end()); }

void CommitAll() {
  // A backend may report back from within a commit (a window moved): that
  // report's changes join this round rather than start another.
  if (gCommitting) return;
  gCommitting = true;
  // One at a time: a commit may queue a form again (its border metrics).
  while (!gQueued.empty()) {
    TPendingChange* c = gQueued.front();
    gQueued.erase(gQueued.begin());
    c->CommitChange();
  }
  gCommitting = false;
}

}  // namespace changes
