// Rewrites of one file exclude each other, between processes and between controls of one
// process: an exclusive flock on a hidden lock file beside the file, held from before its old
// content is read until the new content has been renamed over it. Readers take no part and
// are never blocked. Each rewrite's temporary file carries the file's name, so that the next
// holder of the lock recognises one that a killed rewrite left behind and removes it.
#pragma once

#include <string>

#include "platform/platform.h"

namespace kolvane::platform {

enum class LockOutcome {
  Locked,
  NoWriteAccess,  // the file or its folder cannot be written (permission, read-only mount)
  HardLinked,     // the file has other hard links, which replacing it would split off
  TimedOut,       // another rewrite kept the lock for longer than the time limit
  Failed,         // the lock file cannot be used for another reason
};

// What a rewrite that waits or is refused reports, for the command line to tell the user.
enum class RewriteNotice {
  Waiting,        // another rewrite holds the lock; `detail`: the time limit in seconds
  StillWaiting,   // asked again every few milliseconds while waiting
  GaveUp,         // the time limit passed; `detail`: the limit in seconds
  NoWriteAccess,  // `detail`: the OS error number
  HardLinked,     // `detail`: the number of links
  LockRefused,    // the lock file cannot be made or locked; `path`: the lock file, `detail`:
                  // the OS error number
  ForeignJournal, // a rollback journal that does not belong to the file, or that this process
                  // may not trust, was left alone; `path`: the journal
};
// Returns false to stop waiting (only asked for Waiting and StillWaiting).
using RewriteNoticeHook = bool (*)(RewriteNotice notice, const std::string& path, long detail);
void SetRewriteNoticeHook(RewriteNoticeHook hook);
// Tells the hook of a notice found outside the lock's own steps (a foreign journal).
void TellRewriteNotice(RewriteNotice notice, const std::string& path, long detail);
// How long a rewrite waits for another one to finish; 60 seconds unless set.
void SetRewriteLockTimeout(int seconds);

class RewriteLock {
 public:
  RewriteLock() = default;
  ~RewriteLock() { Release(); }
  RewriteLock(const RewriteLock&) = delete;
  RewriteLock& operator=(const RewriteLock&) = delete;

  // Takes the lock for the file at `path` (see RewriteTarget), waiting within the time
  // limit. Once it holds the lock it checks that the file may be replaced (writable, a single
  // link; a missing file may be created) and removes the temporary files that killed
  // rewrites of it left. Anything but Locked holds nothing. For a change in place
  // (`inPlace`), which keeps the file and so its hard links, other links are allowed.
  LockOutcome Acquire(const std::string& path, bool inPlace = false);
  // Removes the lock file and lets go; safe to call when nothing is held.
  void Release();
  bool Held() const { return fd_ >= 0; }
  // The lock file held (empty when none).
  const std::string& LockPath() const { return lockPath_; }

 private:
  int fd_ = -1;
  std::string lockPath_;
};

// The checks that Acquire makes once it holds the lock, made beforehand without it (for an
// operation that prepares a rewrite at length before it starts), and the folder's write
// access besides. Reports through the notice hook as Acquire does; Locked when they pass.
LockOutcome CheckRewritable(const std::string& path, bool inPlace = false);

// The rollback journal of a change in place of `target`: a hidden file beside it, named after
// it, which the lock's clean-up leaves alone (see archive/write/rollback_journal.h).
std::string JournalPathOf(const std::string& target);

// The file that a rewrite of `path` replaces: a symbolic link is resolved to the file it
// names, which is then rewritten in its own folder; any other path is itself.
std::string RewriteTarget(const std::string& path);

// A private temporary file that an operation prepares before it takes the lock (the one-entry
// archive of an entry being added), beside `target` and named after it. Its maker holds it
// (a shared record lock on a descriptor kept open) for as long as the object lives, so that
// the lock's clean-up removes it only once its maker is gone. Removed when the object goes.
class PendingTemp {
 public:
  PendingTemp() = default;
  ~PendingTemp() { Remove(); }
  PendingTemp(const PendingTemp&) = delete;
  PendingTemp& operator=(const PendingTemp&) = delete;
  // Creates an empty file (mode 0600). false when none can be made.
  bool Create(const std::string& target);
  // Removes the file and lets go of it; safe to call twice.
  void Remove();
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

// Whether the file at `path` is the archive at `archivePath` itself (the same file, by
// device and inode, whatever the spelling of either path) or the lock, journal or a
// temporary file of a rewrite of it in its folder: what must never be added to it.
bool IsArchiveOrItsRewriteFile(const std::string& path, const std::string& archivePath);

// A private temporary file beside `target` for its new content (see CreateTempSibling),
// named after it for the lock's clean-up. Made only while holding target's lock.
TempFile CreateRewriteTemp(const std::string& target);

}  // namespace kolvane::platform
