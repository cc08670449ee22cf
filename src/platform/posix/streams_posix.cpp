// POSIX streams with the sharing rule: readers hold a shared flock when they can have it,
// writers an exclusive one.
// flock locks belong to the open file description, so they also separate two opens made by
// the same process, which is what the control needs (its own reader against its own writer).
#include "platform/platform.h"
#include "platform/posix/locked_stream_posix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvane::platform {

FILE* LockedStream(int fd, int lockKind, const char* mode) {
  if (fd < 0) return nullptr;
  if (flock(fd, lockKind | LOCK_NB) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return nullptr;
  }
  FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) close(fd);
  return stream;
}

FILE* OpenSharedRead(const std::string& path) {
  // Read access is all a reader needs: flock works on a descriptor of any access mode, so
  // 0444 files, read-only mounts and other users' files open as well. The shared flock keeps
  // our own changes in place off the file while it is read; a lock that another program holds
  // on the archive never stops the read, so one that cannot be had is done without.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  flock(fd, LOCK_SH | LOCK_NB);
  FILE* stream = fdopen(fd, "rb");
  if (stream == nullptr) close(fd);
  return stream;
}

FILE* OpenExclusiveWrite(const std::string& path) {
  // Lock before truncating, so that a file held by a reader is left as it is.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  FILE* stream = LockedStream(fd, LOCK_EX, "wb");
  // Only a regular file has a length to cut; a pipe (standard output) is written as it is.
  struct stat info;
  const bool regular = stream != nullptr && fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
  if (regular && ftruncate(fileno(stream), 0) != 0) {
    fclose(stream);
    return nullptr;
  }
  return stream;
}

bool WritesThrough(const std::string& path) {
  struct stat named;
  if (stat(path.c_str(), &named) != 0) return false;
  if (!S_ISREG(named.st_mode)) return true;
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat stream;
    if (fstat(fd, &stream) == 0 && stream.st_dev == named.st_dev && stream.st_ino == named.st_ino)
      return true;
  }
  return false;
}

FILE* OpenRead(const std::string& path) { return fopen(path.c_str(), "rb"); }

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

int LastErrorNumber() { return errno; }

bool LastErrorWasNotFound() { return errno == ENOENT; }

bool LastErrorWasDenied() { return errno == EACCES || errno == EPERM; }
std::string ErrorText(int number) { return std::strerror(number); }

}  // namespace kolvane::platform
