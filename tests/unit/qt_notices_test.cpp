// Qt's warnings with the runtime-folder notice taken out: that one goes,
// every other message still reaches the handler that was there before.
#include "QtMessages.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gSeen;

void Record(QtMsgType, const QMessageLogContext&, const QString& message) { gSeen.push_back(message.toStdString()); }

TEST(QtNotices, OnlyTheRuntimeFolderNoticeIsDropped) {
  qInstallMessageHandler(Record);
  qtcommon::QuietQtNotices();
  struct Case {
    QtMsgType type;
    std::string text;
    bool shown;
  };
  const Case cases[] = {
      {QtWarningMsg, "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", false},
      // A runtime folder that is there but wrong is worth knowing.
      {QtWarningMsg, "QStandardPaths: wrong permissions on runtime directory /run/user/0, 0755 instead of 0700", true},
      {QtWarningMsg, "qt.qpa.xcb: could not connect to display :9", true},
      {QtCriticalMsg, "QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", true},
      {QtWarningMsg, "a note: QStandardPaths: XDG_RUNTIME_DIR not set", true},
  };
  for (const Case& c : cases) {
    gSeen.clear();
    const QMessageLogContext context;
    qt_message_output(c.type, context, QString::fromStdString(c.text));
    EXPECT_EQ(gSeen.size(), c.shown ? 1u : 0u) << c.text;
    if (c.shown && !gSeen.empty()) {
      EXPECT_EQ(gSeen.front(), c.text);
    }
  }
  qInstallMessageHandler(nullptr);
}

}  // namespace
