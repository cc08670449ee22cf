// Rewrites of one file exclude each other on Windows through a hidden lock file beside it,
// opened without sharing and deleted when its handle closes: the holder's handle is the lock,
// and it goes away with the holder, also when the holder is killed.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <thread>

#include "platform/fault_injection.h"
#include "platform/rewrite_lock.h"
#include "platform/windows/private_temp_windows.h"
#include "platform/windows/wide_text.h"

namespace kolvane::platform {

namespace {

std::atomic<RewriteNoticeHook> g_noticeHook{nullptr};
std::atomic<int> g_timeoutSeconds{60};
constexpr auto PollInterval = std::chrono::milliseconds(20);

bool Notify(RewriteNotice notice, const std::string& path, long detail) {
  RewriteNoticeHook hook = g_noticeHook.load();
  return hook == nullptr || hook(notice, path, detail);
}

std::string NameOf(const std::string& path) {
  const size_t separator = path.find_last_of("/\\:");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
  const char last = folder.back();
  return folder + (last == '/' || last == '\\' || last == ':' ? "" : "\\") + name;
}

// The file's name inside the names of its lock and temporary files; a long name is cut and
// completed by a hash of the whole, so that those names stay within limits.
std::string NameStem(const std::string& target) {
  std::string name = NameOf(target);
  constexpr size_t MaxStem = 200;
  if (name.size() <= MaxStem) return name;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  char suffix[20];
  std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
  return name.substr(0, MaxStem) + suffix;
}

std::string TempPrefix(const std::string& target) { return "." + NameStem(target) + ".kolvane-tmp-"; }
constexpr size_t TempDigits = 32;

std::string LockPathOf(const std::string& target) {
  return JoinFolder(FolderOfPath(target), "." + NameStem(target) + ".kolvane-lock");
}

bool IsAccessError(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// Removes what killed rewrites of `target` left: only the holder of its lock makes such files.
void RemoveLeftTemps(const std::string& target) {
  const std::string folder = FolderOfPath(target);
  const std::string prefix = TempPrefix(target);
  WIN32_FIND_DATAW item;
  HANDLE search = FindFirstFileW(WidePath(JoinFolder(folder, prefix + "*")).c_str(), &item);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = AnsiFromWide(item.cFileName);
    if (name.size() == prefix.size() + TempDigits && name.compare(0, prefix.size(), prefix) == 0)
      DeleteFileW(WidePath(JoinFolder(folder, name)).c_str());
  } while (FindNextFileW(search, &item) != 0);
  FindClose(search);
}

// The checks made once the lock is held: the file may be replaced by a rename.
LockOutcome CheckReplaceable(const std::string& target) {
  HANDLE file = CreateFileW(WidePath(target).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return LockOutcome::Locked;
    if (!IsAccessError(error)) return LockOutcome::Failed;
    Notify(RewriteNotice::NoWriteAccess, target, static_cast<long>(error));
    return LockOutcome::NoWriteAccess;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (known && info.nNumberOfLinks > 1) {
    Notify(RewriteNotice::HardLinked, target, static_cast<long>(info.nNumberOfLinks));
    return LockOutcome::HardLinked;
  }
  return LockOutcome::Locked;
}

}  // namespace

void SetRewriteNoticeHook(RewriteNoticeHook hook) { g_noticeHook = hook; }
void SetRewriteLockTimeout(int seconds) { g_timeoutSeconds = seconds < 0 ? 0 : seconds; }

LockOutcome RewriteLock::Acquire(const std::string& path) {
  Release();
  const std::string lockPath = LockPathOf(path);
  const std::wstring wideLock = WidePath(lockPath);
  const int timeout = g_timeoutSeconds.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  bool waited = false;
  for (;;) {
    HANDLE file = CreateFileW(wideLock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                              nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
      if (fd < 0) {
        CloseHandle(file);
        return LockOutcome::Failed;
      }
      fd_ = fd;
      lockPath_ = lockPath;
      break;
    }
    const DWORD error = GetLastError();
    // Held by another rewrite; a lock file whose deletion is pending reads as access denied.
    const bool busy = error == ERROR_SHARING_VIOLATION ||
                      (error == ERROR_ACCESS_DENIED &&
                       GetFileAttributesW(wideLock.c_str()) != INVALID_FILE_ATTRIBUTES);
    if (!busy) {
      if (!IsAccessError(error)) return LockOutcome::Failed;
      Notify(RewriteNotice::NoWriteAccess, path, static_cast<long>(error));
      return LockOutcome::NoWriteAccess;
    }
    const bool goOn =
        Notify(waited ? RewriteNotice::StillWaiting : RewriteNotice::Waiting, path, timeout);
    waited = true;
    if (!goOn) return LockOutcome::TimedOut;
    if (std::chrono::steady_clock::now() >= deadline) {
      Notify(RewriteNotice::GaveUp, path, timeout);
      return LockOutcome::TimedOut;
    }
    std::this_thread::sleep_for(PollInterval);
  }
  const LockOutcome outcome = CheckReplaceable(path);
  if (outcome != LockOutcome::Locked) {
    Release();
    return outcome;
  }
  RemoveLeftTemps(path);
  return LockOutcome::Locked;
}

void RewriteLock::Release() {
  if (fd_ < 0) return;
  _close(fd_);  // deletes the lock file
  fd_ = -1;
  lockPath_.clear();
}

LockOutcome CheckRewritable(const std::string& path) { return CheckReplaceable(RewriteTarget(path)); }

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

TempFile CreateRewriteTemp(const std::string& target) {
  if (FaultFires(FaultPoint::CreateTemp)) return TempFile();
  const std::string digits = RandomDigits();
  if (digits.empty()) return TempFile();
  return CreatePrivateTemp(FolderOfPath(target), TempPrefix(target) + digits);
}

}  // namespace kolvane::platform
