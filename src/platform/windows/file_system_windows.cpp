// File search, attribute words, last-write times and folders on Windows, through the
// wide-character API. Names match masks without regard to case, as the file system compares
// them; the mask is matched here rather than by FindFirstFile, which would also match the
// short 8.3 names.
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <ctime>
#include <cwctype>

#include "platform/file_system.h"
#include "platform/mask_match.h"
#include "platform/windows/wide_text.h"

namespace kolvane::platform {

namespace {

// The attribute bits that SetFileAttributes accepts.
constexpr DWORD SettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

CalendarTime LocalTimeOf(const SYSTEMTIME& local) {
  CalendarTime time;
  time.year = local.wYear;
  time.month = local.wMonth;
  time.day = local.wDay;
  time.hour = local.wHour;
  time.minute = local.wMinute;
  time.second = local.wSecond;
  return time;
}

CalendarTime BreakDown(const FILETIME& utc) {
  SYSTEMTIME universal, local;
  if (FileTimeToSystemTime(&utc, &universal) == 0 ||
      SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) == 0)
    return CalendarTime();
  return LocalTimeOf(local);
}

// A FILETIME (100 ns steps since 1601) as whole seconds since 1970, and back.
constexpr int64_t UnixEpochSeconds = 11644473600LL;
// Dividing the unsigned count before subtracting rounds down on both sides of 1970: 1.9 seconds
// before 1970 is 11644473598.1 seconds since 1601, cut to 11644473598, which gives -2.
int64_t UnixSecondsOf(const FILETIME& time) {
  const uint64_t ticks = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000) - UnixEpochSeconds;
}
// Needs `seconds` to be at least -11644473600 (the start of 1601), since a lower value would wrap
// in the unsigned count.
FILETIME FileTimeOfUnixSeconds(int64_t seconds) {
  const uint64_t ticks = static_cast<uint64_t>(seconds + UnixEpochSeconds) * 10000000;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Trailing separators are dropped first: for "C:/data/logs/" `end` goes from 13 to 12, the slash
// before the name is found at 7, and the result is "logs". A path of nothing but separators gives
// an empty name.
std::string LastComponent(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && IsSeparator(path[end - 1])) --end;
  const size_t separator = path.find_last_of("/\\", end - 1);
  const size_t start = separator == std::string::npos ? 0 : separator + 1;
  return path.substr(start, end - start);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // A bare "C:" means the current folder of that drive, so "C:" and "a.txt" must join to
  // "C:a.txt"; a slash between them would lead to the drive's root.
  if (IsSeparator(folder.back()) || (folder.size() == 2 && folder[1] == ':')) return folder + name;
  return folder + "/" + name;
}

// Used by both the folder listing and the lookup by handle, so that they report alike. The two
// last-write fields come from the same FILETIME, one as local time and one as seconds since 1970.
void Fill(const std::string& name, DWORD attributes, uint64_t size, const FILETIME& written,
          FoundFile* found) {
  found->name = name;
  found->isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  found->size = found->isFolder ? 0 : size;
  found->attributes = attributes;
  found->lastWrite = BreakDown(written);
  found->lastWriteUtc = UnixSecondsOf(written);
}

// Information about `path` with links followed (the handle opens the link's target).
bool Describe(const std::string& path, const std::string& name, FoundFile* found) {
  // Asking for attributes only, with all sharing allowed, also works on a file that is open
  // elsewhere. FILE_FLAG_BACKUP_SEMANTICS is needed for CreateFileW to open a folder.
  HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!ok) return false;
  const uint64_t size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  // Without the reparse bit the caller sees the target as a plain file or folder.
  Fill(name, info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT), size,
       info.ftLastWriteTime, found);
  return true;
}

