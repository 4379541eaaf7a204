// Where the settings file lives: beside the executable for a portable copy,
// in the user's own configuration folder once the program is installed.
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
  std::function<bool(const std::u16string& folder)> folderWritable;
  std::function<std::u16string(const std::u16string& name)> environment;  // empty when unset
};

// The executable's own settings file (SettingsPathFor) when that file is
// there or the executable's folder is the user's to write; otherwise the
// per-user file; beside the executable again when no per-user folder is
// known. Empty only for an empty `exePath`.
std::u16string ChooseSettingsPath(std::u16string_view exePath, PathStyle style, const SettingsPlaceProbe& probe);

// $XDG_CONFIG_HOME/quillglass/quillglass.ini (an unset or relative
// XDG_CONFIG_HOME means $HOME/.config), or %APPDATA%\Quillglass\quillglass.ini;
// empty when the environment names no such folder.
std::u16string PerUserSettingsPath(PathStyle style, const std::function<std::u16string(const std::u16string&)>& environment);

// The folder part of a path (without its last separator); empty when the
// path has none.
std::u16string FolderOf(std::u16string_view path, PathStyle style);

// The characters that end a folder or drive part of a path in this style.
std::u16string_view SeparatorsOf(PathStyle style);
