// The batches that are open now, and a write on its own as a batch of one;
// the same for every profile backend.
#include "ProfileBatches.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace platform {

namespace {

struct OpenBatch {
  std::u16string file;
  ProfileBatch::State* state;
};

// The program is single-threaded: one list for the process.
std::vector<OpenBatch>& OpenBatches() {
  static std::vector<OpenBatch> open;
  return open;
}

}  // namespace

namespace batches {

std::u16string UpToZero(const std::u16string& s) { return s.substr(0, s.find(u'\0')); }

ProfileBatch::State* Find(const std::u16string& file) {
  const std::u16string name = UpToZero(file);
  for (const OpenBatch& b : OpenBatches())
    if (b.file == name) return b.state;
  return nullptr;
}

bool Write(const std::u16string& file, const std::function<bool(ProfileBatch::State&)>& write) {
  std::optional<ProfileBatch> single;
  if (!Find(file)) single.emplace(file);
  ProfileBatch::State* state = Find(file);
  const bool written = state && write(*state);
  const bool committed = !single || single->Commit();
  return written && committed;
}

}  // namespace batches

ProfileBatch::ProfileBatch(const std::u16string& file) noexcept {
  try {
    if (batches::Find(file)) return;  // the open one takes these writes too
    const std::u16string name = batches::UpToZero(file);
    OpenBatches().reserve(OpenBatches().size() + 1);  // so that the push below cannot fail
    state_ = batches::Open(name);
    OpenBatches().push_back({name, state_.get()});
  } catch (...) {
    state_.reset();
  }
}

ProfileBatch::~ProfileBatch() { Commit(); }

bool ProfileBatch::Commit() noexcept {
  if (!state_) return true;
  std::vector<OpenBatch>& open = OpenBatches();
  open.erase(std::remove_if(open.begin(), open.end(), [&](const OpenBatch& b) { return b.state == state_.get(); }),
             open.end());
  const bool ok = batches::Finish(*state_);
  state_.reset();
  return ok;
}

}  // namespace platform
