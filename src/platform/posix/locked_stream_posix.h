// The sharing rule's flock on a stream being opened, for the stream files on POSIX.
#pragma once

#include <cstdio>

namespace kolvane::platform {

// A stream (`mode`) over `fd` once it holds the flock `lockKind` (LOCK_SH or LOCK_EX, never
// waiting); nullptr, with `fd` closed and errno kept, when fd < 0 or the lock is refused.
FILE* LockedStream(int fd, int lockKind, const char* mode);

}  // namespace kolvane::platform
