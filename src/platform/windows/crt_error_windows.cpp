/*
 * Carries the cause of a failed C runtime call from _doserrno or errno into GetLastError, which is
 * reliable only if ClearCrtError ran just before that call.
 */
#include "platform/windows/crt_error_windows.h"

#include <cerrno>
#include <cstdlib>

namespace kolvane::platform {

namespace {

DWORD Win32FromErrno(int number) {
  switch (number) {
    case ENOSPC: return ERROR_DISK_FULL;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EIO: return ERROR_WRITE_FAULT;
    // 0 means no match, so FailWithCrtError falls back to its `otherwise`.
    default: return 0;
  }
}

}  // namespace

void ClearCrtError() {
  errno = 0;
  _doserrno = 0;
}

bool FailWithCrtError(DWORD otherwise) {
  DWORD cause = static_cast<DWORD>(_doserrno);
  // Reached when no system error was recorded: _doserrno 0 with errno EBADF gives
  // ERROR_INVALID_HANDLE.
  if (cause == 0) cause = Win32FromErrno(errno);
  SetLastError(cause != 0 ? cause : otherwise);
  return false;
}

}  // namespace kolvane::platform
