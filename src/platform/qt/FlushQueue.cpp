#include "FlushQueue.h"

#include <algorithm>
#include <vector>

#include "Form.h"
#include "X11.h"

namespace qtbackend::flushqueue {

namespace {
std::vector<QtForm*>& Pending() {
  static auto* pending = new std::vector<QtForm*>;  // outlives every form, even at exit
  return *pending;
}
}  // namespace

void Defer(QtForm* form) {
  auto& pending = Pending();
  if (std::find(pending.begin(), pending.end(), form) == pending.end()) pending.push_back(form);
}

void Forget(QtForm* form) {
  auto& pending = Pending();
  pending.erase(std::remove(pending.begin(), pending.end(), form), pending.end());
}

void FlushAll() {
  auto& pending = Pending();
  bool hid = false;
  // One at a time: a form may be queued again while another is flushed.
  while (!pending.empty()) {
    QtForm* f = pending.front();
    pending.erase(pending.begin());
    hid = f->Flush() || hid;
  }
  // Off the screen, and what it uncovered repainted, before the next
  // request reads the screen.
  if (hid) x11::Sync();
}

}  // namespace qtbackend::flushqueue
