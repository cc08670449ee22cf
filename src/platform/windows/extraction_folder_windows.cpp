// Extraction below a destination on Windows, as race-free as openat(O_NOFOLLOW) on POSIX:
// each folder of a path is opened by handle relative to the one before it (NtCreateFile with
// a root directory), without following a reparse point, and one that is a reparse point (a
// symbolic link, a junction, a mount point) is never entered. Files are created under a
// temporary name in the folder's handle and renamed by their own handle relative to it, which
// replaces a link at the final name instead of writing through it. Relative opens have no
// MAX_PATH limit; the destination itself is opened in the \\?\ form when its path is long.
#include <windows.h>
#include <winternl.h>
#include <fcntl.h>
#include <io.h>


#include "platform/extraction_folder.h"
#include "platform/extraction_folder_os.h"
#include "platform/extraction_paths.h"
#include "platform/windows/open_files_windows.h"
#include "platform/windows/wide_text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kolvane::platform {

namespace {

constexpr uint64_t FileTimeUnixEpoch = 116444736000000000ull;  // 100 ns steps since 1601

// NtCreateFile's dispositions and options (ntddk.h), named here since the user-mode headers
// lack some of them.
constexpr ULONG OpenDisposition = 1;        // FILE_OPEN
constexpr ULONG CreateDisposition = 2;      // FILE_CREATE
constexpr ULONG OpenOrCreateDisposition = 3;  // FILE_OPEN_IF
constexpr ULONG DirectoryOnly = 0x00000001;   // FILE_DIRECTORY_FILE
constexpr ULONG SynchronousIo = 0x00000020;   // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG NonDirectoryOnly = 0x00000040;  // FILE_NON_DIRECTORY_FILE
constexpr ULONG BackupIntent = 0x00004000;      // FILE_OPEN_FOR_BACKUP_INTENT
constexpr ULONG NoReparse = 0x00200000;         // FILE_OPEN_REPARSE_POINT
constexpr DWORD ShareAllModes = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK FolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES,
                                          PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG, ULONG, ULONG,
                                          ULONG, PVOID, ULONG);
using StatusToErrorCall = ULONG(NTAPI*)(NTSTATUS);
using NtSetInformationFileCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
constexpr ULONG RenameInformationClass = 10;  // FileRenameInformation

template <class Call>
Call NtdllEntry(const char* name) {
  static HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)))
                          : nullptr;
}

// Opens or creates `name` (one component) in the folder `parent`, never following a reparse
// point at the name. 0 and *opened, or the Windows error number.
int OpenRelative(HANDLE parent, std::string_view name, ACCESS_MASK access, ULONG disposition,
                 ULONG options, DWORD share, HANDLE* opened) {
  static const auto create = NtdllEntry<NtCreateFileCall>("NtCreateFile");
  static const auto toError = NtdllEntry<StatusToErrorCall>("RtlNtStatusToDosError");
  if (create == nullptr || toError == nullptr) return ERROR_NOT_SUPPORTED;
  std::wstring wide = WidePath(name);
  if (wide.size() * sizeof(wchar_t) > 0xfffe) return ERROR_FILENAME_EXCED_RANGE;
  UNICODE_STRING text;
  text.Buffer = wide.data();
  text.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  text.MaximumLength = text.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK status{};
  const NTSTATUS result =
      create(opened, access, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
             disposition, options | NoReparse | SynchronousIo, nullptr, 0);
  if (result >= 0) return 0;
  *opened = INVALID_HANDLE_VALUE;
  return static_cast<int>(toError(result));
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

DWORD AttributesOf(HANDLE handle) {
  FILE_BASIC_INFO info{};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info) == 0)
    return INVALID_FILE_ATTRIBUTES;
  return info.FileAttributes;
}

