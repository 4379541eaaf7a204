/*
 * Lists the live forms as plain pointers without owning them, so a form must be removed before it
 * dies.
 */
#include "Registry.h"

#include <algorithm>

namespace qtbackend::registry {

namespace {
std::vector<QtForm*>& Forms() {
  static auto* forms = new std::vector<QtForm*>;  // outlives every form, even at exit
  return *forms;
}
}  // namespace

void Add(QtForm* form) { Forms().push_back(form); }

void Remove(QtForm* form) {
  auto& forms = Forms();
  forms.erase(std::remove(forms.begin(), forms.end(), form), forms.end());
}

// Compares addresses without following them, so a dead form's pointer may be asked about.
bool Exists(const QtForm* form) { return std::find(Forms().begin(), Forms().end(), form) != Forms().end(); }

const std::vector<QtForm*>& All() { return Forms(); }

}  // namespace qtbackend::registry
