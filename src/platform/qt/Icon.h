// The program's icon: the same picture as the Windows build's, at every
// size the build made from it.
#pragma once
#include <QIcon>

namespace qtbackend {
QIcon AppIcon();
}
