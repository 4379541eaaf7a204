#include "QtMessages.h"

#include <QString>
#include <QtGlobal>
#include <cstring>

namespace qtcommon {

namespace {
QtMessageHandler gPrevious = nullptr;

bool IsRuntimeDirNotice(const char* message) {
  static constexpr char kNotice[] = "QStandardPaths: XDG_RUNTIME_DIR not set";
  return message && std::strncmp(message, kNotice, sizeof kNotice - 1) == 0;
}

void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && IsRuntimeDirNotice(message.toUtf8().constData())) return;
  if (gPrevious) gPrevious(type, context, message);
}
}  // namespace

void QuietQtNotices() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The handler before ours is Qt's default one (or whatever it is
  // installed by then), which still gets everything else.
  gPrevious = qInstallMessageHandler(Filter);
}

}  // namespace qtcommon
