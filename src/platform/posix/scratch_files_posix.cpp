// Scratch files on POSIX: nameless where the file system allows, else in a private folder.
// The names of the named ones are kept in a fixed table too, so that a signal handler can
// remove them without allocating.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>

#include "platform/platform.h"

namespace kolvane::platform {

namespace {

struct ScratchSlot {
  volatile std::sig_atomic_t used = 0;
  char path[4096];
  char folder[4096];
};
ScratchSlot g_slots[4];

void Remember(const ScratchFile& scratch) {
  if (scratch.path.size() >= sizeof g_slots[0].path) return;
  for (ScratchSlot& slot : g_slots) {
    if (slot.used) continue;
    std::memcpy(slot.path, scratch.path.c_str(), scratch.path.size() + 1);
    std::memcpy(slot.folder, scratch.folder.c_str(), scratch.folder.size() + 1);
    slot.used = 1;
    return;
  }
}

void Forget(const ScratchFile& scratch) {
  for (ScratchSlot& slot : g_slots)
    if (slot.used && scratch.path == slot.path) slot.used = 0;
}

// The file opened with O_TMPFILE in `folder`, reachable through /proc/self/fd while this
// process holds it open: checked to be the same file, since /proc may not be mounted.
ScratchFile CreateNameless(const std::string& folder) {
  ScratchFile scratch;
#ifdef O_TMPFILE
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return scratch;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  struct stat held, named;
  if (fstat(fd, &held) != 0 || stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    close(fd);
    return scratch;
  }
  scratch.stream = fdopen(fd, "w+b");
  if (scratch.stream == nullptr) {
    close(fd);
    return scratch;
  }
  scratch.path = path;
  scratch.nameless = true;
#else
  (void)folder;
#endif
  return scratch;
}

// Removes what a killed command's control may have left in the private folder (a lock or a
// temporary sibling of the file), then the folder. Only this user can have put files there.
void RemoveFolder(const std::string& folder) {
  if (rmdir(folder.c_str()) == 0 || errno != ENOTEMPTY) return;
  if (DIR* listing = opendir(folder.c_str())) {
    while (struct dirent* item = readdir(listing)) {
      if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
      unlink((folder + "/" + item->d_name).c_str());
    }
    closedir(listing);
  }
  rmdir(folder.c_str());
}

}  // namespace

ScratchFile CreateScratchFile(const std::string& temporaryFolder, bool mayBeNameless) {
  if (mayBeNameless) {
    ScratchFile nameless = CreateNameless(temporaryFolder);
    if (nameless.stream != nullptr) return nameless;
  }
  ScratchFile scratch;
  // mkdtemp makes the folder with mode 0700 under a name no one could have prepared.
  std::string folder = temporaryFolder + "/kolvane-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return scratch;
  const std::string path = folder + "/scratch.zip";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    rmdir(folder.c_str());
    return scratch;
  }
  scratch.stream = fdopen(fd, "w+b");
  if (scratch.stream == nullptr) {
    close(fd);
    unlink(path.c_str());
    rmdir(folder.c_str());
    return scratch;
  }
  scratch.path = path;
  scratch.folder = folder;
  Remember(scratch);
  return scratch;
}

void DiscardScratch(ScratchFile& scratch) {
  if (scratch.stream != nullptr) fclose(scratch.stream);
  scratch.stream = nullptr;
  if (!scratch.nameless && !scratch.path.empty()) {
    Forget(scratch);
    unlink(scratch.path.c_str());
    if (!scratch.folder.empty()) RemoveFolder(scratch.folder);
  }
  scratch.path.clear();
  scratch.folder.clear();
  scratch.nameless = false;
}

void RemoveScratchFilesNow() {
  for (ScratchSlot& slot : g_slots) {
    if (!slot.used) continue;
    unlink(slot.path);
    if (slot.folder[0] != '\0') rmdir(slot.folder);
  }
}

}  // namespace kolvane::platform
