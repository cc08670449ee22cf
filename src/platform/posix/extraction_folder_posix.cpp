// Extraction below a destination with openat: each component is opened O_NOFOLLOW |
// O_DIRECTORY relative to its parent, so no symbolic link, whoever planted it and whenever,
// is ever followed below the destination, and nothing is checked first and opened later by
// its full path.
#include "platform/extraction_folder.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/extraction_folder_os.h"
#include "platform/extraction_paths.h"
#include "platform/fault_injection.h"

namespace kolvane::platform {

namespace {

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The outermost folders of the last path kept open. Deeper than this only the innermost
// stays open, and a later path that shares more is walked again from here: a path thousands
// of folders deep must not take the descriptors that every other entry needs.
constexpr size_t FoldersKeptOpen = 64;

bool IsLinkAt(int folderFd, const char* name) {
  struct stat info;
  return fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// The mode that the Windows attribute word gives (SetAttributes's rule).
mode_t ModeForAttributes(mode_t current, bool isFolder, uint32_t attributes) {
  // Only write bits change and the special bits are kept: 0644 with the read-only attribute gives
  // 0444, and 0444 without it gives 0644, since only the owner's write bit comes back. A folder
  // ends up writable by its owner either way.
  mode_t mode = current & 07777;
  if ((attributes & AttributeReadOnly) != 0 && !isFolder)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  return mode;
}

// Permissions win over the attribute word when both are given. A failed mode change does not stop
// the time from being set, but the result is then false.
bool ApplySettings(int fd, const PlacedSettings& settings) {
  bool ok = true;
  if (settings.hasPermissions || settings.hasAttributes) {
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    mode_t mode = settings.hasPermissions
                      ? static_cast<mode_t>(settings.permissions & 0777)
                      : ModeForAttributes(info.st_mode, S_ISDIR(info.st_mode),
                                          settings.attributes);
    // The comparison takes in the special bits that the 0777 mask drops, so a file at 04755 given
    // permissions 0755 is changed and loses its set-user-ID bit.
    if (mode != (info.st_mode & 07777) && fchmod(fd, mode) != 0) ok = false;
  }
  if (settings.hasTime) {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    if (!UtcOf(settings.time, &seconds, &nanoseconds)) return false;
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = static_cast<long>(nanoseconds);
    // futimens takes the access time first and the last-write time second; both get the same
    // value.
    times[1] = times[0];
    if (futimens(fd, times) != 0) ok = false;
  }
  return ok;
}

}  // namespace

long WriteSome(int fd, const char* data, size_t size, int* error) {
  for (;;) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) *error = errno;
    return static_cast<long>(put);
  }
}

int InvalidNameError() { return EINVAL; }
int DiskFullError() { return ENOSPC; }
int FolderInTheWayError() { return EISDIR; }
bool IsFileInTheWayError(int error) { return error == ENOTDIR || error == EEXIST; }

// Asked for once.
unsigned long CurrentProcessId() {
  static const unsigned long id = static_cast<unsigned long>(getpid());
  return id;
}

// Gives an errno value, or 0 for a usable name. The limit of 255 bytes is the one StepInto sets
// for folder names.
int LeafNameError(std::string_view leaf) {
  if (leaf.size() > 255) return ENAMETOOLONG;
  return IsDotName(leaf) ? EINVAL : 0;
}

// ---- PlacedFile -----------------------------------------------------------------------------

bool PlacedFile::Finish(const PlacedSettings& settings) {
  if (fd_ < 0) return false;
  // An error kept from an earlier write skips the flush and the settings, so the file goes to the
  // clean-up below and not to its final name.
  bool ok = error_ == 0 && Flush();
  // The settings go on the open file after its last write, which would change its time.
  if (ok && !ApplySettings(fd_, settings)) error_ = errno;
  // close can report a write error that the kernel had held back, so its failure counts as well;
  // an error found earlier is not overwritten by it.
  if (close(fd_) != 0 && ok) {
    ok = false;
    error_ = errno;
  }
  fd_ = -1;
  if (inPlace_) {
    // A file opened in place was truncated at the start, so after a failure there is nothing to go
    // back to and it is removed. A device or a pipe is not regular and stays.
    if (!ok && regular_) unlink(finalName_.c_str());
    return ok;
  }
  // The final name is first changed here: until this rename an older file under it stays whole,
  // and a failure removes just the temporary file. Both calls work relative to folderFd_, which
  // must still be open.
  if (ok && renameat(folderFd_, tempName_, folderFd_, finalName_.c_str()) != 0) {
    ok = false;
    error_ = errno;
  }
  if (!ok) unlinkat(folderFd_, tempName_, 0);
  return ok;
}

