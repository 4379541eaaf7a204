#include "uOptions.h"

#include "Files.h"
#include "Profile.h"
#include "SettingsPlace.h"
#include "qvIniFiles.h"

bool AutoSave = false;
int32_t OpacityImage = 0;
int32_t OpacityGrab = 0;
bool InvertColors = false;

namespace {
const std::u16string kSection = u"Options";
}  // namespace

std::u16string SettingsPathFor(std::u16string_view exePath, std::u16string_view separators) {
  const size_t lastSeparator = exePath.find_last_of(separators);
  const size_t nameStart = lastSeparator == std::u16string_view::npos ? 0 : lastSeparator + 1;
  const size_t dot = exePath.rfind(u'.');
  const size_t stem = (dot != std::u16string_view::npos && dot >= nameStart) ? dot : exePath.size();
  return std::u16string(exePath.substr(0, stem)) + u".ini";
}

std::u16string SettingsPath() {
  const SettingsPlaceProbe machine{platform::FileExists, platform::FolderWritable, platform::EnvironmentVariable};
  return ChooseSettingsPath(platform::ExecutablePath(), platform::NativePathStyle(), machine);
}

void LoadOptions(const std::u16string& settingsPath) {
  TqvIni ini;
  ini.SetFileName(settingsPath);
  AutoSave = ini.ReadBoolean(kSection, u"AutoSave", false);
  OpacityImage = ini.ReadInteger(kSection, u"OpacityImage", 100);
  OpacityGrab = ini.ReadInteger(kSection, u"OpacityGrab", 100);
  InvertColors = ini.ReadBoolean(kSection, u"InvertColors", false);
}

void SaveOptions(const std::u16string& settingsPath) {
  TqvIni ini;
  ini.SetFileName(settingsPath);
  // The four values reach the file together or not at all, whenever the
  // program dies; within the batch a write that fails does not stop the others.
  platform::ProfileBatch batch(settingsPath);
  ini.WriteBoolean(kSection, u"AutoSave", AutoSave);
  ini.WriteInteger(kSection, u"OpacityImage", OpacityImage);
  ini.WriteInteger(kSection, u"OpacityGrab", OpacityGrab);
  ini.WriteBoolean(kSection, u"InvertColors", InvertColors);
}

// Like the reads and writes beneath them, these never throw.
void LoadOptions() {
  std::u16string path;
  try {
    path = SettingsPath();
  } catch (...) {
  }
  LoadOptions(path);  // no path reads as a missing file: the defaults
}

void SaveOptions() {
  try {
    const std::u16string path = SettingsPath();
    if (path.empty()) return;
    // The per-user folder may not be there yet (or no longer).
    const std::u16string folder = FolderOf(path, platform::NativePathStyle());
    if (!folder.empty()) platform::CreateFolders(folder);
    SaveOptions(path);
  } catch (...) {
  }
}
