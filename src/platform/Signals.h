// What the signals that end a program (TERM, INT, HUP, QUIT) do to this one.
#pragma once

namespace platform {

// From now on each of them ends the program at once, killed by that signal
// as without a handler, in whatever state it is: no clean-up that could
// itself fail half-way, and no core dump (not for QUIT either). A save under
// way holds them back until it has finished or dropped its temporary copy.
// One that is ignored (nohup) stays ignored.
#ifdef _WIN32
inline void EndQuietlyOnSignals() {}
#else
void EndQuietlyOnSignals();
#endif

}  // namespace platform