void PlacedFile::Discard() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  if (inPlace_) {
    if (regular_) unlink(finalName_.c_str());
  } else {
    unlinkat(folderFd_, tempName_, 0);
  }
  // The count of buffered bytes lives in the owner, not in the file, so bytes of the dropped file
  // must be forgotten before the next one uses the buffer.
  if (owner_ != nullptr) owner_->buffered_ = 0;
}

// ---- ExtractionFolder -----------------------------------------------------------------------

bool ExtractionFolder::Open(const std::string& folder) {
  const std::string root = folder.empty() ? std::string(".") : folder;
  // Opening the same root again keeps the open folder chain and the pending settings. Another root
  // goes through Close first, which applies those settings while the old root is still open.
  if (rootFd_ >= 0 && root == root_) return true;
  Close();
  // There is no O_NOFOLLOW here: the destination itself may be a symbolic link, and only the
  // components below it may not.
  rootFd_ = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) {
    error_ = errno;
    return false;
  }
  root_ = root;
  return true;
}

void ExtractionFolder::CloseFoldersFrom(size_t depth) {
  for (size_t i = depth; i < depth_; ++i) {
    if (chain_[i].fd >= 0) close(chain_[i].fd);
    chain_[i].fd = -1;
  }
  if (depth < depth_) depth_ = depth;
}

void ExtractionFolder::Close() {
  for (auto item = pending_.rbegin(); item != pending_.rend(); ++item) {
    int fd = -1;
    if (OpenFolders(item->relative, false, &fd) == PlaceResult::Ok)
      ApplySettings(fd, item->settings);
  }
  pending_.clear();
  madeFolders_.clear();
  CloseFoldersFrom(0);
  detachedFolder_.reset();
  detachedPath_.clear();
  if (rootFd_ >= 0) close(rootFd_);
  rootFd_ = -1;
  root_.clear();
}

int ExtractionFolder::StepInto(int parent, std::string_view name, bool make,
                               PlaceResult* result) {
  char component[256];
  if (name.size() >= sizeof component || IsDotName(name)) {
    error_ = name.size() >= sizeof component ? ENAMETOOLONG : EINVAL;
    *result = PlaceResult::Failed;
    return -1;
  }
  std::memcpy(component, name.data(), name.size());
  component[name.size()] = '\0';
  stepMade_ = false;
  int fd = openat(parent, component, FolderFlags);
  if (fd < 0 && errno == ENOENT && make) {
    if (mkdirat(parent, component, 0777) == 0) {
      stepMade_ = true;
    } else if (errno != EEXIST) {
      error_ = errno;
      *result = PlaceResult::Failed;
      return -1;
    }
    fd = openat(parent, component, FolderFlags);
  }
  if (fd >= 0) return fd;
  error_ = errno;
  // O_NOFOLLOW refuses a link with ELOOP, O_DIRECTORY with ENOTDIR: which one it was is only
  // asked for the message, nothing is opened by it.
  *result = (errno == ELOOP || errno == ENOTDIR) && IsLinkAt(parent, component)
                ? PlaceResult::ThroughLink
                : PlaceResult::Failed;
  if (*result == PlaceResult::ThroughLink) error_ = ELOOP;
  return -1;
}

