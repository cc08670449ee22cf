// Streams with the sharing rule on Windows: readers hold a shared lock and writers an
// exclusive one (LockFarRange). Every handle shares reading, writing and deletion (ShareAll);
// the streams that read are tracked so that a rewrite can replace their file.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <string>

#include "platform/fault_injection.h"
#include "platform/platform.h"
#include "platform/windows/crt_error_windows.h"
#include "platform/windows/open_files_windows.h"
#include "platform/windows/streams_windows.h"
#include "platform/windows/wide_text.h"

namespace kolvane::platform {

// Ownership moves in steps: until _open_osfhandle succeeds the handle must be closed directly,
// afterwards the descriptor owns it and _close closes both. _fdopen truncates nothing even for
// "wb", so emptying a file is left to the caller.
FILE* StreamOver(HANDLE file, int openFlags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), openFlags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, mode);
  if (stream == nullptr) _close(fd);
  return stream;
}

void CloseKeepingError(HANDLE file) {
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
}

FILE* OpenSharedRead(const std::string& path) {
  // Read access is all a reader needs: read-only files and other users' files open as well.
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, ShareAll, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (!LockFarRange(file, false)) {
    CloseKeepingError(file);
    return nullptr;
  }
  FILE* stream = StreamOver(file, _O_RDONLY, "rb");
  // Tracking comes last because it needs the descriptor. LockKind::Reader has the shared lock
  // taken again when a replacement reopens the file.
  if (stream != nullptr) TrackOpenFile(_fileno(stream), GENERIC_READ, LockKind::Reader);
  return stream;
}

// OPEN_ALWAYS creates a missing file but keeps an existing one's bytes. The new handle's pointer
// is at 0, so SetEndOfFile cuts the file to nothing once the exclusive lock is held. This stream
// is not tracked, so a replacement does not set it aside.
FILE* OpenExclusiveWrite(const std::string& path) {
  // Lock before truncating, so that a file held by a reader is left as it is.
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, ShareAll, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  if (!LockFarRange(file, true) || !SetEndOfFile(file)) {
    CloseKeepingError(file);
    return nullptr;
  }
  return StreamOver(file, 0, "wb");
}

// Asks for no access rights, enough to query the type, and OPEN_EXISTING creates nothing. A path
// that cannot be opened counts as false, a device such as NUL as true.
bool WritesThrough(const std::string& path) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool device = GetFileType(file) != FILE_TYPE_DISK;
  CloseHandle(file);
  return device;
}

// Takes no lock, so it also opens a file that a writer holds exclusively; LockKind::None leaves
// the reopened handle unlocked too.
FILE* OpenRead(const std::string& path) {
  HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, ShareAll, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  FILE* stream = StreamOver(file, _O_RDONLY, "rb");
  if (stream != nullptr) TrackOpenFile(_fileno(stream), GENERIC_READ, LockKind::None);
  return stream;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(WidePath(path).c_str()) != 0; }

int LastErrorNumber() { return static_cast<int>(GetLastError()); }

// The second code is what Windows gives when a folder on the way is missing.
bool LastErrorWasNotFound() {
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool LastErrorWasDenied() { return GetLastError() == ERROR_ACCESS_DENIED; }

std::string ErrorText(int number) {
  wchar_t* words = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(number), 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  // When no message is found, `words` stays null and `length` 0, so the text is empty and the
  // number is given instead, as in "error 99999".
  std::wstring text(words != nullptr ? words : L"", length);
  if (words != nullptr) LocalFree(words);
  // System messages end in a line break, which would split the caller's line.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) return "error " + std::to_string(number);
  return AnsiFromWide(text);
}

bool TruncateStream(FILE* stream, uint64_t length) {
  if (FaultFires(FaultPoint::Truncate)) {
    errno = EIO;
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  ClearCrtError();
  // Buffered bytes must reach the file before the cut; flushed later, they could lengthen it
  // again.
  if (fflush(stream) != 0) return FailWithCrtError(ERROR_WRITE_FAULT);
  ClearCrtError();
  return _chsize_s(_fileno(stream), static_cast<long long>(length)) == 0 ||
         FailWithCrtError(ERROR_WRITE_FAULT);
}

}  // namespace kolvane::platform
