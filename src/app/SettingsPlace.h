// Where the settings file lives: beside the executable for a portable copy,
// in the user's own configuration folder otherwise.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Files.h"

using platform::PathStyle;

// What the choice needs to know about the machine; the program passes the
// real file system and environment, tests pass a table.
struct SettingsPlaceProbe {
  std::function<bool(const std::u16string& file)> fileExists;
  std::function<std::u16string(const std::u16string& name)> environment;  // empty when unset
};

// The executable's own settings file (SettingsPathFor) when that file is
// there: a portable copy carries its settings. Otherwise the per-user file,
// whether or not it exists yet. Empty when neither can be named (no
// executable path, or no per-user folder known): then there are no settings
// to read or write.
std::u16string ChooseSettingsPath(std::u16string_view exePath, PathStyle style, const SettingsPlaceProbe& probe);

// $XDG_CONFIG_HOME/quillglass/quillglass.ini (an unset or relative
// XDG_CONFIG_HOME means $HOME/.config), or %APPDATA%\Quillglass\quillglass.ini;
// empty when the environment names no such folder. A relative HOME names
// none: it would put the file wherever the program happens to be started.
std::u16string PerUserSettingsPath(PathStyle style, const std::function<std::u16string(const std::u16string&)>& environment);

// The executable's path with its extension replaced by ".ini" (or ".ini"
// appended). The extension starts at the last "." after the last of
// `separators`, the characters that end a folder or drive part of a path.
std::u16string SettingsPathFor(std::u16string_view exePath, std::u16string_view separators);

// The folder part of a path (without its last separator); empty when the
// path has none.
std::u16string FolderOf(std::u16string_view path, PathStyle style);

// The characters that end a folder or drive part of a path in this style.
std::u16string_view SeparatorsOf(PathStyle style);