PlaceResult ExtractionFolder::OpenFolders(std::string_view folders, bool make, int* fd) {
  if (rootFd_ < 0) {
    error_ = EBADF;
    return PlaceResult::Failed;
  }
  size_t position = 0;
  size_t depth = 0;
  int parent = rootFd_;
  // A folder below FoldersKeptOpen opened on the way (not kept): closed once left.
  auto leave = [this](size_t level) {
    if (level >= FoldersKeptOpen && level + 1 < depth_ && chain_[level].fd >= 0) {
      close(chain_[level].fd);
      chain_[level].fd = -1;
    }
  };
  for (std::string_view name = NextComponent(folders, &position); !name.empty();
       name = NextComponent(folders, &position), ++depth) {
    if (depth < depth_ && chain_[depth].name == name) {
      if (chain_[depth].fd < 0) {
        // Closed to save descriptors: opened again the same way, without following links.
        PlaceResult result = PlaceResult::Ok;
        const int again = StepInto(parent, name, false, &result);
        if (again < 0) {
          if (depth > 0) leave(depth - 1);
          CloseFoldersFrom(depth);
          return result;
        }
        chain_[depth].fd = again;
      }
      if (depth > 0) leave(depth - 1);
      parent = chain_[depth].fd;
      continue;
    }
    CloseFoldersFrom(depth);
    PlaceResult result = PlaceResult::Ok;
    int next = StepInto(parent, name, make, &result);
    if (next < 0) {
      if (depth > 0) leave(depth - 1);
      return result;
    }
    if (stepMade_) madeFolders_.emplace(folders.substr(0, position));
    if (chain_.size() <= depth) chain_.resize(depth + 1);
    chain_[depth].name.assign(name.data(), name.size());  // keeps its capacity
    chain_[depth].fd = next;
    depth_ = depth + 1;
    if (depth > 0) leave(depth - 1);
    parent = next;
  }
  *fd = parent;
  return PlaceResult::Ok;
}

// A successful OpenFolders does not reset error_, so the answer means something only directly
// after a failed call.
bool ExtractionFolder::LastStepWasMissing() const { return error_ == ENOENT; }