// Two paths that lead to the same file, through a link or another spelling, get the same volume
// serial number and file index. An empty path stands for the current folder. On failure *identity
// is left as it was.
bool IdentityOfPath(const std::string& path, bool foldersOnly, FolderIdentity* identity) {
  HANDLE file = CreateFileW(WidePath(path.empty() ? "." : path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(file, &info) != 0 &&
                  (!foldersOnly || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  CloseHandle(file);
  if (!ok) return false;
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

// Folds one UTF-16 unit at a time, by the C runtime's current locale.
wchar_t Folded(wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); }

// Every other character than `*` and `?` matches itself without regard to case.
bool MaskMatches(const wchar_t* name, const wchar_t* mask) {
  return WildcardMatches(name, mask, [](wchar_t a, wchar_t b) { return Folded(a) == Folded(b); });
}

}  // namespace

// Links are always followed here: entries are never stored as Windows links.
bool FindFiles(const std::string& folder, const std::string& mask, std::vector<FoundFile>* found,
               bool) {
  found->clear();
  if (mask.find_first_of("*?") == std::string::npos) {
    // A plain name: look it up directly instead of reading the whole folder.
    FoundFile one;
    // These masks succeed with an empty result; the search below leaves out the two dot names as
    // well.
    if (mask.empty() || mask == "." || mask == "..") return true;
    // A missing file is not an error, the list just stays empty. The name reported is spelt as in
    // the mask, which may differ in case from the name on disk.
    if (Describe(JoinPath(folder, mask), mask, &one)) found->push_back(one);
    return true;
  }
  const std::wstring wideMask = WidePath(mask);
  WIN32_FIND_DATAW item;
  HANDLE search = FindFirstFileExW(WidePath(JoinPath(folder, "*")).c_str(), FindExInfoBasic,
                                   &item, FindExSearchNameMatch, nullptr, 0);
  // The root of an empty drive has no "." or ".." entry, so a search there can find nothing at
  // all. That counts as an empty folder; other errors are failures.
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring wideName = item.cFileName;
    if (wideName == L"." || wideName == L"..") continue;
    if (!MaskMatches(wideName.c_str(), wideMask.c_str())) continue;
    const std::string name = AnsiFromWide(wideName);
    FoundFile one;
    if ((item.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      // A link: described by its target; a broken one is skipped.
      if (Describe(JoinPath(folder, name), name, &one)) found->push_back(std::move(one));
      continue;
    }
    const uint64_t size = (uint64_t{item.nFileSizeHigh} << 32) | item.nFileSizeLow;
    Fill(name, item.dwFileAttributes, size, item.ftLastWriteTime, &one);
    found->push_back(std::move(one));
  } while (FindNextFileW(search, &item) != 0);
  FindClose(search);
  // Sorting makes the result independent of the file system's own order. Names compare by byte, so
  // "B.txt" comes before "a.txt".
  std::sort(found->begin(), found->end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return true;
}

bool GetFolderIdentity(const std::string& path, FolderIdentity* identity) {
  return IdentityOfPath(path, true, identity);
}

bool GetFileIdentity(const std::string& path, FolderIdentity* identity) {
  return IdentityOfPath(path, false, identity);
}

bool GetStreamIdentity(FILE* stream, FolderIdentity* identity) {
  if (stream == nullptr) return false;
  // The handle still belongs to the stream and must not be closed here. The identity can be
  // compared with one from GetFileIdentity to tell whether a path names the file behind the
  // stream.
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file, &info) == 0) return false;
  identity->device = info.dwVolumeSerialNumber;
  identity->inode = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  return MaskMatches(WidePath(name).c_str(), WidePath(mask).c_str());
}

bool GetFileInfo(const std::string& path, FoundFile* info) {
  return Describe(path, LastComponent(path), info);
}

// Describes the link's target, so a broken link fails here too.
bool GetLinkInfo(const std::string& path, FoundFile* info) { return GetFileInfo(path, info); }

bool ReadLinkTarget(const std::string&, std::string*) { return false; }

bool LocalTimeToUtc(const CalendarTime& time, int64_t* seconds) {
  SYSTEMTIME local{}, universal;
  local.wYear = static_cast<WORD>(time.year);
  local.wMonth = static_cast<WORD>(time.month);
  local.wDay = static_cast<WORD>(time.day);
  local.wHour = static_cast<WORD>(time.hour);
  local.wMinute = static_cast<WORD>(time.minute);
  local.wSecond = static_cast<WORD>(time.second);
  FILETIME written;
  if (TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) == 0 ||
      SystemTimeToFileTime(&universal, &written) == 0)
    return false;
  *seconds = UnixSecondsOf(written);
  return true;
}

// Looks at the path itself without following a link, so a folder link counts as a folder even when
// its target is gone.
bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SetLastWriteTime(const std::string& path, const CalendarTime& time) {
  int64_t seconds = 0;
  if (!LocalTimeToUtc(time, &seconds)) return false;
  const FILETIME written = FileTimeOfUnixSeconds(seconds);
  HANDLE file = CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = SetFileTime(file, nullptr, &written, &written) != 0;
  CloseHandle(file);
  return ok;
}

bool SetAttributes(const std::string& path, uint32_t attributes) {
  // Bits that describe the file rather than set something are dropped without an error: 0x31
  // (read-only, folder, archive) is applied as 0x21.
  DWORD word = attributes & SettableAttributes;
  // FILE_ATTRIBUTE_NORMAL is how Windows is told to clear the attributes; a folder's plain 0x10,
  // masked to 0, ends up here.
  if (word == 0) word = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesW(WidePath(path).c_str(), word) != 0;
}

// 0 stands for failure, because INVALID_FILE_ATTRIBUTES has all bits set and would read as every
// attribute at once.
uint32_t GetAttributes(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes;
}

// The parent must exist already. A folder that is already there counts as success, but a file of
// that name does not.
bool MakeFolder(const std::string& path) {
  if (CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(path);
}

// Makes the folder before each separator but not the last component: "a/b/c.txt" makes "a" and
// then "a/b". Results are ignored, since a prefix such as "C:" cannot be made and need not be; a
// real failure shows when the path is used.
void MakeFoldersAlong(const std::string& path) {
  for (size_t slash = path.find_first_of("/\\"); slash != std::string::npos;
       slash = path.find_first_of("/\\", slash + 1)) {
    // A leading separator has an empty prefix, which names no folder.
    if (slash > 0) MakeFolder(path.substr(0, slash));
  }
}

std::string CurrentFolder() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return {};
  std::wstring folder(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, folder.data());
  // The first call counts the closing nul and a successful second one does not, so a length of
  // `needed` or more means the current folder changed to a longer path in between.
  if (length == 0 || length >= needed) return {};
  folder.resize(length);
  return AnsiFromWide(folder);
}

// The current folder belongs to the whole process, so relative paths in every thread change with
// it.
bool ChangeFolder(const std::string& path) {
  return SetCurrentDirectoryW(WidePath(path).c_str()) != 0;
}

// An existing file is emptied at once; "b" keeps the C runtime from turning "\n" into "\r\n".
FILE* CreateOutputFile(const std::string& path) { return _wfopen(WidePath(path).c_str(), L"wb"); }

CalendarTime Now() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return LocalTimeOf(local);
}

bool UtcToLocalTime(int64_t seconds, CalendarTime* time) {
  const __time64_t moment = static_cast<__time64_t>(seconds);
  struct tm parts {};
  if (_localtime64_s(&parts, &moment) != 0) return false;
  time->year = parts.tm_year + 1900;
  time->month = parts.tm_mon + 1;
  time->day = parts.tm_mday;
  time->hour = parts.tm_hour;
  time->minute = parts.tm_min;
  time->second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
  return true;
}

}  // namespace kolvane::platform
