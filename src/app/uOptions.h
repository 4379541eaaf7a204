// The program's four settings and their settings file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Zero until LoadOptions runs; kept exactly as read, with no range check.
extern bool AutoSave;          // rewrite the settings file when the main window closes
extern int32_t OpacityImage;   // opacity of the snapshot window
extern int32_t OpacityGrab;    // opacity of the selection overlay; its slider changes it
extern bool InvertColors;      // every grab colour-inverted

// Read all four from the settings file; a missing file, section or key gives
// false, 100, 100, false. What the file holds that is not understood is
// reported (SettingsProblems, platform::Warn); the values are read as ever.
void LoadOptions();
// Write all four to the settings file; failures are silent.
void SaveOptions();

// The same, on a settings file named by the caller.
void LoadOptions(const std::u16string& settingsPath);
void SaveOptions(const std::u16string& settingsPath);

// The settings file of the running executable (ChooseSettingsPath): beside
// it for a portable copy, else the user's own; empty when there is none.
std::u16string SettingsPath();

// One line for each thing in an existing settings file that the program does
// not understand: a value that is no number, a line that is neither a key
// nor a section, a key that is no setting, a file that cannot be read or is
// a folder. Each names the file, and the line and key where there is one.
// Nothing for a missing file.
std::vector<std::u16string> SettingsProblems(const std::u16string& settingsPath);
