// Changing a file in place on POSIX: the writers' exclusive flock of the sharing rule, fsync
// of the file and of its folder.
#include "platform/in_place_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/fault_injection.h"
#include "platform/posix/folder_of_posix.h"
#include "platform/posix/locked_stream_posix.h"

namespace kolvane::platform {

FILE* OpenForUpdate(const std::string& path) {
  return LockedStream(open(path.c_str(), O_RDWR | O_CLOEXEC), LOCK_EX, "r+b");
}

FILE* CreatePrivateFile(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, "wb");
  if (stream == nullptr) close(fd);
  return stream;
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
