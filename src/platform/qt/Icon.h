// The program's icon: the same picture as the Windows build's, at every
// size the build made from it.
#pragma once
#include <QIcon>

namespace qtbackend {
// Starts decoding it on a thread of its own, once the application object
// exists; AppIcon() waits for what is left.
void StartAppIcon();
QIcon AppIcon();
}
