// File search, attribute words, last-write times and folders on POSIX systems.
#include "platform/file_system.h"
#include "platform/mask_match.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvane::platform {

namespace {

// Turns seconds since 1970 into local calendar time. struct tm counts years from 1900 and months
// from 0, so tm_year 124 and tm_mon 0 come out as 2024 and 1. When localtime_r fails, the caller
// gets a default CalendarTime and no error.
CalendarTime BreakDown(time_t seconds) {
  struct tm parts {};
  CalendarTime time;
  if (localtime_r(&seconds, &parts) == nullptr) return time;
  time.year = parts.tm_year + 1900;
  time.month = parts.tm_mon + 1;
  time.day = parts.tm_mday;
  time.hour = parts.tm_hour;
  time.minute = parts.tm_min;
  time.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second is not a DOS second
  return time;
}

// Trailing slashes are ignored: for "a/b//" end drops to 3, the last slash before it is at 1, and
// the result is "b". A path of slashes alone gives an empty name, as does an empty path.
std::string LastComponent(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  size_t slash = path.rfind('/', end - 1);
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, end - start);
}

// Read-only looks at the owner's write bit alone, so mode 0444 sets it and 0644 does not. Hidden
// comes from the name's leading dot, since POSIX keeps no such flag.
uint32_t AttributeWord(const struct stat& info, const std::string& name) {
  uint32_t word = S_ISDIR(info.st_mode) ? AttributeFolder : AttributeArchive;
  if ((info.st_mode & S_IWUSR) == 0) word |= AttributeReadOnly;
  if (!name.empty() && name[0] == '.') word |= AttributeHidden;
  return word;
}

// Fills `found` from stat (links followed, or with `linksAsLinks` described as themselves);
// false for anything but a regular file, a folder or (so described) a link.
bool Describe(const std::string& path, const std::string& name, FoundFile* found,
              bool linksAsLinks = false) {
  struct stat info;
  // stat fails on a link whose target is gone, so such a link is left out unless links are
  // described as themselves.
  if ((linksAsLinks ? lstat(path.c_str(), &info) : stat(path.c_str(), &info)) != 0) return false;
  // Can be true only after lstat; stat has already followed the link.
  const bool isLink = S_ISLNK(info.st_mode);
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !isLink) return false;
  found->name = name;
  found->isFolder = S_ISDIR(info.st_mode);
  found->isLink = isLink;
  found->size = found->isFolder ? 0 : static_cast<uint64_t>(info.st_size);
  found->attributes = isLink ? AttributeArchive : AttributeWord(info, name);
  found->lastWrite = BreakDown(info.st_mtime);
  found->lastWriteUtc = static_cast<int64_t>(info.st_mtime);
  found->unixMode = static_cast<uint32_t>(info.st_mode);
  return true;
}

// An inode number is unique only within its device, so both are needed to tell whether two paths
// reach the same file.
FolderIdentity IdentityOf(const struct stat& info) {
  FolderIdentity identity;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  return identity;
}

// Every other character than `*` and `?` matches itself.
bool MaskMatches(const char* name, const char* mask) {
  return WildcardMatches(name, mask, [](char a, char b) { return a == b; });
}

// An empty folder leaves the name relative to the current folder, and a folder ending in a slash
// gets no second one: "/" and "b" give "/b".
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

