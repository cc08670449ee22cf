// Changing a file in place on Windows: the writers' exclusive far-range lock of the sharing
// rule and FlushFileBuffers. Folder entries on NTFS are made durable by the file system's own
// log, so flushing a folder only passes the fault seam.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/fault_injection.h"
#include "platform/in_place_file.h"
#include "platform/windows/crt_error_windows.h"
#include "platform/windows/open_files_windows.h"
#include "platform/windows/streams_windows.h"
#include "platform/windows/wide_text.h"

namespace kolvane::platform {

FILE* OpenForUpdate(const std::string& path) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (!LockFarRange(file, true)) {
    CloseKeepingError(file);
    return nullptr;
  }
  return StreamOver(file, 0, "r+b");
}

FILE* CreatePrivateFile(const std::string& path) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, ShareAll, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return StreamOver(file, 0, "wb");
}

FILE* OpenJournal(const std::string& path, bool* present) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *present = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  *present = true;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info) == 0 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(file);
    return nullptr;
  }
  return StreamOver(file, _O_RDONLY, "rb");
}

// Windows keeps owners as security identifiers, which this module does not compare: a journal
// is trusted when it is a plain file of one link, and a user's folders are, by their default
// access lists, not writable by other users.
bool MayApplyJournal(FILE* journal, FILE*) {
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(journal)));
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(file, &info) != 0 && info.nNumberOfLinks == 1 &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool FlushToDisk(FILE* stream) {
  if (FaultFires(FaultPoint::Flush)) {
    errno = EIO;
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  ClearCrtError();
  if (fflush(stream) != 0) return FailWithCrtError(ERROR_WRITE_FAULT);
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return file != INVALID_HANDLE_VALUE && FlushFileBuffers(file) != 0;
}

bool FlushFolderOf(const std::string&) {
  if (!FaultFires(FaultPoint::Flush)) return true;
  errno = EIO;
  SetLastError(ERROR_WRITE_FAULT);
  return false;
}

}  // namespace kolvane::platform
