// `create` over an existing archive: the new archive is written to a private temporary file
// beside it and takes its place in one rename when it is finished, so that a full disk,
// Ctrl-C or a kill leaves the old archive. The rewrite lock is held meanwhile.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/rewrite_lock.h"

namespace kolvane::cli {

class StagedArchive {
 public:
  explicit StagedArchive(const std::string& archive);
  // Removes the temporary file unless committed; lets go of the lock.
  ~StagedArchive();
  StagedArchive(const StagedArchive&) = delete;
  StagedArchive& operator=(const StagedArchive&) = delete;

  // false when the lock or the temporary file could not be had (the notice says why).
  bool Ready() const { return !temp_.path.empty(); }
  // Where the new archive is written.
  const std::string& Path() const { return temp_.path; }
  // Renames the finished file over the archive (see ReplaceWithTemp). false: nothing changed.
  bool Commit();

 private:
  std::string target_;
  platform::RewriteLock lock_;
  platform::TempFile temp_;
};

}  // namespace kolvane::cli
