// The files this process holds open through the platform's streams. Windows refuses to
// rename a file over one that is open, while the rewrites replace an archive that their own
// reader still holds (as POSIX allows). The replacement therefore sets the handles of those
// streams aside for the moment of the rename and then gives each back its own file at the
// same position: a reader goes on reading the archive it opened, as on POSIX.
#pragma once

#include <windows.h>

#include <functional>

namespace kolvane::platform {

// Readers hold a shared lock and writers an exclusive one on one byte far beyond any file's
// end (2^62 bytes in), so that the locks exclude each other as the POSIX side's flock does
// while every data byte stays accessible.
inline bool LockFarRange(HANDLE file, bool exclusive) {
  OVERLAPPED where{};
  where.OffsetHigh = 0x40000000;
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  return LockFileEx(file, flags, 0, 1, 0, &where) != 0;
}

// The maker's lock of a pending temporary file: a shared lock on the byte after the sharing
// rule's.
inline bool LockMakersByte(HANDLE file) {
  OVERLAPPED where{};
  where.Offset = 1;
  where.OffsetHigh = 0x40000000;
  return LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
}

enum class LockKind { None, Reader, MakersByte };

// Records the stream descriptor `fd`, opened with `access` and holding the lock `lock`, which
// is taken again on the new handle.
void TrackOpenFile(int fd, DWORD access, LockKind lock);

// Closes the handles of the tracked streams that are open on the file at `path`, runs
// `replace`, and reopens each of them on the file it had (through a hard link made for the
// moment), or, for a pending file's maker or where no link can be made, on whatever file
// `path` then names. Returns what `replace` returned.
bool WithOpenFilesSetAside(const wchar_t* path, const std::function<bool()>& replace);

}  // namespace kolvane::platform