// False means only that the folder could not be opened. A plain name that is not there, or a mask
// that matches nothing, returns true with an empty list, so callers must look at `found` as well.
bool FindFiles(const std::string& folder, const std::string& mask, std::vector<FoundFile>* found,
               bool linksAsLinks) {
  found->clear();
  if (mask.find_first_of("*?") == std::string::npos) {
    // A plain name: look it up directly instead of reading the whole folder.
    FoundFile one;
    // These give no result, in line with the wildcard search below, which skips both dot entries.
    if (mask.empty() || mask == "." || mask == "..") return true;
    if (Describe(JoinPath(folder, mask), mask, &one, linksAsLinks)) found->push_back(one);
    return true;
  }
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return false;
  while (struct dirent* item = readdir(listing)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    if (!MaskMatches(name.c_str(), mask.c_str())) continue;
    FoundFile one;
    if (Describe(JoinPath(folder, name), name, &one, linksAsLinks))
      found->push_back(std::move(one));
  }
  closedir(listing);
  // readdir promises no order; sorting by bytes makes the result repeatable, with "B" before "a".
  std::sort(found->begin(), found->end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return true;
}

bool GetFolderIdentity(const std::string& path, FolderIdentity* identity) {
  struct stat info;
  // An empty path stands for the current folder, as in FindFiles.
  if (stat(path.empty() ? "." : path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  *identity = IdentityOf(info);
  return true;
}

bool GetFileIdentity(const std::string& path, FolderIdentity* identity) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  *identity = IdentityOf(info);
  return true;
}

// Asks the open descriptor and not a path, so the answer holds even if the file has been renamed
// since it was opened.
bool GetStreamIdentity(FILE* stream, FolderIdentity* identity) {
  struct stat info;
  if (stream == nullptr || fstat(fileno(stream), &info) != 0) return false;
  *identity = IdentityOf(info);
  return true;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  return MaskMatches(name.c_str(), mask.c_str());
}

// Size, times and attributes come from a link's target, but the name is the one in `path`.
bool GetFileInfo(const std::string& path, FoundFile* info) {
  return Describe(path, LastComponent(path), info);
}

bool GetLinkInfo(const std::string& path, FoundFile* info) {
  return Describe(path, LastComponent(path), info, true);
}

bool ReadLinkTarget(const std::string& path, std::string* target) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    // readlink cuts a long target short without saying so and adds no terminator. A result that
    // fills the buffer, 256 of 256 bytes, may therefore be incomplete, and is read again with 512.
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      *target = std::move(buffer);
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// mktime normalises fields that are out of range instead of refusing them: 30 February 2023 is
// taken as 2 March.
bool LocalTimeToUtc(const CalendarTime& time, int64_t* seconds) {
  struct tm parts {};
  parts.tm_year = time.year - 1900;
  parts.tm_mon = time.month - 1;
  parts.tm_mday = time.day;
  parts.tm_hour = time.hour;
  parts.tm_min = time.minute;
  parts.tm_sec = time.second;
  parts.tm_isdst = -1;  // the time zone's rules decide summer time
  // -1 is also a valid result, the last second before 1970 in UTC, so errno has to be cleared here
  // to tell it from a failure.
  errno = 0;
  time_t value = mktime(&parts);
  if (value == static_cast<time_t>(-1) && errno != 0) return false;
  *seconds = static_cast<int64_t>(value);
  return true;
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

bool SetLastWriteTime(const std::string& path, const CalendarTime& time) {
  int64_t seconds = 0;
  if (!LocalTimeToUtc(time, &seconds)) return false;
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = 0;
  // utimensat takes the access time first and the write time second; both are set to the same
  // moment.
  times[1] = times[0];
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Only the read-only bit has an effect. Setting it turns 0664 into 0444; clearing it gives back
// the owner's write bit alone, so 0444 becomes 0644.
bool SetAttributes(const std::string& path, uint32_t attributes) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  // Keeps the permission, set-id and sticky bits and drops the file type, which chmod does not
  // take.
  mode_t mode = info.st_mode & 07777;
  // A folder's read-only bit does not stop files being made in it (as on Windows), so it
  // keeps its write bits.
  if ((attributes & AttributeReadOnly) != 0 && !S_ISDIR(info.st_mode))
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  // chmod is refused to anyone but the owner or a privileged user, so a file already in the wanted
  // state succeeds without it.
  if (mode == (info.st_mode & 07777)) return true;
  return chmod(path.c_str(), mode) == 0;
}

// 0 means the path could not be examined; links are followed.
uint32_t GetAttributes(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return 0;
  return AttributeWord(info, LastComponent(path));
}

bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  // A folder that already exists counts as made, also when another process made it first; a file
  // of that name does not.
  return errno == EEXIST && IsFolder(path);
}

// Makes each folder that a slash follows: "a/b/c.txt" makes "a", then "a/b", and leaves "c.txt"
// alone. Failures are not reported, so the caller learns of them when it uses the path.
void MakeFoldersAlong(const std::string& path) {
  for (size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    // A slash at 0 is the root, which would leave an empty name to make.
    if (slash > 0) MakeFolder(path.substr(0, slash));
  }
}

std::string CurrentFolder() {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(buffer.find('\0'));
      return buffer;
    }
    // ERANGE alone means the buffer was too small; any other error gives an empty string.
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

// The current folder belongs to the whole process, so this changes what relative paths mean in
// every thread.
bool ChangeFolder(const std::string& path) { return chdir(path.c_str()) == 0; }

// An existing file is emptied as soon as it is opened.
FILE* CreateOutputFile(const std::string& path) { return fopen(path.c_str(), "wb"); }

CalendarTime Now() { return BreakDown(time(nullptr)); }

bool UtcToLocalTime(int64_t seconds, CalendarTime* time) {
  const time_t moment = static_cast<time_t>(seconds);
  // Where time_t is narrower than 64 bits, a value that does not survive the round trip is refused
  // instead of wrapping to another date.
  if (static_cast<int64_t>(moment) != seconds) return false;
  struct tm parts {};
  if (localtime_r(&moment, &parts) == nullptr) return false;
  time->year = parts.tm_year + 1900;
  time->month = parts.tm_mon + 1;
  time->day = parts.tm_mday;
  time->hour = parts.tm_hour;
  time->minute = parts.tm_min;
  time->second = parts.tm_sec > 59 ? 59 : parts.tm_sec;  // a leap second is not a DOS second
  return true;
}

}  // namespace kolvane::platform
