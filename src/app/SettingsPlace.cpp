/*
 * Works out the settings file's path from the executable's path and the environment by string work
 * alone. The file system and the environment are reached through functions the caller supplies. An
 * empty result means that no path can be named, and it passes unchanged from the per-user lookup
 * through the final choice.
 */
#include "SettingsPlace.h"

std::u16string_view SeparatorsOf(PathStyle style) { return style == PathStyle::Windows ? u"\\/:" : u"/"; }

std::u16string FolderOf(std::u16string_view path, PathStyle style) {
  // For "/usr/bin/app" the last separator is at 8 and the folder is "/usr/bin".
  const size_t last = path.find_last_of(SeparatorsOf(style));
  if (last == std::u16string_view::npos) return {};
  // "/app" lives in "/", "C:\\app.exe" in "C:\\", "C:app.exe" in "C:" (the
  // drive's current folder).
  const bool keep = last == 0 || path[last] == u':' || (style == PathStyle::Windows && path[last - 1] == u':');
  return std::u16string(path.substr(0, keep ? last + 1 : last));
}

std::u16string SettingsPathFor(std::u16string_view exePath, std::u16string_view separators) {
  const size_t lastSeparator = exePath.find_last_of(separators);
  const size_t nameStart = lastSeparator == std::u16string_view::npos ? 0 : lastSeparator + 1;
  const size_t dot = exePath.rfind(u'.');
  // A dot counts only inside the file name: "/opt/app.d/tool" has its dot before nameStart, so the
  // result is "/opt/app.d/tool.ini".
  const size_t stem = (dot != std::u16string_view::npos && dot >= nameStart) ? dot : exePath.size();
  return std::u16string(exePath.substr(0, stem)) + u".ini";
}

std::u16string PerUserSettingsPath(PathStyle style,
                                   const std::function<std::u16string(const std::u16string&)>& environment) {
  if (style == PathStyle::Windows) {
    const std::u16string appData = environment(u"APPDATA");
    return appData.empty() ? std::u16string() : appData + u"\\Quillglass\\quillglass.ini";
  }
  // A relative XDG_CONFIG_HOME is invalid and to be ignored.
  std::u16string base = environment(u"XDG_CONFIG_HOME");
  if (base.empty() || base.front() != u'/') {
    const std::u16string home = environment(u"HOME");
    if (home.empty() || home.front() != u'/') return {};
    base = home + u"/.config";
  }
  return base + u"/quillglass/quillglass.ini";
}

std::u16string ChooseSettingsPath(std::u16string_view exePath, PathStyle style, const SettingsPlaceProbe& probe) {
  // Without this check an empty path would yield ".ini", a name relative to the current folder.
  if (exePath.empty()) return {};
  const std::u16string beside = SettingsPathFor(exePath, SeparatorsOf(style));
  if (probe.fileExists(beside)) return beside;
  return PerUserSettingsPath(style, probe.environment);
}
