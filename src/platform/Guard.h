// Errors that escape an event handler go to the application's error box, and
// the dispatch goes on.
#pragma once
#include <exception>

// Hands an escaped error to the application (nullptr: not a std::exception).
void HandleEscapedError(const std::exception* E);

// Runs f, sending an escaping error to the application's error box.
template <class F>
void GuardedDispatch(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    HandleEscapedError(&e);
  } catch (...) {
    HandleEscapedError(nullptr);
  }
}
