// Extraction below a destination on Windows. Without openat, each folder of a path is
// looked at by its path: one that is a reparse point (a symbolic link or a junction) is never
// entered, and files are created CREATE_NEW under a temporary name and moved over their final
// name, which replaces a link there instead of writing through it. Unlike the POSIX side this
// is not proof against a folder being swapped for a junction between the look and the use.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>


#include "platform/extraction_folder.h"
#include "platform/extraction_folder_os.h"
#include "platform/extraction_paths.h"
#include "platform/windows/open_files_windows.h"
#include "platform/windows/wide_text.h"

namespace kolvane::platform {

namespace {

constexpr uint64_t FileTimeUnixEpoch = 116444736000000000ull;  // 100 ns steps since 1601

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
void ApplyAttributes(const std::string& path, const PlacedSettings& settings, bool isFolder) {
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
  SetFileAttributesW(WidePath(path).c_str(), word == 0 ? FILE_ATTRIBUTE_NORMAL : word);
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

// ---- PlacedFile -----------------------------------------------------------------------------

bool PlacedFile::Finish(const PlacedSettings& settings) {
  if (fd_ < 0) return false;
  bool ok = error_ == 0 && Flush();
  if (ok) ApplyTime(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)), settings);
  if (_close(fd_) != 0 && ok) {
    ok = false;
    error_ = static_cast<int>(_doserrno);
  }
  fd_ = -1;
  const std::string temp = Join(folderPath_, tempName_);
  const std::string& target = inPlace_ ? finalName_ : temp;
  if (!inPlace_ && ok) {
    // A read-only file at the final name would refuse to be replaced.
    const std::wstring final = WidePath(finalName_);
    const DWORD existing = GetFileAttributesW(final.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0)
      SetFileAttributesW(final.c_str(), existing & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // A file that this process holds open (the archive being read, say) is set aside for
    // the move, which Windows refuses over an open file.
    const std::wstring from = WidePath(temp);
    DWORD moveError = 0;
    if (!WithOpenFilesSetAside(final.c_str(), [&] {
          if (MoveFileExW(from.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
            return true;
          moveError = GetLastError();
          return false;
        })) {
      ok = false;
      error_ = static_cast<int>(moveError);
    }
  }
  if (ok) {
    ApplyAttributes(finalName_, settings, false);
  } else if (!inPlace_ || regular_) {
    DeleteFileW(WidePath(target).c_str());
  }
  return ok;
}

void PlacedFile::Discard() {
  if (fd_ < 0) return;
  _close(fd_);
  fd_ = -1;
  if (!inPlace_)
    DeleteFileW(WidePath(Join(folderPath_, tempName_)).c_str());
  else if (regular_)
    DeleteFileW(WidePath(finalName_).c_str());
  if (owner_ != nullptr) owner_->buffered_ = 0;
}

// ---- ExtractionFolder -----------------------------------------------------------------------

bool ExtractionFolder::Open(const std::string& folder) {
  const std::string root = folder.empty() ? std::string(".") : folder;
  if (rootFd_ >= 0 && root == root_) return true;
  Close();
  const DWORD attributes = GetFileAttributesW(WidePath(root).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error_ = attributes == INVALID_FILE_ATTRIBUTES ? static_cast<int>(GetLastError())
                                                   : ERROR_DIRECTORY;
    return false;
  }
  rootFd_ = 0;  // open: the root is used by its path
  root_ = root;
  return true;
}

void ExtractionFolder::CloseFoldersFrom(size_t depth) {
  if (depth < depth_) depth_ = depth;
}

bool ExtractionFolder::LastStepWasMissing() const {
  return error_ == ERROR_FILE_NOT_FOUND || error_ == ERROR_PATH_NOT_FOUND;
}

void ExtractionFolder::Close() {
  for (auto item = pending_.rbegin(); item != pending_.rend(); ++item) {
    int fd = -1;
    if (OpenFolders(item->relative, false, &fd) != PlaceResult::Ok) continue;
    const std::string path = Join(root_, item->relative);
    HANDLE folder = CreateFileW(WidePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr);
    if (folder != INVALID_HANDLE_VALUE) {
      ApplyTime(folder, item->settings);
      CloseHandle(folder);
    }
    ApplyAttributes(path, item->settings, true);
  }
  pending_.clear();
  CloseFoldersFrom(0);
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
  std::string path = root_;
  for (std::string_view name = NextComponent(folders, &position); !name.empty();
       name = NextComponent(folders, &position), ++depth) {
    path = Join(path, name);
    if (depth < depth_ && chain_[depth].name == name) continue;
    CloseFoldersFrom(depth);
    if (IsUnsafeComponent(name)) {
      error_ = ERROR_INVALID_NAME;
      return PlaceResult::Failed;
    }
    const std::wstring wide = WidePath(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && make && CreateDirectoryW(wide.c_str(), nullptr))
      attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      error_ = static_cast<int>(GetLastError());
      return PlaceResult::Failed;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      error_ = ERROR_CANT_RESOLVE_FILENAME;
      return PlaceResult::ThroughLink;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      error_ = ERROR_DIRECTORY;
      return PlaceResult::Failed;
    }
    if (chain_.size() <= depth) chain_.resize(depth + 1);
    chain_[depth].name.assign(name.data(), name.size());
    chain_[depth].fd = 0;
    depth_ = depth + 1;
  }
  *fd = 0;
  return PlaceResult::Ok;
}

PlaceResult ExtractionFolder::NewFile(std::string_view relative, PlacedFile* file) {
  file->Discard();
  std::string_view folders, leaf;
  int unused = -1;
  const PlaceResult opened = OpenLeafFolder(relative, &folders, &leaf, &unused);
  if (opened != PlaceResult::Ok) return opened;
  ForgetQueuedLink(relative);
  file->folderPath_ = Join(root_, folders);
  file->finalName_ = Join(file->folderPath_, leaf);
  const DWORD existing = GetFileAttributesW(WidePath(file->finalName_).c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (existing & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    error_ = ERROR_ACCESS_DENIED;  // what Windows gives for a folder opened as a file
    return PlaceResult::Failed;
  }
  for (int attempt = 0; attempt < TempAttempts; ++attempt) {
    NextTempName(file->tempName_, sizeof file->tempName_);
    HANDLE made = CreateFileW(WidePath(Join(file->folderPath_, file->tempName_)).c_str(),
                              GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    error_ = static_cast<int>(GetLastError());
    const int fd = DescriptorOf(made);
    if (fd >= 0) {
      error_ = 0;
      Attach(file, fd, -1, false);  // the folder is used by its path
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
  HANDLE opened = CreateFileW(WidePath(path).c_str(), GENERIC_WRITE,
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
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  file->regular_ = attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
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