// A path in the form the wide API takes whatever its length: "\\?\C:\..." (or
// "\\?\UNC\server\...") with backslashes once it nears MAX_PATH.
std::wstring LongPath(const std::string& path) {
  std::wstring wide = WidePath(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  if (wide.size() < MAX_PATH - 12 || wide.compare(0, 4, L"\\\\?\\") == 0) return wide;
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// A component that Windows would read as something other than one name in its folder: a
// dot name, a drive or stream (':'), a further separator ('\\'), or trailing dots and
// spaces, which Windows strips (so "docs." would be "docs").
bool IsUnsafeComponent(std::string_view name) {
  return IsDotName(name) || name.find_first_of(":\\") != std::string_view::npos ||
         name.back() == '.' || name.back() == ' ';
}

// A CRT descriptor that owns `handle`, or -1 (the handle closed) when there is none.
int DescriptorOf(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path.append(name);
  return path;
}

bool FileTimeOf(const PlacedTime& time, FILETIME* result) {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
  if (!UtcOf(time, &seconds, &nanoseconds)) return false;
  const uint64_t ticks =
      static_cast<uint64_t>(seconds * 10000000 + nanoseconds / 100) + FileTimeUnixEpoch;
  result->dwLowDateTime = static_cast<DWORD>(ticks);
  result->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}

void ApplyTime(HANDLE handle, const PlacedSettings& settings) {
  FILETIME written;
  if (settings.hasTime && FileTimeOf(settings.time, &written))
    SetFileTime(handle, nullptr, &written, &written);
}

// The attribute word after the file is closed and named: read-only from the word, or from
// Unix permissions without the owner's write bit.
void ApplyAttributes(HANDLE handle, const PlacedSettings& settings, bool isFolder) {
  DWORD word = 0;
  if (settings.hasPermissions) {
    if ((settings.permissions & 0200) == 0 && !isFolder) word = FILE_ATTRIBUTE_READONLY;
  } else if (settings.hasAttributes) {
    word = settings.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (isFolder) word &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  } else {
    return;
  }
  FILE_BASIC_INFO info{};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info) == 0) return;
  const DWORD kept = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY |
                                                               FILE_ATTRIBUTE_HIDDEN |
                                                               FILE_ATTRIBUTE_SYSTEM |
                                                               FILE_ATTRIBUTE_ARCHIVE |
                                                               FILE_ATTRIBUTE_NORMAL);
  info.FileAttributes = kept | word;
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  // Times are left as they are (zero means "unchanged").
  info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = 0;
  info.LastWriteTime.QuadPart = info.ChangeTime.QuadPart = 0;
  SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info);
}

// Renames the open file `file` to `name` in the folder `folder`, replacing what is there.
// NtSetInformationFile takes the name relative to the folder as it is (the Win32 call would
// make a full path of it first).
bool RenameByHandle(HANDLE file, HANDLE folder, std::string_view name, DWORD* error) {
  static const auto setInformation = NtdllEntry<NtSetInformationFileCall>("NtSetInformationFile");
  static const auto toError = NtdllEntry<StatusToErrorCall>("RtlNtStatusToDosError");
  if (setInformation == nullptr || toError == nullptr) {
    *error = ERROR_NOT_SUPPORTED;
    return false;
  }
  const std::wstring wide = WidePath(name);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + wide.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
  std::copy(wide.begin(), wide.end(), info->FileName);
  IO_STATUS_BLOCK status{};
  const NTSTATUS result = setInformation(file, &status, info, static_cast<ULONG>(buffer.size()),
                                         RenameInformationClass);
  if (result >= 0) return true;
  *error = toError(result);
  return false;
}

// Marks the open file to go when its last handle closes.
void DeleteByHandle(HANDLE file) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = TRUE;
  SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info);
}

}  // namespace

long WriteSome(int fd, const char* data, size_t size, int* error) {
  DWORD written = 0;
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) == 0) {
    *error = static_cast<int>(GetLastError());
    return -1;
  }
  return static_cast<long>(written);  // at most the buffer's size
}

unsigned long CurrentProcessId() { return static_cast<unsigned long>(GetCurrentProcessId()); }

int LeafNameError(std::string_view leaf) {
  return IsUnsafeComponent(leaf) ? ERROR_INVALID_NAME : 0;
}

