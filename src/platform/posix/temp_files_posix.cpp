// Private temporary siblings and their atomic rename over the target.
#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "platform/posix/folder_of_posix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

namespace kolvane::platform {

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

namespace {

// The process's umask, read without changing it (umask() can only be read by setting it,
// which would race with files created meanwhile on other threads).
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* status = fopen("/proc/self/status", "r")) {
    char line[256];
    while (fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      if (sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value & 0777);
        break;
      }
    }
    fclose(status);
  }
  return mask;
}

// Copies the extended attributes of the file `sourceFd` is open on (ACLs among them, which
// Linux keeps as attributes) to `destinationFd`. Each one that cannot be copied (a file
// system without them, a namespace that needs privileges) is passed over.
void CopyExtendedAttributes(int sourceFd, int destinationFd) {
  ssize_t listLength = flistxattr(sourceFd, nullptr, 0);
  if (listLength <= 0) return;
  std::vector<char> names(static_cast<size_t>(listLength));
  listLength = flistxattr(sourceFd, names.data(), names.size());
  if (listLength <= 0) return;
  std::vector<char> value;
  for (size_t at = 0; at < static_cast<size_t>(listLength); at += strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    ssize_t length = fgetxattr(sourceFd, name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<size_t>(length));
    length = fgetxattr(sourceFd, name, value.data(), value.size());
    if (length >= 0) fsetxattr(destinationFd, name, value.data(), static_cast<size_t>(length), 0);
  }
}

// Gives the new file what the file it replaces had: owner and group where the process may
// set them (else the group alone, which a member of it may), extended attributes, then the
// permission bits (after the owner, since a change of owner clears set-user-ID bits).
bool TakeOverIdentity(int fd, const std::string& target, const struct stat& targetInfo) {
  if (fchown(fd, targetInfo.st_uid, targetInfo.st_gid) != 0)
    (void)!fchown(fd, static_cast<uid_t>(-1), targetInfo.st_gid);
  int source = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (source >= 0) {
    CopyExtendedAttributes(source, fd);
    close(source);
  }
  return fchmod(fd, targetInfo.st_mode & 07777) == 0;
}

}  // namespace

TempFile CreateTempSibling(const std::string& siblingPath) {
  TempFile temp;
  if (FaultFires(FaultPoint::CreateTemp)) return temp;
  // mkostemp draws an unpredictable name, creates the file O_EXCL with mode 0600; a program
  // that a host starts meanwhile does not inherit it.
  std::string pattern = FolderOf(siblingPath) + "/.kolvane-XXXXXX";
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return temp;
  FILE* stream = fdopen(fd, "w+b");
  if (stream == nullptr) {
    close(fd);
    unlink(pattern.c_str());
    return temp;
  }
  temp.stream = stream;
  temp.path = pattern;
  return temp;
}

void DiscardTemp(TempFile& temp) {
  if (temp.stream != nullptr) fclose(temp.stream);
  temp.stream = nullptr;
  if (!temp.path.empty()) unlink(temp.path.c_str());
  temp.path.clear();
}

bool ReplaceWithTemp(TempFile& temp, const std::string& target) {
  if (temp.stream == nullptr) {
    DiscardTemp(temp);
    return false;
  }
  bool ok = !FaultFires(FaultPoint::Flush) && fflush(temp.stream) == 0 &&
            fsync(fileno(temp.stream)) == 0;
  struct stat targetInfo;
  if (ok && temp.asProgram)
    ok = fchmod(fileno(temp.stream), 0755 & ~CurrentUmask()) == 0;
  else if (ok && stat(target.c_str(), &targetInfo) == 0)
    ok = TakeOverIdentity(fileno(temp.stream), target, targetInfo);
  else if (ok && temp.asDocument)
    ok = fchmod(fileno(temp.stream), 0666 & ~CurrentUmask()) == 0;
  ok = (fclose(temp.stream) == 0) && ok;
  temp.stream = nullptr;
  if (ok) ok = !FaultFires(FaultPoint::Rename) && rename(temp.path.c_str(), target.c_str()) == 0;
  if (!ok) {
    DiscardTemp(temp);
    return false;
  }
  temp.path.clear();
  // Make the rename itself durable.
  int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

}  // namespace kolvane::platform
