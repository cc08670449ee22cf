// Changing an existing file in place, for growing an archive under a rollback journal: the
// file keeps its identity (owner, mode, hard links, links that point to it), so every step
// that makes a change durable is explicit here.
#pragma once

#include <cstdio>
#include <string>

namespace kolvane::platform {

// Opens an existing file for reading and writing at any position ("r+b"), with the writers'
// side of the sharing rule: nullptr when one of our readers holds it (or another writer),
// when it is missing or not writable. Nothing is truncated.
FILE* OpenForUpdate(const std::string& path);

// Creates or truncates a private (mode 0600) file for writing. nullptr on failure.
FILE* CreatePrivateFile(const std::string& path);

// Writes the stream's buffered bytes and has the system put the file's data on the disk.
// (A flush point of the fault seam.)
bool FlushToDisk(FILE* stream);

// Makes the creation, removal or renaming of names in the folder holding `path` durable.
// (A flush point of the fault seam.)
bool FlushFolderOf(const std::string& path);

}  // namespace kolvane::platform
