// The few file-system and environment questions the choice of the settings
// file asks, answered for the running process.
#pragma once

#include <string>

namespace platform {

// How paths are written: "/" alone, or Windows' "\\", "/" and drive colon.
enum class PathStyle { Posix, Windows };
PathStyle NativePathStyle();

bool FileExists(const std::u16string& path);
// Whether the running user may create files in `folder`.
bool FolderWritable(const std::u16string& folder);
// The variable's value; empty when it is unset.
std::u16string EnvironmentVariable(const std::u16string& name);
// Makes `folder` and any missing parents, private to the user where the
// system has such a notion. False when it does not exist afterwards.
bool CreateFolders(const std::u16string& folder);
// One line of warning (no line break) where a user or developer can see
// it without a window: stderr, or the debugger's output where the program
// has no console (Windows).
void Warn(const std::u16string& line);

}  // namespace platform
