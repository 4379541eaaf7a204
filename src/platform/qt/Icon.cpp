#include "Icon.h"

namespace qtbackend {

// Built into the program from src/platform/win32/quillglass.ico (see
// CMakeLists.txt); Qt reads it with its own ICO image plugin.
QIcon AppIcon() { return QIcon(QStringLiteral(":/quillglass.ico")); }

}  // namespace qtbackend
