// The profile-file (INI) service and the executable's own path.
//
// On Windows these are the system's GetPrivateProfileStringW and
// WritePrivateProfileStringW; elsewhere our own reader and writer of INI
// files, which behaves like the Windows one in everything the program relies
// on. Names and values are UTF-16 text.
//
// A write never rewrites a file in place where it can help it: the new content
// goes to a temporary copy beside the file (named from ProfileTempPath) that
// then replaces the file in one step, so a crash leaves the old file or the
// new one. Only where that copy cannot be made (a folder
// the user may not write) is the file written in place, as Windows does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Copies the value of `key` in `section` of `file` into `buffer`, or `def`
// when the file, the section or the key is missing. The text is cut to
// `capacity` - 1 characters and always zero-terminated (for a capacity above
// zero). Returns the number of characters delivered, the zero not counted.
uint32_t ProfileReadString(const std::u16string& section, const std::u16string& key,
                           const std::u16string& def, char16_t* buffer, uint32_t capacity,
                           const std::u16string& file);

// Sets `key` in `section` of `file` to `value`, creating the file, the
// section and the key as needed. False when the write did not happen. A
// read-only file is never written.
bool ProfileWriteString(const std::u16string& section, const std::u16string& key,
                        const std::u16string& value, const std::u16string& file);

// Makes the writes to one file that happen while it is open into one
// replacement of that file, made when the batch ends: either all of them
// reach the file or none does, whenever the process dies. Reads of the file
// meanwhile see the pending writes. It also keeps other programs (another
// instance saving the same file) from interleaving with it. Nothing throws.
class ProfileBatch {
 public:
  explicit ProfileBatch(const std::u16string& file) noexcept;
  ~ProfileBatch();
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;

  // Puts the pending writes in place and ends the batch; later writes stand
  // alone again. True when the file holds them (or there was nothing to
  // write), false when the file could not be replaced or was not writable.
  bool Commit() noexcept;

  struct State;  // the backend's
  struct Ender {
    void operator()(State* state) const noexcept;  // the backend's
  };

 private:
  std::unique_ptr<State, Ender> state_;
};

// The temporary copy a save of `file` makes: on Windows this one name; on
// other systems the start of the name, which a few random characters
// complete, fresh for each save. A save that was killed may leave its copy
// behind; the next save of the file removes it.
std::u16string ProfileTempPath(const std::u16string& file);

// Whether `file` is a symbolic link that another user made (neither the
// running user nor root). The service does not follow such a link: reads
// give their defaults, writes are refused. Never so on Windows, whose
// service follows a link as any other program does.
bool ProfileForeignLink(const std::u16string& file);

// Full path of the running executable.
std::u16string ExecutablePath();

}  // namespace platform
