#include "cli/staged_archive.h"

namespace kolvane::cli {

StagedArchive::StagedArchive(const std::string& archive) : target_(platform::RewriteTarget(archive)) {
  if (lock_.Acquire(target_) != platform::LockOutcome::Locked) return;
  temp_ = platform::CreateRewriteTemp(target_);
  if (temp_.stream == nullptr) temp_.path.clear();
  temp_.asDocument = true;  // a new archive gets an ordinary file's mode
}

StagedArchive::~StagedArchive() { platform::DiscardTemp(temp_); }

bool StagedArchive::Commit() {
  if (!Ready()) return false;
  // The control wrote through its own stream, and an encrypting route may have replaced the
  // file at the path meanwhile: flush and rename the file that is there now.
  std::fclose(temp_.stream);
  temp_.stream = std::fopen(temp_.path.c_str(), "r+b");
  return platform::ReplaceWithTemp(temp_, target_);
}

}  // namespace kolvane::cli
