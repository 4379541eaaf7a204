// The program's four settings and their settings file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Zero until LoadOptions runs; kept exactly as read, with no range check.
extern bool AutoSave;          // rewrite the settings file when the main window closes
extern int32_t OpacityImage;   // opacity of the snapshot window
extern int32_t OpacityGrab;    // opacity of the selection overlay; its slider changes it
extern bool InvertColors;      // every grab colour-inverted

// Read all four from the settings file; a missing file, section or key gives
// false, 100, 100, false.
void LoadOptions();
// Write all four to the settings file; failures are silent.
void SaveOptions();

// The same, on a settings file named by the caller.
void LoadOptions(const std::u16string& settingsPath);
void SaveOptions(const std::u16string& settingsPath);

// The executable's path with its extension replaced by ".ini" (or ".ini"
// appended). The extension starts at the last "." after the last of
// `separators`, the characters that end a folder or drive part of a path.
std::u16string SettingsPathFor(std::u16string_view exePath, std::u16string_view separators);

// The settings file of the running executable (ChooseSettingsPath): beside
// it for a portable copy, else the user's own; empty when the executable's
// own path cannot be found.
std::u16string SettingsPath();
