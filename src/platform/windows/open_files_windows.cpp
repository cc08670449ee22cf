#include "platform/windows/open_files_windows.h"
#include "platform/windows/private_temp_windows.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace kolvane::platform {

namespace {

// `handle` is what `fd` held when last recorded; if the two no longer agree, the entry is stale.
// `position` has meaning only while the file is set aside.
struct OpenFile {
  int fd;
  HANDLE handle;
  DWORD access;
  LockKind lock;
  LARGE_INTEGER position{};
};

std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}

std::vector<OpenFile>& Table() {
  static std::vector<OpenFile> table;
  return table;
}

struct FileIdentity {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(handle, &info) == 0) return false;
  *identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

// With no flags given CreateFileW does not open folders, so for a folder this fails and nothing is
// set aside.
bool IdentityOfPath(const wchar_t* path, FileIdentity* identity) {
  HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = IdentityOf(file, identity);
  CloseHandle(file);
  return ok;
}

// Replaces the handle behind `fd` by `replacement` (which is consumed). false on failure.
bool PutHandle(int fd, HANDLE replacement) {
  const int temporary = _open_osfhandle(reinterpret_cast<intptr_t>(replacement), _O_BINARY);
  if (temporary < 0) {
    CloseHandle(replacement);
    return false;
  }
  // _dup2 closes the old handle of `fd` and gives it a duplicate of the new one, so closing
  // `temporary` does not affect `fd`. The duplicate has a handle value of its own.
  const bool ok = _dup2(temporary, fd) == 0;
  _close(temporary);
  return ok;
}

}  // namespace

void TrackOpenFile(int fd, DWORD access, LockKind lock) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  std::lock_guard<std::mutex> guard(TableLock());
  auto& table = Table();
  // Entries whose descriptor was closed (or now holds another handle) are stale, and so is
  // any earlier entry of this descriptor: the number is reused, and so is the handle value,
  // which the first test alone would take for the same file.
  table.erase(std::remove_if(table.begin(), table.end(),
                             [fd](const OpenFile& f) {
                               return f.fd == fd ||
                                      reinterpret_cast<HANDLE>(_get_osfhandle(f.fd)) != f.handle;
                             }),
              table.end());
  table.push_back({fd, handle, access, lock});
}

bool WithOpenFilesSetAside(const wchar_t* path, const std::function<bool()>& replace) {
  std::lock_guard<std::mutex> guard(TableLock());
  FileIdentity target;
  std::vector<OpenFile*> setAside;
  // A second name for the file being replaced, so that its readers can be given back the
  // file they were reading (as a rename leaves a POSIX reader on its file). Without one (a
  // file system without hard links) they follow the path to the new file.
  std::wstring kept;
  if (IdentityOfPath(path, &target)) {
    for (OpenFile& file : Table()) {
      if (reinterpret_cast<HANDLE>(_get_osfhandle(file.fd)) != file.handle) continue;
      FileIdentity identity;
      if (!IdentityOf(file.handle, &identity) || !(identity == target)) continue;
      if (kept.empty() && file.lock != LockKind::MakersByte) {
        const std::string digits = RandomDigits();
        if (!digits.empty()) {
          kept = std::wstring(path) + L".kolvane-" + std::wstring(digits.begin(), digits.end()) +
                 L".old";
          if (CreateHardLinkW(kept.c_str(), path, nullptr) == 0) kept.clear();
        }
      }
      LARGE_INTEGER zero{};
      SetFilePointerEx(file.handle, zero, &file.position, FILE_CURRENT);
      HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
      if (nothing == INVALID_HANDLE_VALUE || !PutHandle(file.fd, nothing)) continue;
      setAside.push_back(&file);
    }
  }
  const bool replaced = replace();
  for (OpenFile* file : setAside) {
    // The maker of a pending file follows its path; a reader keeps the file it opened, which
    // after a failed replacement is still the one at the path.
    const bool keepsOld = replaced && !kept.empty() && file->lock != LockKind::MakersByte;
    HANDLE reopened = CreateFileW(keepsOld ? kept.c_str() : path, file->access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reopened == INVALID_HANDLE_VALUE) continue;  // the stream reads nothing from now on
    if (file->lock == LockKind::Reader) LockFarRange(reopened, false);
    if (file->lock == LockKind::MakersByte) LockMakersByte(reopened);
    SetFilePointerEx(reopened, file->position, nullptr, FILE_BEGIN);
    if (PutHandle(file->fd, reopened))
      file->handle = reinterpret_cast<HANDLE>(_get_osfhandle(file->fd));
  }
  // The second name goes at once; the file itself lives on while its readers hold it.
  if (!kept.empty()) DeleteFileW(kept.c_str());
  return replaced;
}

}  // namespace kolvane::platform
