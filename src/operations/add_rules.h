// The text rules of adding: list syntax, argument resolution against the base folder, entry
// names and entry times. Pure functions over byte strings in the system code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_types.h"

namespace kolvane {

// ---- Lists ----------------------------------------------------------------------------------

// "a ; b;c" -> {"a", "b", "c"}: first every " ;" becomes ";", then every "; " becomes ";"
// (one pass each, so a run of spaces loses only the space next to the semicolon); the text is
// split at the semicolons and an empty item ends the list. Items keep their other spaces.
std::vector<std::string> SplitAddList(std::string_view list);

// Removes leading and trailing white space (space, tab, CR, LF, VT, FF).
std::string TrimWhiteSpace(std::string_view text);

// ---- Arguments ------------------------------------------------------------------------------

// An argument of AddFile made ready for the file system: backslashes turned into slashes,
// the base folder put in front of a relative path, a folder expanded to "folder/*".
struct ResolvedArgument {
  std::string path;          // the full path, slashes only
  size_t basePrefixLength;   // length of the base folder put in front (0: none was)
  bool isPattern;            // holds '*' or '?'
  std::string folderPart;    // the path up to and including its last slash ("" when none)
  std::string mask;          // the rest after the folder part
};

// A path is absolute when it begins with a slash (or a backslash, which is a separator in
// arguments), or on Windows with a drive ("c:"); anything else is relative to the base
// folder when one is set.
bool IsAbsoluteArgument(std::string_view path);

// `isFolder` answers whether a path names an existing folder (the file system's view).
// Without `backslashSeparates` a backslash is kept as part of a name (a host whose paths use
// only '/', as a Linux command line does).
ResolvedArgument ResolveAddArgument(std::string_view trimmedPath, const std::string& basePath,
                                    bool (*isFolder)(const std::string&),
                                    bool backslashSeparates = true);

// A path taken as it is written, for a caller whose paths are names and never lists or
// patterns (a command line, whose shell has expanded them): nothing in it is parsed, not
// ';', '*', '?', backslashes or white space. The base folder goes in front of a relative
// path; an existing folder (or an empty path: the base folder, else the current one) becomes
// a walk of everything below it (isPattern true, mask "*"), anything else one file.
ResolvedArgument ResolveLiteralPath(std::string_view path, const std::string& basePath,
                                    bool (*isFolder)(const std::string&));

// ---- Entry names ----------------------------------------------------------------------------

// Takes a root off a name so that no entry is stored absolute: "c:/" (a drive), "//server/
// share/" (a name with at least four slashes), then any slashes still leading.
std::string RemoveEntryRoot(std::string name);

// The entry name of a file found at `path` (a resolved argument, or one that a walk extended
// with names found on disk, where a backslash is part of a name): the last component when
// paths are not preserved; otherwise the path without the base folder put in front of it.
std::string EntryNameForFile(const std::string& path, size_t basePrefixLength,
                             bool preservePaths);

// The entry name of AddFileFromMemory's Filename: backslashes become slashes; the last
// component when paths are not preserved; otherwise the base folder is taken off when the
// name begins with it, then a drive ("c:") and leading slashes.
std::string EntryNameForMemory(std::string_view filename, const std::string& basePath,
                               bool preservePaths);

// ---- Entry times ----------------------------------------------------------------------------

// The range a DOS date can hold: earlier times become 1 January 1980 00:00:00, later ones
// 31 December 2107 23:59:58. `valid` false (a date that cannot be broken down) gives the
// earliest time.
CalendarTime ClampToDosRange(const CalendarTime& time, bool valid);

}  // namespace kolvane
