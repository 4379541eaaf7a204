#pragma once
// An error box of our own: Qt's message box needs a window system of Qt's.
#include <string>

namespace qg::wayland {

// Shows the title and message in a box over the output the pointer was last
// on, with an OK button, and waits until it is dismissed (OK clicked, or
// Enter, Escape or Space); the program's other windows take no input
// meanwhile. False, at once, where no box can be shown.
bool RunErrorBox(const std::string& title, const std::string& message);

}  // namespace qg::wayland
