// Between the rewrite lock's shared part (rewrite_lock.cpp: the names beside the target, the
// wait for another rewrite, the order of Acquire's steps) and each system's file calls.
#pragma once

#include <cstddef>
#include <string>

#include "platform/rewrite_lock.h"

namespace kolvane::platform {

// ---- Shared (rewrite_lock.cpp) ----

// Tells the notice hook; false when the hook asks to stop waiting.
bool Notify(RewriteNotice notice, const std::string& path, long detail);

// Temporary names end in six random letters and digits (what mkstemp makes), so that each
// system recognises the files the other left.
constexpr size_t TempDigits = 6;

// The name prefixes of target's temporary files: those of its rewrites and the pending ones.
std::string TempPrefix(const std::string& target);
std::string PendingPrefix(const std::string& target);

// What a name in the target's folder is to the clean-up of its lock's holder.
enum class LeftName {
  Other,
  Temp,     // a temporary file of a rewrite of the target
  Pending,  // a pending temporary file, removed only when its maker is gone
  Nested,   // the lock or a temporary file of a rewrite of one of those temporary files
};
class LeftNames {
 public:
  explicit LeftNames(const std::string& target);
  LeftName Classify(const std::string& name) const;

 private:
  std::string temp_;
  std::string pending_;
  std::string nested_;
};

// ---- Each system's (posix/, windows/) ----

// The path of the file `name` in the folder that holds `target`.
std::string BesideTarget(const std::string& target, const std::string& name);
// The last component of `path`.
std::string NameOfPath(const std::string& path);

// One attempt at the lock file `lockPath` of `path`: the descriptor that holds it (fd >= 0),
// or busy (another rewrite holds it), or else the outcome to return (a refusal of access
// reported through the hook).
struct LockAttempt {
  int fd = -1;
  bool busy = false;
  LockOutcome refusal = LockOutcome::Failed;
};
LockAttempt TryLockFile(const std::string& lockPath, const std::string& path);

// The checks made once the lock is held: the file may be replaced by a rename (reported
// through the hook when it may not).
LockOutcome CheckReplaceable(const std::string& target, bool inPlace);

// Removes what killed rewrites of `target` left (see LeftNames): only the holder of its lock
// makes such files, except the pending ones, removed only when no one holds them.
void RemoveLeftTemps(const std::string& target);

}  // namespace kolvane::platform
