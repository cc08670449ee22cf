// File, folder and time services for the operations: file search, the Windows-style
// attribute word, last-write times in local time, folders and the current folder.
// Linux rules: the attribute word has 0x10 for folders, 0x20 for regular files, 0x01 when the
// owner may not write and 0x02 for names beginning with a dot; times are local time (TZ).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/calendar_time.h"

namespace kolvane::platform {

inline constexpr uint32_t AttributeReadOnly = 0x01;
inline constexpr uint32_t AttributeHidden = 0x02;
inline constexpr uint32_t AttributeFolder = 0x10;
inline constexpr uint32_t AttributeArchive = 0x20;


// One match of a file search.
struct FoundFile {
  std::string name;  // the last path component only
  bool isFolder = false;
  uint64_t size = 0;
  uint32_t attributes = 0;
  CalendarTime lastWrite;
  int64_t lastWriteUtc = 0;  // the same time in seconds since 1970 UTC
  uint32_t unixMode = 0;     // st_mode (file type and permissions); 0 where there is none
  bool isLink = false;       // only when links are described as links
};

// Lists the entries of `folder` (empty: the current folder) whose names match `mask`
// (`*` and `?`, compared as the file system compares names: case-sensitive on Linux).
// Only regular files and folders; symbolic links are followed, broken links skipped; "." and
// ".." are never listed. Sorted by name so results do not depend on directory order.
// false when the folder cannot be read.
// With `linksAsLinks` a symbolic link is listed as itself (isLink, its size the length of
// its target) instead of what it points to.
bool FindFiles(const std::string& folder, const std::string& mask, std::vector<FoundFile>* found,
               bool linksAsLinks = false);

// The identity of a folder, for detecting symbolic-link cycles during recursive walks.
struct FolderIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};
bool GetFolderIdentity(const std::string& path, FolderIdentity* identity);
// The same identity for any file (links followed), and for the file an open stream is on;
// two paths or streams with equal identities are one file.
bool GetFileIdentity(const std::string& path, FolderIdentity* identity);
bool GetStreamIdentity(FILE* stream, FolderIdentity* identity);

// Whether `name` matches `mask` as FindFiles matches: `*` any run of characters (also none),
// `?` exactly one character, anything else itself, case-sensitive on Linux.
bool MatchesMask(const std::string& name, const std::string& mask);

// Information about one path (links followed). false when it does not exist.
bool GetFileInfo(const std::string& path, FoundFile* info);
// The same, but a symbolic link is described as itself (see FindFiles).
bool GetLinkInfo(const std::string& path, FoundFile* info);
// The target that the symbolic link at `path` holds. false when it is not a link.
bool ReadLinkTarget(const std::string& path, std::string* target);
// A local time as seconds since 1970 UTC, by the time zone's rules. false when it has none.
bool LocalTimeToUtc(const CalendarTime& time, int64_t* seconds);
bool IsFolder(const std::string& path);
bool PathExists(const std::string& path);

// Sets the last-write (and access) time of a file or folder from a local time.
bool SetLastWriteTime(const std::string& path, const CalendarTime& time);
// Applies the attribute word: 0x01 set clears all write bits of a file (a folder keeps
// them), 0x01 clear restores the owner's write bit; other bits are ignored on disk.
bool SetAttributes(const std::string& path, uint32_t attributes);
uint32_t GetAttributes(const std::string& path);  // 0 when the path does not exist

// Creates one folder (mode 0777 less the umask). true when it exists afterwards.
bool MakeFolder(const std::string& path);
// Creates each folder that `path` passes through: every prefix that ends before a '/' ("a/b/c"
// makes a and a/b; "a/b/" makes a and a/b). Folders that exist or cannot be made are passed
// over.
void MakeFoldersAlong(const std::string& path);
std::string CurrentFolder();
bool ChangeFolder(const std::string& path);

// Opens a file for plain writing ("wb"), creating or truncating it. nullptr on failure.
FILE* CreateOutputFile(const std::string& path);

// The current local time, broken down.
CalendarTime Now();

// The local time of `seconds` since 1970 UTC, broken down (a leap second as 59). false when
// the system cannot convert it. Cheap enough to call per entry of a large archive: the time
// zone is not looked up again each time.
bool UtcToLocalTime(int64_t seconds, CalendarTime* time);

}  // namespace kolvane::platform
