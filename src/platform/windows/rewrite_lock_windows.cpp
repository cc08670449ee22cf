// Rewrites of one file exclude each other on Windows through a hidden lock file beside it,
// opened without sharing and deleted when its handle closes: the holder's handle is the lock,
// and it goes away with the holder, also when the holder is killed.
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include "platform/fault_injection.h"
#include "platform/rewrite_lock.h"
#include "platform/rewrite_lock_os.h"
#include "platform/windows/open_files_windows.h"
#include "platform/windows/private_temp_windows.h"
#include "platform/windows/wide_text.h"

namespace kolvane::platform {

namespace {

std::string JoinFolder(const std::string& folder, const std::string& name) {
  const char last = folder.back();
  return folder + (last == '/' || last == '\\' || last == ':' ? "" : "\\") + name;
}

std::string RandomSuffix() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bits[TempDigits];
  if (!FillRandom(bits, sizeof bits)) return {};
  std::string suffix;
  for (unsigned char b : bits) suffix += alphabet[b % 62];
  return suffix;
}

// A private file named `prefix` and a random suffix beside `target`; a name that exists
// already is drawn again.
TempFile CreateSuffixedTemp(const std::string& target, const std::string& prefix) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    const std::string suffix = RandomSuffix();
    if (suffix.empty()) break;
    TempFile made = CreatePrivateTemp(FolderOfPath(target), prefix + suffix);
    if (made.stream != nullptr || GetLastError() != ERROR_FILE_EXISTS) return made;
  }
  return TempFile();
}

// The maker of a pending temporary file holds a shared lock on its maker's byte for as long
// as it lives; a clean-up that gets the byte exclusively knows the maker is gone.
void RemoveIfAbandoned(const std::string& path) {
  const std::wstring wide = WidePath(path);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  OVERLAPPED where{};
  where.Offset = 1;
  where.OffsetHigh = 0x40000000;
  const bool abandoned =
      LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY | LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where) != 0;
  CloseHandle(file);
  if (abandoned) DeleteFileW(wide.c_str());
}

bool IsAccessError(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// What a failed call with `error` gives: NoWriteAccess (told to the hook) for a refusal of
// access, otherwise Failed.
LockOutcome RefusalOf(const std::string& path, DWORD error) {
  if (!IsAccessError(error)) return LockOutcome::Failed;
  Notify(RewriteNotice::NoWriteAccess, path, static_cast<long>(error));
  return LockOutcome::NoWriteAccess;
}

}  // namespace

std::string BesideTarget(const std::string& target, const std::string& name) {
  return JoinFolder(FolderOfPath(target), name);
}

std::string NameOfPath(const std::string& path) {
  const size_t separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

LockAttempt TryLockFile(const std::string& lockPath, const std::string& path) {
  LockAttempt attempt;
  const std::wstring wideLock = WidePath(lockPath);
  HANDLE file = CreateFileW(wideLock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                            nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    attempt.fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (attempt.fd < 0) CloseHandle(file);
    return attempt;
  }
  const DWORD error = GetLastError();
  // Held by another rewrite; a lock file whose deletion is pending reads as access denied.
  attempt.busy = error == ERROR_SHARING_VIOLATION ||
                 (error == ERROR_ACCESS_DENIED &&
                  GetFileAttributesW(wideLock.c_str()) != INVALID_FILE_ATTRIBUTES);
  if (attempt.busy) return attempt;
  attempt.refusal = RefusalOf(path, error);
  // Anything but a refusal of access is told with the lock file's name.
  if (attempt.refusal == LockOutcome::Failed)
    Notify(RewriteNotice::LockRefused, lockPath, static_cast<long>(error));
  return attempt;
}

void RemoveLeftTemps(const std::string& target) {
  const std::string folder = FolderOfPath(target);
  const LeftNames left(target);
  WIN32_FIND_DATAW item;
  HANDLE search = FindFirstFileW(WidePath(JoinFolder(folder, ".*")).c_str(), &item);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = AnsiFromWide(item.cFileName);
    const std::string path = JoinFolder(folder, name);
    switch (left.Classify(name)) {
      case LeftName::Temp:
      case LeftName::Nested:
        DeleteFileW(WidePath(path).c_str());
        break;
      case LeftName::Pending:
        RemoveIfAbandoned(path);
        break;
      case LeftName::Other:
        break;
    }
  } while (FindNextFileW(search, &item) != 0);
  FindClose(search);
}

LockOutcome CheckReplaceable(const std::string& target, bool inPlace) {
  HANDLE file = CreateFileW(WidePath(target).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return LockOutcome::Locked;
    return RefusalOf(target, error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!inPlace && known && info.nNumberOfLinks > 1) {
    Notify(RewriteNotice::HardLinked, target, static_cast<long>(info.nNumberOfLinks));
    return LockOutcome::HardLinked;
  }
  return LockOutcome::Locked;
}

void RewriteLock::Release() {
  if (fd_ < 0) return;
  _close(fd_);  // deletes the lock file
  fd_ = -1;
  lockPath_.clear();
}

LockOutcome CheckRewritable(const std::string& path, bool inPlace) {
  return CheckReplaceable(RewriteTarget(path), inPlace);
}

std::string RewriteTarget(const std::string& path) {
  const std::wstring widePath = WidePath(path);
  const DWORD attributes = GetFileAttributesW(widePath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return path;
  HANDLE file = CreateFileW(widePath.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring target(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()),
                                           FILE_NAME_NORMALIZED);
  if (length >= target.size()) {
    target.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, target.data(), static_cast<DWORD>(target.size()),
                                       FILE_NAME_NORMALIZED);
  }
  CloseHandle(file);
  if (length == 0 || length >= target.size()) return path;
  target.resize(length);
  if (target.compare(0, 4, L"\\\\?\\") == 0 && target.compare(0, 8, L"\\\\?\\UNC\\") != 0)
    target.erase(0, 4);  // "\\?\C:\..." -> "C:\..."
  return AnsiFromWide(target);
}

bool PendingTemp::Create(const std::string& target) {
  Remove();
  TempFile made = CreateSuffixedTemp(target, PendingPrefix(target));
  if (made.stream == nullptr) return false;
  std::fclose(made.stream);
  // The maker's handle: it shares everything, so that the file can be written, read and
  // replaced while it is held; the set-aside of a replacement keeps it on the new file.
  HANDLE file = CreateFileW(WidePath(made.path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !LockMakersByte(file)) {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileW(WidePath(made.path).c_str());
    return false;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_RDONLY);
  if (fd < 0) {
    CloseHandle(file);
    DeleteFileW(WidePath(made.path).c_str());
    return false;
  }
  TrackOpenFile(fd, GENERIC_READ, LockKind::MakersByte);
  fd_ = fd;
  path_ = made.path;
  return true;
}

void PendingTemp::Remove() {
  if (fd_ < 0) return;
  _close(fd_);
  DeleteFileW(WidePath(path_).c_str());
  fd_ = -1;
  path_.clear();
}

TempFile CreateRewriteTemp(const std::string& target) {
  if (FaultFires(FaultPoint::CreateTemp)) return TempFile();
  return CreateSuffixedTemp(target, TempPrefix(target));
}

}  // namespace kolvane::platform
