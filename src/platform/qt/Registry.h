// The forms whose windows live, for what concerns them all: which form a
// window belongs to, which one holds the keyboard, and the teardown at exit.
#pragma once
#include <vector>

class QWindow;

namespace qtbackend {

class QtForm;

namespace registry {
void Add(QtForm* form);
void Remove(QtForm* form);
bool Exists(const QtForm* form);
// The form a window belongs to: its own, or the one a track bar lies in.
QtForm* Of(const QWindow* window);
// The shown veil, which holds the keyboard and so gets every key.
QtForm* KeyboardOwner();
// Our hints back over those Qt wrote meanwhile (QtForm::RestoreHints).
void RestoreAllHints();
// Lets go of every pointer grab the program holds, implicit ones too.
void ReleaseAllPointerGrabs();
// Destroys every native window (track bars first) ahead of Qt itself; the
// forms stay, as shells, until the program destroys them.
void ReleaseAllNative();
}  // namespace registry

}  // namespace qtbackend
