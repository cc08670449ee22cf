// Replacing an archive file as a whole, the one way every rewrite by copy and every new
// archive over a file takes: the file's rewrite lock, then, under it, the rollback journal of
// an append that was cut short (applied when it belongs to the file, else left alone and
// reported), then a private temporary file beside the file for the new content, which is
// flushed and renamed over the file in one step. Until that rename the file is untouched; a
// replacement that is not committed removes its temporary file when it goes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/rewrite_lock.h"

namespace kolvane {

class ArchiveReplacement {
 public:
  // Takes the lock of the file at `path` (a symbolic link: of the file it names), so it must
  // be made before the old content is read, and holds it until it goes.
  explicit ArchiveReplacement(const std::string& path);
  ~ArchiveReplacement();
  ArchiveReplacement(const ArchiveReplacement&) = delete;
  ArchiveReplacement& operator=(const ArchiveReplacement&) = delete;

  // false when the lock, the journal or the temporary file stood in the way (see LockOutcome()).
  bool IsOpen() const { return open_; }
  platform::LockOutcome LockOutcome() const { return lockOutcome_; }
  // The file that is replaced (links resolved), and the temporary file for its new content.
  const std::string& Target() const { return target_; }
  const std::string& TempPath() const { return temp_.path; }

  // The temporary file's stream, for a writer that writes through it itself.
  FILE* Stream() const { return temp_.stream; }
  // Closes that stream, so that the new content may be written to the temporary file by its
  // name (and even replaced there by a rewrite of its own); Commit then takes the file found
  // at that name.
  void ReleaseStream();

  // Through Write and Copy, Position counts the bytes written; each returns false once any
  // write has failed.
  uint64_t Position() const { return position_; }
  bool Write(const void* bytes, size_t length);
  bool Copy(FILE* source, uint64_t offset, uint64_t length);

  // Flushes the new content to disk, gives it the file's owner and permissions and renames it
  // over the file. false (temporary file removed, file untouched) after a failed write or step.
  bool Commit();
  // The cause beside a failure: the system's error number of the first step that failed
  // (taking the lock or the temporary file, a write, a copy, the flush or the rename); 0
  // while none has.
  int SystemError() const { return systemError_; }

  // Removes the temporary file and leaves the file as it is.
  void Discard();

  // Whether the file of `identity` is one this replacement works with beside the file: its
  // temporary file, its lock file or the file's journal (none of which belongs in an archive).
  bool IsOwnFile(const platform::FolderIdentity& identity) const;

 private:
  std::string target_;
  platform::RewriteLock lock_;
  platform::LockOutcome lockOutcome_;
  platform::TempFile temp_;
  uint64_t position_ = 0;
  bool open_ = false;
  bool failed_ = false;
  int systemError_ = 0;
  void NoteFailure();  // keeps the system's error number of the step that just failed
};

}  // namespace kolvane