PlaceResult ExtractionFolder::NewFile(std::string_view relative, PlacedFile* file) {
  file->Discard();
  std::string_view folders, leaf;
  int folderFd = -1;
  const PlaceResult opened = OpenLeafFolder(relative, &folders, &leaf, &folderFd);
  if (opened != PlaceResult::Ok) return opened;
  ForgetQueuedLink(relative);
  file->finalName_.assign(leaf.data(), leaf.size());
  struct stat existing;
  if (fstatat(folderFd, file->finalName_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(existing.st_mode)) {
    error_ = EISDIR;  // only a hint: the rename at the end refuses a folder in any case
    return PlaceResult::Failed;
  }
  for (int attempt = 0; attempt < TempAttempts; ++attempt) {
    NextTempName(file->tempName_, sizeof file->tempName_);
    int fd = openat(folderFd, file->tempName_,
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      Attach(file, fd, folderFd, false);
      return PlaceResult::Ok;
    }
    if (errno != EEXIST) break;
  }
  error_ = errno;
  return PlaceResult::Failed;
}

PlaceResult ExtractionFolder::PrepareDetached(std::string_view relative,
                                              const PlacedSettings& settings, DetachedFile* file) {
  file->settings_ = settings;
  if (settings.hasTime && !settings.time.exact) {
    PlacedTime& time = file->settings_.time;
    if (!UtcOf(settings.time, &time.utcSeconds, &time.nanoseconds)) {
      error_ = EINVAL;
      return PlaceResult::Failed;
    }
    time.exact = true;
  }
  std::string_view folders, leaf;
  int folderFd = -1;
  const PlaceResult opened = OpenLeafFolder(relative, &folders, &leaf, &folderFd);
  if (opened != PlaceResult::Ok) return opened;
  ForgetQueuedLink(relative);
  file->finalName_.assign(leaf.data(), leaf.size());
  // One descriptor for the files of one folder, however many are queued: the open folders
  // of the walk are closed as it moves on, this one lives as long as a file needs it.
  if (!detachedFolder_ || detachedPath_ != folders) {
    auto shared = std::make_shared<DetachedFile::Folder>();
    shared->fd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (shared->fd < 0) {
      error_ = errno;
      return PlaceResult::Failed;
    }
    detachedFolder_ = std::move(shared);
    detachedPath_.assign(folders.data(), folders.size());
  }
  file->folder_ = detachedFolder_;
  NextTempName(file->tempName_, sizeof file->tempName_);
  return PlaceResult::Ok;
}

DetachedFile::Folder::~Folder() {
  if (fd >= 0) close(fd);
}

int WriteDetached(const DetachedFile& file, const char* bytes, size_t length, bool* created) {
  *created = false;
  if (!file.folder_ || file.folder_->fd < 0) return EBADF;
  const int folderFd = file.folder_->fd;
  const char* finalName = file.finalName_.c_str();
  struct stat existing;
  if (fstatat(folderFd, finalName, &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(existing.st_mode))
    return EISDIR;  // as NewFile refuses it; the rename would refuse it in any case
  // The name was this process's next one; another process may have taken it meanwhile.
  std::string tempName = file.tempName_;
  int fd = -1;
  for (int attempt = 0; attempt < TempAttempts && fd < 0; ++attempt) {
    if (attempt > 0) tempName = std::string(file.tempName_) + "-" + std::to_string(attempt);
    fd = openat(folderFd, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0666);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  *created = true;
  int error = 0;
  for (size_t done = 0; done < length && error == 0;) {
    if (FaultFires(FaultPoint::Write)) {
      error = EIO;
      break;
    }
    const long put = WriteSome(fd, bytes + done, length - done, &error);
    if (put <= 0 && error == 0) error = DiskFullError();
    if (put > 0) done += static_cast<size_t>(put);
  }
  // The settings go on the open file after its last write, which would change its time.
  if (error == 0 && !ApplySettings(fd, file.settings_)) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && renameat(folderFd, tempName.c_str(), folderFd, finalName) != 0)
    error = errno;
  if (error != 0) unlinkat(folderFd, tempName.c_str(), 0);
  return error;
}

PlaceResult ExtractionFolder::OpenHostFile(const std::string& path, PlacedFile* file) {
  file->Discard();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = errno;
    return PlaceResult::Failed;
  }
  struct stat info;
  // Remembered for the failure path: Finish and Discard unlink the path only when it is a regular
  // file, so output to /dev/null does not remove the device.
  file->regular_ = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  file->finalName_ = path;
  Attach(file, fd, -1, true);
  return PlaceResult::Ok;
}

PlaceResult ExtractionFolder::CreateLink(std::string_view relative, const std::string& target) {
  std::string_view folders, leaf;
  int folderFd = -1;
  const PlaceResult opened = OpenLeafFolder(relative, &folders, &leaf, &folderFd);
  if (opened != PlaceResult::Ok) return opened;
  const std::string finalName(leaf);
  char tempName[32];
  // symlinkat cannot replace an existing name, so the link is made under a temporary name and
  // renamed over the final one.
  for (int attempt = 0; attempt < TempAttempts; ++attempt) {
    NextTempName(tempName, sizeof tempName);
    if (symlinkat(target.c_str(), folderFd, tempName) == 0) {
      // rename replaces a file or a link at the final name; it refuses a folder.
      if (renameat(folderFd, tempName, folderFd, finalName.c_str()) == 0)
        return PlaceResult::Ok;
      error_ = errno;
      unlinkat(folderFd, tempName, 0);
      return PlaceResult::Failed;
    }
    if (errno != EEXIST) break;
  }
  error_ = errno;
  return PlaceResult::Failed;
}

void ExtractionFolder::RemoveLink(std::string_view relative) {
  std::string_view folders, leaf;
  SplitLast(relative, &folders, &leaf);
  int folderFd = -1;
  if (OpenFolders(folders, false, &folderFd) != PlaceResult::Ok) return;
  const std::string name(leaf);
  if (IsLinkAt(folderFd, name.c_str())) unlinkat(folderFd, name.c_str(), 0);
}

Standing ExtractionFolder::WhatStandsAt(std::string_view relative) {
  Standing standing;
  std::string_view folders, leaf;
  SplitLast(relative, &folders, &leaf);
  int folderFd = -1;
  if (leaf.empty() || OpenFolders(folders, false, &folderFd) != PlaceResult::Ok) return standing;
  const std::string name(leaf);
  struct stat info;
  if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return standing;
  if (S_ISDIR(info.st_mode)) {
    standing.kind = Standing::Folder;
  } else if (S_ISLNK(info.st_mode)) {
    standing.kind = Standing::Link;
    char target[4096];
    const ssize_t length = readlinkat(folderFd, name.c_str(), target, sizeof target);
    if (length > 0) standing.linkTarget.assign(target, static_cast<size_t>(length));
  } else {
    standing.kind = Standing::File;
    standing.size = static_cast<uint64_t>(info.st_size);
  }
  return standing;
}

bool ExtractionFolder::ReadFileAt(std::string_view relative,
                                  const std::function<bool(const char*, size_t)>& sink) {
  std::string_view folders, leaf;
  SplitLast(relative, &folders, &leaf);
  int folderFd = -1;
  if (leaf.empty() || OpenFolders(folders, false, &folderFd) != PlaceResult::Ok) return false;
  const std::string name(leaf);
  // Non-blocking, so that a pipe at the name cannot hold the open; only a regular file is read.
  const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  char block[65536];
  while (ok) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = sink(block, static_cast<size_t>(got));
  }
  close(fd);
  return ok;
}

}  // namespace kolvane::platform
