// What a profile backend gives the batch bookkeeping that both share
// (ProfileBatch.cpp): how a batch of one file opens and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Profile.h"

namespace platform::batches {

// Opens a batch of `file` (a path already cut at its first zero): takes the
// file's lock and prepares the pending copy. Never null; a batch that may not
// write says so itself.
std::unique_ptr<ProfileBatch::State, ProfileBatch::Ender> Open(const std::u16string& file);

// Puts the pending writes in place and lets go of the lock; true when the
// file holds them (or nothing was written).
bool Finish(ProfileBatch::State& state) noexcept;

// The batch of `file` that is open now, or none.
ProfileBatch::State* Find(const std::u16string& file);

// Runs `write` on the open batch of `file`, or on a batch of its own that
// ends right after it: a write on its own is a batch of one.
bool Write(const std::u16string& file, const std::function<bool(ProfileBatch::State&)>& write);

// The Windows API takes zero-terminated strings: anything after a zero is not seen.
std::u16string UpToZero(const std::u16string& s);

}  // namespace platform::batches
