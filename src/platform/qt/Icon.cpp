#include "Icon.h"

namespace qtbackend {

// Built into the program from the PNGs the build draws from
// data/icons/quillglass.svg (see CMakeLists.txt).
QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/quillglass-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace qtbackend
