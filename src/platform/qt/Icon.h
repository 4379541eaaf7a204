// The program's icon: the same 32 × 32 picture as the Windows build's.
#pragma once
#include <QIcon>

namespace qtbackend {
QIcon AppIcon();
}
