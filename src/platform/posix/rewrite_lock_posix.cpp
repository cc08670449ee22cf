#include "platform/rewrite_lock.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/fault_injection.h"

namespace kolvane::platform {

namespace {

std::atomic<RewriteNoticeHook> g_noticeHook{nullptr};
std::atomic<int> g_timeoutSeconds{60};
constexpr auto PollInterval = std::chrono::milliseconds(20);

bool Notify(RewriteNotice notice, const std::string& path, long detail) {
  RewriteNoticeHook hook = g_noticeHook.load();
  return hook == nullptr || hook(notice, path, detail);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's name as it appears inside the names of its lock and temporary files; a long
// name is cut and completed by a hash of the whole, so that those names stay within limits.
std::string NameStem(const std::string& target) {
  std::string name = NameOf(target);
  constexpr size_t MaxStem = 200;
  if (name.size() <= MaxStem) return name;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  char suffix[20];
  std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
  return name.substr(0, MaxStem) + suffix;
}

std::string TempPrefix(const std::string& target) { return "." + NameStem(target) + ".kolvane-tmp-"; }
std::string PendingPrefix(const std::string& target) {
  return "." + NameStem(target) + ".kolvane-new-";
}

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

std::string LockPathOf(const std::string& target) {
  return FolderOf(target) + "/." + NameStem(target) + ".kolvane-lock";
}

bool IsAccessError(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Removes what killed rewrites of `target` left: only the holder of its lock makes such files
// (pending ones excepted, which are removed only when no one holds them).
void RemoveLeftTemps(const std::string& target) {
  std::string folder = FolderOf(target);
  std::string prefix = TempPrefix(target);
  std::string pending = PendingPrefix(target);
  // The lock and temporary files of rewrites of one of those temporary files (a new archive
  // being made in one, then encrypted entries added to it).
  std::string nested = "." + prefix;
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
      unlink((folder + "/" + name).c_str());
    else if (name.size() == pending.size() + 6 && name.compare(0, pending.size(), pending) == 0)
      RemoveIfAbandoned(folder + "/" + name);
    else if (name.compare(0, nested.size(), nested) == 0)
      unlink((folder + "/" + name).c_str());
  }
  closedir(listing);
}

// Whether the lock file that `fd` holds is still the one at `path` (the previous holder
// removes it when it lets go, after which the lock protects nothing).
bool StillInPlace(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The checks made once the lock is held: the file may be replaced by a rename.
LockOutcome CheckReplaceable(const std::string& target, bool inPlace) {
  struct stat info;
  if (stat(target.c_str(), &info) != 0) return errno == ENOENT ? LockOutcome::Locked : LockOutcome::Failed;
  if (!inPlace && S_ISREG(info.st_mode) && info.st_nlink > 1) {
    Notify(RewriteNotice::HardLinked, target, static_cast<long>(info.st_nlink));
    return LockOutcome::HardLinked;
  }
  // A rename needs only the folder; the old file's own permission says whether it may change.
  int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (!IsAccessError(error)) return LockOutcome::Failed;
    Notify(RewriteNotice::NoWriteAccess, target, error);
    return LockOutcome::NoWriteAccess;
  }
  close(fd);
  return LockOutcome::Locked;
}

}  // namespace

void SetRewriteNoticeHook(RewriteNoticeHook hook) { g_noticeHook = hook; }
void SetRewriteLockTimeout(int seconds) { g_timeoutSeconds = seconds < 0 ? 0 : seconds; }

LockOutcome RewriteLock::Acquire(const std::string& path, bool inPlace) {
  Release();
  const std::string lockPath = LockPathOf(path);
  const int timeout = g_timeoutSeconds.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  bool waited = false;
  for (;;) {
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      int error = errno;
      if (!IsAccessError(error)) return LockOutcome::Failed;
      Notify(RewriteNotice::NoWriteAccess, path, error);
      return LockOutcome::NoWriteAccess;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (StillInPlace(fd, lockPath)) {
        fd_ = fd;
        lockPath_ = lockPath;
        break;
      }
      close(fd);  // taken over from a holder that has just removed it: lock the new one
      continue;
    }
    close(fd);
    if (errno != EWOULDBLOCK) return LockOutcome::Failed;
    bool goOn = Notify(waited ? RewriteNotice::StillWaiting : RewriteNotice::Waiting, path, timeout);
    waited = true;
    if (!goOn) return LockOutcome::TimedOut;
    if (std::chrono::steady_clock::now() >= deadline) {
      Notify(RewriteNotice::GaveUp, path, timeout);
      return LockOutcome::TimedOut;
    }
    std::this_thread::sleep_for(PollInterval);
  }
  LockOutcome outcome = CheckReplaceable(path, inPlace);
  if (outcome != LockOutcome::Locked) {
    Release();
    return outcome;
  }
  RemoveLeftTemps(path);
  return LockOutcome::Locked;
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
  if (access(FolderOf(target).c_str(), W_OK | X_OK) != 0) {
    int error = errno;
    if (!IsAccessError(error)) return LockOutcome::Failed;
    Notify(RewriteNotice::NoWriteAccess, target, error);
    return LockOutcome::NoWriteAccess;
  }
  return CheckReplaceable(target, inPlace);
}

std::string JournalPathOf(const std::string& target) {
  return FolderOf(target) + "/." + NameStem(target) + ".kolvane-journal";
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
    std::string pattern = FolderOf(target) + "/" + PendingPrefix(target) + "XXXXXX";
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
  std::string pattern = FolderOf(target) + "/" + TempPrefix(target) + "XXXXXX";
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
