// C streams over Windows handles, for the stream files (streams and in-place changes).
#pragma once

#include <windows.h>

#include <cstdio>

namespace kolvane::platform {

// Every handle shares reading, writing and deletion, as POSIX files do.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A C stream (`mode`) over `file`, which it then owns; `openFlags` are _open_osfhandle's
// (_O_BINARY is added). nullptr, with the handle closed, on failure.
FILE* StreamOver(HANDLE file, int openFlags, const char* mode);

// Closes `file` after a failed call, keeping that call's error for GetLastError.
void CloseKeepingError(HANDLE file);

}  // namespace kolvane::platform
