// Changing a file in place on POSIX: the writers' exclusive flock of the sharing rule, fsync
// of the file and of its folder, and who may trust a rollback journal.
#include "platform/in_place_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/posix/folder_of_posix.h"
#include "platform/posix/locked_stream_posix.h"

namespace kolvane::platform {

FILE* OpenForUpdate(const std::string& path) {
  return LockedStream(open(path.c_str(), O_RDWR | O_CLOEXEC), LOCK_EX, "r+b");
}

FILE* CreatePrivateFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) close(fd);
  return stream;
}

FILE* OpenJournal(const std::string& path, bool* present) {
  // O_NONBLOCK: a FIFO planted at the name does not hang the open.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  *present = fd >= 0 || errno != ENOENT;
  struct stat info;
  if (fd < 0) return nullptr;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) close(fd);
  return stream;
}

bool MayApplyJournal(FILE* journal, FILE* archive) {
  struct stat held, file;
  if (fstat(fileno(journal), &held) != 0 || !S_ISREG(held.st_mode) || held.st_nlink != 1 ||
      (held.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return false;
  const uid_t self = geteuid();
  if (archive == nullptr) return held.st_uid == self;
  return fstat(fileno(archive), &file) == 0 && held.st_uid == file.st_uid &&
         (self == 0 || self == file.st_uid);
}

bool FlushToDisk(FILE* stream) {
  if (FaultFires(FaultPoint::Flush)) {
    errno = EIO;
    return false;
  }
  return fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}

bool FlushFolderOf(const std::string& path) {
  if (FaultFires(FaultPoint::Flush)) {
    errno = EIO;
    return false;
  }
  int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  bool flushed = fsync(folder) == 0;
  close(folder);
  return flushed;
}

}  // namespace kolvane::platform
