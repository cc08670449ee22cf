// Changing an existing file in place, for growing an archive under a rollback journal: the
// file keeps its identity (owner, mode, hard links, links that point to it), so every step
// that makes a change durable is explicit here.
#pragma once

#include <cstdio>
#include <string>

namespace kolvane::platform {

// Opens an existing file for reading and writing at any position ("r+b"), with the writers'
// side of the sharing rule: nullptr when a reader holds it (or another writer), when it is
// missing or not writable. Nothing is truncated.
FILE* OpenForUpdate(const std::string& path);

// Creates a private (mode 0600) file for writing; nullptr when anything is at `path` already
// (a symbolic link included) or on failure.
FILE* CreatePrivateFile(const std::string& path);

// Opens the rollback journal at `path` for reading, never through a symbolic link; nullptr
// when it cannot, `present` telling whether something is at the name all the same.
FILE* OpenJournal(const std::string& path, bool* present);

// Whether this process may apply the journal open on `journal` to the file open on
// `archive`: the process owns the file or is the administrator, and the journal is a regular
// file of one link, owned by the file's owner and writable by no one else. With no archive
// (it is gone), whether the journal is this process's own.
bool MayApplyJournal(FILE* journal, FILE* archive);

// Writes the stream's buffered bytes and has the system put the file's data on the disk.
// (A flush point of the fault seam.)
bool FlushToDisk(FILE* stream);

// Makes the creation, removal or renaming of names in the folder holding `path` durable.
// (A flush point of the fault seam.)
bool FlushFolderOf(const std::string& path);

}  // namespace kolvane::platform
