// The rewrite lock on POSIX: an exclusive flock on the lock file, which its holder removes
// when it lets go; the pending temporary files are held by a record lock.
#include "platform/rewrite_lock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/posix/folder_of_posix.h"
#include "platform/rewrite_lock_os.h"

namespace kolvane::platform {

namespace {

// A record lock on the whole file through the open file description (not the process), so
// that it neither meets the flock locks of the sharing rule nor goes with another descriptor.
bool LockRecords(int fd, short type, bool wait) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0;
}

// Removes a pending temporary file whose maker is gone: no one holds it, and while the write
// lock taken here is held no maker can take it up (see PendingTemp::Create).
void RemoveIfAbandoned(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  if (LockRecords(fd, F_WRLCK, false)) unlink(path.c_str());
  close(fd);
}

bool IsAccessError(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// What a failed call with `error` gives: NoWriteAccess (told to the hook) for a refusal of
// access, otherwise Failed.
LockOutcome RefusalOf(const std::string& path, int error) {
  if (!IsAccessError(error)) return LockOutcome::Failed;
  Notify(RewriteNotice::NoWriteAccess, path, error);
  return LockOutcome::NoWriteAccess;
}

// A lock file that cannot be made or locked: a folder that cannot be written refuses the
// rewrite as RefusalOf does; anything else (a symbolic link planted at the lock's name,
// ELOOP, or another user's file there) is told with the lock file's name.
LockOutcome LockRefusal(const std::string& lockPath, const std::string& path, int error) {
  if (IsAccessError(error) && access(FolderOf(lockPath).c_str(), W_OK | X_OK) != 0)
    return RefusalOf(path, error);
  Notify(RewriteNotice::LockRefused, lockPath, error);
  return IsAccessError(error) ? LockOutcome::NoWriteAccess : LockOutcome::Failed;
}

// Whether the lock file that `fd` holds is still the one at `path` (the previous holder
// removes it when it lets go, after which the lock protects nothing).
bool StillInPlace(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A name for mkostemp: `prefix` and TempDigits Xs beside `target`.
std::string TempPattern(const std::string& target, const std::string& prefix) {
  return BesideTarget(target, prefix + std::string(TempDigits, 'X'));
}

}  // namespace

std::string BesideTarget(const std::string& target, const std::string& name) {
  return FolderOf(target) + "/" + name;
}

std::string NameOfPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

LockAttempt TryLockFile(const std::string& lockPath, const std::string& path) {
  LockAttempt attempt;
  for (;;) {
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      attempt.refusal = LockRefusal(lockPath, path, errno);
      return attempt;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (StillInPlace(fd, lockPath)) {
        attempt.fd = fd;
        return attempt;
      }
      close(fd);  // taken over from a holder that has just removed it: lock the new one
      continue;
    }
    const int error = errno;
    close(fd);
    attempt.busy = error == EWOULDBLOCK;
    if (!attempt.busy) attempt.refusal = LockRefusal(lockPath, path, error);
    return attempt;
  }
}

LockOutcome CheckReplaceable(const std::string& target, bool inPlace) {
  struct stat info;
  if (stat(target.c_str(), &info) != 0) return errno == ENOENT ? LockOutcome::Locked : LockOutcome::Failed;
  if (!inPlace && S_ISREG(info.st_mode) && info.st_nlink > 1) {
    Notify(RewriteNotice::HardLinked, target, static_cast<long>(info.st_nlink));
    return LockOutcome::HardLinked;
  }
  // A rename needs only the folder; the old file's own permission says whether it may change.
  int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return RefusalOf(target, errno);
  close(fd);
  return LockOutcome::Locked;
}

void RemoveLeftTemps(const std::string& target) {
  const std::string folder = FolderOf(target);
  const LeftNames left(target);
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    switch (left.Classify(name)) {
      case LeftName::Temp:
      case LeftName::Nested:
        unlink((folder + "/" + name).c_str());
        break;
      case LeftName::Pending:
        RemoveIfAbandoned(folder + "/" + name);
        break;
      case LeftName::Other:
        break;
    }
  }
  closedir(listing);
}

void RewriteLock::Release() {
  if (fd_ < 0) return;
  // Removed while still held: whoever waits on it then finds it gone and locks a new one.
  if (StillInPlace(fd_, lockPath_)) unlink(lockPath_.c_str());
  close(fd_);
  fd_ = -1;
  lockPath_.clear();
}

LockOutcome CheckRewritable(const std::string& path, bool inPlace) {
  const std::string target = RewriteTarget(path);
  if (access(FolderOf(target).c_str(), W_OK | X_OK) != 0) return RefusalOf(target, errno);
  return CheckReplaceable(target, inPlace);
}

std::string RewriteTarget(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target = resolved;
  free(resolved);
  return target;
}

bool PendingTemp::Create(const std::string& target) {
  Remove();
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string pattern = TempPattern(target, PendingPrefix(target));
    int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // A clean-up that found the new file before it was held has removed it: make another.
    struct stat info;
    if (LockRecords(fd, F_RDLCK, true) && fstat(fd, &info) == 0 && info.st_nlink > 0) {
      fd_ = fd;
      path_ = pattern;
      return true;
    }
    close(fd);
  }
  return false;
}

void PendingTemp::Remove() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  path_.clear();
}

TempFile CreateRewriteTemp(const std::string& target) {
  TempFile temp;
  if (FaultFires(FaultPoint::CreateTemp)) return temp;
  std::string pattern = TempPattern(target, TempPrefix(target));
  int fd = mkostemp(pattern.data(), O_CLOEXEC);  // an unpredictable name, O_EXCL, mode 0600
  if (fd < 0) return temp;
  temp.stream = fdopen(fd, "w+b");
  if (temp.stream == nullptr) {
    close(fd);
    unlink(pattern.c_str());
    return temp;
  }
  temp.path = pattern;
  return temp;
}

}  // namespace kolvane::platform
