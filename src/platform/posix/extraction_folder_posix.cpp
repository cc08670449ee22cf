// Extraction below a destination with openat: each component is opened O_NOFOLLOW |
// O_DIRECTORY relative to its parent, so no symbolic link, whoever planted it and whenever,
// is ever followed below the destination, and nothing is checked first and opened later by
// its full path.
#include "platform/extraction_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/extraction_paths.h"
#include "platform/fault_injection.h"

namespace kolvane::platform {

namespace {

constexpr size_t OutputBufferSize = 65536;
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr int TempAttempts = 100;

// Part of every temporary name, asked for once.
long ProcessId() {
  static const long id = static_cast<long>(getpid());
  return id;
}

bool IsLinkAt(int folderFd, const char* name) {
  struct stat info;
  return fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// The mode that the Windows attribute word gives (SetAttributes's rule).
mode_t ModeForAttributes(mode_t current, bool isFolder, uint32_t attributes) {
  mode_t mode = current & 07777;
  if ((attributes & AttributeReadOnly) != 0 && !isFolder)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  return mode;
}

bool ApplySettings(int fd, const PlacedSettings& settings) {
  bool ok = true;
  if (settings.hasPermissions || settings.hasAttributes) {
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    mode_t mode = settings.hasPermissions
                      ? static_cast<mode_t>(settings.permissions & 0777)
                      : ModeForAttributes(info.st_mode, S_ISDIR(info.st_mode),
                                          settings.attributes);
    if (mode != (info.st_mode & 07777) && fchmod(fd, mode) != 0) ok = false;
  }
  if (settings.hasTime) {
    struct timespec times[2];
    const PlacedTime& time = settings.time;
    if (time.exact) {
      times[0].tv_sec = static_cast<time_t>(time.utcSeconds);
      times[0].tv_nsec = static_cast<long>(time.nanoseconds);
    } else {
      struct tm parts {};
      parts.tm_year = time.local.year - 1900;
      parts.tm_mon = time.local.month - 1;
      parts.tm_mday = time.local.day;
      parts.tm_hour = time.local.hour;
      parts.tm_min = time.local.minute;
      parts.tm_sec = time.local.second;
      parts.tm_isdst = -1;  // the time zone's rules decide summer time
      errno = 0;
      times[0].tv_sec = mktime(&parts);
      times[0].tv_nsec = 0;
      if (times[0].tv_sec == static_cast<time_t>(-1) && errno != 0) return false;
    }
    times[1] = times[0];
    if (futimens(fd, times) != 0) ok = false;
  }
  return ok;
}

}  // namespace

// ---- PlacedFile -----------------------------------------------------------------------------

PlacedFile::~PlacedFile() { Discard(); }

bool PlacedFile::Flush() {
  ExtractionFolder& owner = *owner_;
  size_t done = 0;
  while (done < owner.buffered_) {
    if (FaultFires(FaultPoint::Write)) {
      error_ = EIO;
      owner.buffered_ = 0;
      return false;
    }
    ssize_t put = write(fd_, owner.buffer_.get() + done, owner.buffered_ - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error_ = put < 0 ? errno : ENOSPC;
      owner.buffered_ = 0;
      return false;
    }
    done += static_cast<size_t>(put);
  }
  owner.buffered_ = 0;
  return true;
}

bool PlacedFile::Write(const void* bytes, size_t length) {
  if (fd_ < 0 || error_ != 0) return false;
  ExtractionFolder& owner = *owner_;
  const char* input = static_cast<const char*>(bytes);
  while (length > 0) {
    size_t room = OutputBufferSize - owner.buffered_;
    size_t count = length < room ? length : room;
    std::memcpy(owner.buffer_.get() + owner.buffered_, input, count);
    owner.buffered_ += count;
    input += count;
    length -= count;
    if (owner.buffered_ == OutputBufferSize && !Flush()) return false;
  }
  return true;
}

bool PlacedFile::Finish(const PlacedSettings& settings) {
  if (fd_ < 0) return false;
  bool ok = error_ == 0 && Flush();
  // The settings go on the open file after its last write, which would change its time.
  if (ok && !ApplySettings(fd_, settings)) error_ = errno;
  if (close(fd_) != 0 && ok) {
    ok = false;
    error_ = errno;
  }
  fd_ = -1;
  if (inPlace_) {
    if (!ok && regular_) unlink(finalName_.c_str());
    return ok;
  }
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
  if (owner_ != nullptr) owner_->buffered_ = 0;
}

// ---- ExtractionFolder -----------------------------------------------------------------------

ExtractionFolder::ExtractionFolder() : buffer_(new char[OutputBufferSize]) {}

ExtractionFolder::~ExtractionFolder() { Close(); }

bool ExtractionFolder::Open(const std::string& folder) {
  const std::string root = folder.empty() ? std::string(".") : folder;
  if (rootFd_ >= 0 && root == root_) return true;
  Close();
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
    close(chain_[i].fd);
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
  CloseFoldersFrom(0);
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
  int fd = openat(parent, component, FolderFlags);
  if (fd < 0 && errno == ENOENT && make) {
    if (mkdirat(parent, component, 0777) != 0 && errno != EEXIST) {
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
  for (std::string_view name = NextComponent(folders, &position); !name.empty();
       name = NextComponent(folders, &position), ++depth) {
    if (depth < depth_ && chain_[depth].name == name) {
      parent = chain_[depth].fd;
      continue;
    }
    CloseFoldersFrom(depth);
    PlaceResult result = PlaceResult::Ok;
    int next = StepInto(parent, name, make, &result);
    if (next < 0) return result;
    if (chain_.size() <= depth) chain_.resize(depth + 1);
    chain_[depth].name.assign(name.data(), name.size());  // keeps its capacity
    chain_[depth].fd = next;
    depth_ = depth + 1;
    parent = next;
  }
  *fd = parent;
  return PlaceResult::Ok;
}

bool ExtractionFolder::LastStepWasMissing() const { return error_ == ENOENT; }

PlaceResult ExtractionFolder::MakeFolders(std::string_view relative) {
  int fd = -1;
  return OpenFolders(relative, true, &fd);
}

PlaceResult ExtractionFolder::NewFile(std::string_view relative, PlacedFile* file) {
  file->Discard();
  std::string_view folders, leaf;
  SplitLast(relative, &folders, &leaf);
  if (leaf.empty() || IsDotName(leaf) || leaf.size() > 255) {
    error_ = leaf.size() > 255 ? ENAMETOOLONG : EINVAL;
    return PlaceResult::Failed;
  }
  int folderFd = -1;
  PlaceResult opened = OpenFolders(folders, true, &folderFd);
  if (opened != PlaceResult::Ok) return opened;
  file->finalName_.assign(leaf.data(), leaf.size());
  struct stat existing;
  if (fstatat(folderFd, file->finalName_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(existing.st_mode)) {
    error_ = EISDIR;  // only a hint: the rename at the end refuses a folder in any case
    return PlaceResult::Failed;
  }
  for (int attempt = 0; attempt < TempAttempts; ++attempt) {
    std::snprintf(file->tempName_, sizeof file->tempName_, ".kolvane-%ld-%u", ProcessId(),
                  nameCounter_++);
    int fd = openat(folderFd, file->tempName_,
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file->inPlace_ = false;
      file->owner_ = this;
      file->folderFd_ = folderFd;
      file->fd_ = fd;
      file->error_ = 0;
      buffered_ = 0;
      return PlaceResult::Ok;
    }
    if (errno != EEXIST) break;
  }
  error_ = errno;
  return PlaceResult::Failed;
}

PlaceResult ExtractionFolder::OpenHostFile(const std::string& path, PlacedFile* file) {
  file->Discard();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = errno;
    return PlaceResult::Failed;
  }
  struct stat info;
  file->regular_ = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  file->inPlace_ = true;
  file->finalName_ = path;
  file->owner_ = this;
  file->folderFd_ = -1;
  file->fd_ = fd;
  file->error_ = 0;
  buffered_ = 0;
  return PlaceResult::Ok;
}

PlaceResult ExtractionFolder::CreateLink(std::string_view relative, const std::string& target) {
  std::string_view folders, leaf;
  SplitLast(relative, &folders, &leaf);
  if (leaf.empty() || IsDotName(leaf) || leaf.size() > 255) {
    error_ = leaf.size() > 255 ? ENAMETOOLONG : EINVAL;
    return PlaceResult::Failed;
  }
  int folderFd = -1;
  PlaceResult opened = OpenFolders(folders, true, &folderFd);
  if (opened != PlaceResult::Ok) return opened;
  const std::string finalName(leaf);
  char tempName[32];
  for (int attempt = 0; attempt < TempAttempts; ++attempt) {
    std::snprintf(tempName, sizeof tempName, ".kolvane-%ld-%u", ProcessId(), nameCounter_++);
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

}  // namespace kolvane::platform
