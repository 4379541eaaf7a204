#include "SettingsPlace.h"

#include "uOptions.h"

std::u16string_view SeparatorsOf(PathStyle style) { return style == PathStyle::Windows ? u"\\/:" : u"/"; }

std::u16string FolderOf(std::u16string_view path, PathStyle style) {
  const size_t last = path.find_last_of(SeparatorsOf(style));
  if (last == std::u16string_view::npos) return {};
  // "/app" lives in "/", "C:\\app.exe" in "C:\\", "C:app.exe" in "C:" (the
  // drive's current folder).
  const bool keep = last == 0 || path[last] == u':' || (style == PathStyle::Windows && path[last - 1] == u':');
  return std::u16string(path.substr(0, keep ? last + 1 : last));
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
    if (home.empty()) return {};
    base = home + u"/.config";
  }
  return base + u"/quillglass/quillglass.ini";
}

std::u16string ChooseSettingsPath(std::u16string_view exePath, PathStyle style, const SettingsPlaceProbe& probe) {
  if (exePath.empty()) return {};
  const std::u16string beside = SettingsPathFor(exePath, SeparatorsOf(style));
  if (probe.fileExists(beside)) return beside;
  std::u16string folder = FolderOf(beside, style);
  if (folder.empty()) folder.assign(1, u'.');
  if (probe.folderWritable(folder)) return beside;
  const std::u16string perUser = PerUserSettingsPath(style, probe.environment);
  return perUser.empty() ? beside : perUser;
}