int InvalidNameError() { return ERROR_INVALID_NAME; }
int DiskFullError() { return ERROR_DISK_FULL; }
// What Windows gives for a folder opened as a file.
int FolderInTheWayError() { return ERROR_ACCESS_DENIED; }
bool IsFileInTheWayError(int error) {
  return error == ERROR_DIRECTORY || error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

// ---- PlacedFile -----------------------------------------------------------------------------

bool PlacedFile::Finish(const PlacedSettings& settings) {
  if (fd_ < 0) return false;
  bool ok = error_ == 0 && Flush();
  const HANDLE handle = HandleOf(fd_);
  if (ok) ApplyTime(handle, settings);
  if (!inPlace_ && ok) {
    std::string_view leaf = finalName_;
    leaf.remove_prefix(leaf.find_last_of("/\\") + 1);
    const HANDLE folder = HandleOf(folderFd_);
    // A read-only file at the final name would refuse to be replaced.
    HANDLE existing = INVALID_HANDLE_VALUE;
    if (OpenRelative(folder, leaf, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, OpenDisposition,
                     0, ShareAllModes, &existing) == 0) {
      const DWORD word = AttributesOf(existing);
      if (word != INVALID_FILE_ATTRIBUTES && (word & FILE_ATTRIBUTE_READONLY) != 0) {
        PlacedSettings writable;
        writable.hasAttributes = true;
        writable.attributes = word & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        ApplyAttributes(existing, writable, (word & FILE_ATTRIBUTE_DIRECTORY) != 0);
      }
      CloseHandle(existing);
    }
    // A file that this process holds open (the archive being read, say) is set aside for
    // the rename, which Windows refuses over an open file.
    DWORD renameError = 0;
    if (!WithOpenFilesSetAside(LongPath(finalName_).c_str(), [&] {
          return RenameByHandle(handle, folder, leaf, &renameError);
        })) {
      ok = false;
      error_ = static_cast<int>(renameError);
    }
  }
  if (ok && !inPlace_) ApplyAttributes(handle, settings, false);
  if (!ok && !inPlace_) DeleteByHandle(handle);
  if (_close(fd_) != 0 && ok) {
    ok = false;
    error_ = static_cast<int>(_doserrno);
  }
  fd_ = -1;
  // A host's path is not ours to hold a delete right on: it goes, or gets its word, by path.
  if (inPlace_ && ok) {
    HANDLE reopened = CreateFileW(LongPath(finalName_).c_str(),
                                  FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, ShareAllModes,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (reopened != INVALID_HANDLE_VALUE) {
      if (regular_) ApplyAttributes(reopened, settings, false);
      CloseHandle(reopened);
    }
  } else if (inPlace_ && regular_) {
    DeleteFileW(LongPath(finalName_).c_str());
  }
  return ok;
}

void PlacedFile::Discard() {
  if (fd_ < 0) return;
  if (!inPlace_) DeleteByHandle(HandleOf(fd_));
  _close(fd_);
  fd_ = -1;
  if (inPlace_ && regular_) DeleteFileW(LongPath(finalName_).c_str());
  if (owner_ != nullptr) owner_->buffered_ = 0;
}

// ---- ExtractionFolder -----------------------------------------------------------------------

bool ExtractionFolder::Open(const std::string& folder) {
  const std::string root = folder.empty() ? std::string(".") : folder;
  if (rootFd_ >= 0 && root == root_) return true;
  Close();
  // The destination is the host's choice: a link in its path is followed.
  HANDLE handle = CreateFileW(LongPath(root).c_str(), FolderAccess, ShareAllModes, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error_ = static_cast<int>(GetLastError());
    return false;
  }
  const DWORD attributes = AttributesOf(handle);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    error_ = ERROR_DIRECTORY;
    return false;
  }
  rootFd_ = DescriptorOf(handle);
  if (rootFd_ < 0) {
    error_ = ERROR_INVALID_HANDLE;
    return false;
  }
  root_ = root;
  return true;
}

void ExtractionFolder::CloseFoldersFrom(size_t depth) {
  for (size_t i = depth; i < depth_; ++i) {
    if (chain_[i].fd >= 0) _close(chain_[i].fd);
    chain_[i].fd = -1;
  }
  if (depth < depth_) depth_ = depth;
}

bool ExtractionFolder::LastStepWasMissing() const {
  return error_ == ERROR_FILE_NOT_FOUND || error_ == ERROR_PATH_NOT_FOUND;
}

void ExtractionFolder::Close() {
  for (auto item = pending_.rbegin(); item != pending_.rend(); ++item) {
    // The folder itself, opened from its parent without following a link at its name.
    std::string_view relative = item->relative;
    while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
    std::string_view folders, leaf;
    SplitLast(relative, &folders, &leaf);
    int parent = -1;
    if (leaf.empty() || OpenFolders(folders, false, &parent) != PlaceResult::Ok) continue;
    HANDLE folder = INVALID_HANDLE_VALUE;
    if (OpenRelative(HandleOf(parent), leaf, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                     OpenDisposition, DirectoryOnly | BackupIntent, ShareAllModes, &folder) != 0)
      continue;
    if ((AttributesOf(folder) & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      ApplyTime(folder, item->settings);
      ApplyAttributes(folder, item->settings, true);
    }
    CloseHandle(folder);
  }
  pending_.clear();
  CloseFoldersFrom(0);
  if (rootFd_ >= 0) _close(rootFd_);
  rootFd_ = -1;
  root_.clear();
}

int ExtractionFolder::StepInto(int, std::string_view, bool, PlaceResult*) { return -1; }

PlaceResult ExtractionFolder::OpenFolders(std::string_view folders, bool make, int* fd) {
  if (rootFd_ < 0) {
    error_ = ERROR_INVALID_HANDLE;
    return PlaceResult::Failed;
  }
  size_t position = 0;
  size_t depth = 0;
  int current = rootFd_;
  for (std::string_view name = NextComponent(folders, &position); !name.empty();
       name = NextComponent(folders, &position), ++depth) {
    if (depth < depth_ && chain_[depth].name == name) {
      current = chain_[depth].fd;
      continue;
    }
    CloseFoldersFrom(depth);
    if (IsUnsafeComponent(name)) {
      error_ = ERROR_INVALID_NAME;
      return PlaceResult::Failed;
    }
    HANDLE opened = INVALID_HANDLE_VALUE;
    const int refused =
        OpenRelative(HandleOf(current), name, FolderAccess,
                     make ? OpenOrCreateDisposition : OpenDisposition, DirectoryOnly | BackupIntent,
                     ShareAllModes, &opened);
    if (refused != 0) {
      error_ = refused;
      return PlaceResult::Failed;
    }
    // Opened without following it, a link or junction is the reparse point itself.
    if ((AttributesOf(opened) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      CloseHandle(opened);
      error_ = ERROR_CANT_RESOLVE_FILENAME;
      return PlaceResult::ThroughLink;
    }
    const int folderFd = DescriptorOf(opened);
    if (folderFd < 0) {
      error_ = ERROR_INVALID_HANDLE;
      return PlaceResult::Failed;
    }
    if (chain_.size() <= depth) chain_.resize(depth + 1);
    chain_[depth].name.assign(name.data(), name.size());
    chain_[depth].fd = folderFd;
    depth_ = depth + 1;
    current = folderFd;
  }
  *fd = current;
  return PlaceResult::Ok;
}

// Files are made on the calling thread here: NewFile is used.
PlaceResult ExtractionFolder::PrepareDetached(std::string_view, const PlacedSettings&,
                                              DetachedFile*) {
  error_ = ERROR_NOT_SUPPORTED;
  return PlaceResult::Failed;
}

DetachedFile::Folder::~Folder() = default;

int WriteDetached(const DetachedFile&, const char*, size_t, bool* created) {
  *created = false;
  return ERROR_NOT_SUPPORTED;
}

PlaceResult ExtractionFolder::NewFile(std::string_view relative, PlacedFile* file) {
  file->Discard();
  std::string_view folders, leaf;
  int folderFd = -1;
  const PlaceResult opened = OpenLeafFolder(relative, &folders, &leaf, &folderFd);
  if (opened != PlaceResult::Ok) return opened;
  ForgetQueuedLink(relative);
  file->folderPath_ = Join(root_, folders);
  file->finalName_ = Join(file->folderPath_, leaf);
  const HANDLE folder = HandleOf(folderFd);
  HANDLE existing = INVALID_HANDLE_VALUE;
  if (OpenRelative(folder, leaf, FILE_READ_ATTRIBUTES, OpenDisposition, 0, ShareAllModes,
                   &existing) == 0) {
    const DWORD word = AttributesOf(existing);
    CloseHandle(existing);
    if (word != INVALID_FILE_ATTRIBUTES && (word & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (word & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      error_ = FolderInTheWayError();
      return PlaceResult::Failed;
    }
  }
  for (int attempt = 0; attempt < TempAttempts; ++attempt) {
    NextTempName(file->tempName_, sizeof file->tempName_);
    HANDLE made = INVALID_HANDLE_VALUE;
    error_ = OpenRelative(folder, file->tempName_,
                          GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES |
                              SYNCHRONIZE,
                          CreateDisposition, NonDirectoryOnly, FILE_SHARE_READ | FILE_SHARE_DELETE,
                          &made);
    if (error_ == 0) {
      const int fd = DescriptorOf(made);
      if (fd < 0) {
        error_ = ERROR_INVALID_HANDLE;
        return PlaceResult::Failed;
      }
      Attach(file, fd, folderFd, false);
      return PlaceResult::Ok;
    }
    if (error_ != ERROR_FILE_EXISTS && error_ != ERROR_ALREADY_EXISTS) break;
  }
  return PlaceResult::Failed;
}

PlaceResult ExtractionFolder::OpenHostFile(const std::string& path, PlacedFile* file) {
  file->Discard();
  // Opened as it is and then emptied, so that a hidden or read-only file keeps its word and a
  // device (NUL) can be named.
  HANDLE opened = CreateFileW(LongPath(path).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    error_ = static_cast<int>(GetLastError());
    return PlaceResult::Failed;
  }
  if (GetFileType(opened) == FILE_TYPE_DISK) SetEndOfFile(opened);
  const int fd = DescriptorOf(opened);
  if (fd < 0) {
    error_ = ERROR_INVALID_HANDLE;
    return PlaceResult::Failed;
  }
  file->regular_ = GetFileType(HandleOf(fd)) == FILE_TYPE_DISK;
  file->finalName_ = path;
  Attach(file, fd, -1, true);
  return PlaceResult::Ok;
}

PlaceResult ExtractionFolder::CreateLink(std::string_view, const std::string&) {
  // Symbolic links need a privilege most Windows users lack: link entries are not made.
  error_ = ERROR_NOT_SUPPORTED;
  return PlaceResult::Failed;
}

void ExtractionFolder::RemoveLink(std::string_view) {}  // CreateLink makes none

Standing ExtractionFolder::WhatStandsAt(std::string_view relative) {
  Standing standing;
  std::string_view folders, leaf;
  SplitLast(relative, &folders, &leaf);
  int unused = -1;
  if (leaf.empty() || OpenFolders(folders, false, &unused) != PlaceResult::Ok) return standing;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePath(Join(root_, relative)).c_str(), GetFileExInfoStandard,
                            &data))
    return standing;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    standing.kind = Standing::Link;
  } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    standing.kind = Standing::Folder;
  } else {
    standing.kind = Standing::File;
    standing.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
  return standing;
}

bool ExtractionFolder::ReadFileAt(std::string_view relative,
                                  const std::function<bool(const char*, size_t)>& sink) {
  if (WhatStandsAt(relative).kind != Standing::File) return false;
  const int fd = _wopen(WidePath(Join(root_, relative)).c_str(), _O_RDONLY | _O_BINARY);
  if (fd < 0) return false;
  char block[65536];
  bool ok = true;
  for (;;) {
    const int got = _read(fd, block, sizeof block);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    if (!sink(block, static_cast<size_t>(got))) {
      ok = false;
      break;
    }
  }
  _close(fd);
  return ok;
}

}  // namespace kolvane::platform
