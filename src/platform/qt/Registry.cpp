#include "Registry.h"

#include <algorithm>

#include "Form.h"
#include "X11.h"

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

bool Exists(const QtForm* form) { return std::find(Forms().begin(), Forms().end(), form) != Forms().end(); }

QtForm* Of(const QWindow* window) {
  for (QtForm* f : Forms())
    if (f->Owns(window)) return f;
  return nullptr;
}

QtForm* KeyboardOwner() {
  for (QtForm* f : Forms())
    if (f->HoldsKeyboard()) return f;
  return nullptr;
}

void RestoreAllHints() {
  for (QtForm* f : Forms()) f->RestoreHints();
}

void ReleaseAllPointerGrabs() {
  for (QtForm* f : Forms()) f->ReleasePointer();
  // Also the grab the server took by itself when the button went down.
  x11::UngrabPointer();
}

void ReleaseAllNative() {
  for (QtForm* f : Forms()) f->ReleaseNative();
}

}  // namespace qtbackend::registry
