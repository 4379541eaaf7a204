// Qt's own warnings, on stderr as ever, but for the one every start outside
// a login session prints (no XDG_RUNTIME_DIR: Qt picks a folder of its own),
// which says nothing wrong with the program or the user's set-up.
#pragma once

namespace qtcommon {

// Before Qt's application object is made.
void QuietQtNotices();

}  // namespace qtcommon
