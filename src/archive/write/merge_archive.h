// Adds the single entry of a small source archive (or the first entries of one) to an
// existing target archive. The target's entries are copied exactly as stored; the new
// entries come last, in their order, their local bytes after the target's entries and their
// central records after theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/archive_types.h"

namespace kolvane {

// Ok: the target now holds the merged archive.
// IoError: the target (which must be writable) or the source cannot be opened, or no
//     temporary file can be made beside the target.
// BadArchive: the source is not a one-entry archive, or the target's layout cannot be
//     rewritten safely (overlapping entries, a directory that disagrees with itself).
// WriteFailed: the new content cannot be written, flushed or put in place of the target.
// In every case but Ok the target is byte-for-byte as it was and no temporary file remains.
// `systemError` (may be null) gets the cause beside IoError and WriteFailed: the system's
// error number of the step that failed (0 when it was no system call's, and after Ok or
// BadArchive).
// With replaceSameName the target's entries whose stored name equals the new entry's (bytes
// compared exactly) are left out of the same rewrite.
ArchiveResult MergeArchive(const std::string& targetPath, const std::string& sourcePath,
                           bool replaceSameName = false, int* systemError = nullptr);

// MergeArchive of the first `count` entries (at least one) of the source, in its directory
// order, in one rewrite: the same archive as merging them one at a time. With
// replaceSameName an entry whose name a later one of them has is left out too. BadArchive
// also when the source holds fewer entries.
ArchiveResult MergeEntries(const std::string& targetPath, const std::string& sourcePath,
                           size_t count, bool replaceSameName = false, int* systemError = nullptr);

// Puts a copy of the archive at `sourcePath` in place of the file at `targetPath` (created
// when missing), under the target's rewrite lock. Ok; IoError when either cannot be opened or the
// copy cannot be written or put in place (the target is then as it was), with the cause in
// `systemError` (may be null) as MergeArchive gives it.
ArchiveResult CopyArchiveOver(const std::string& sourcePath, const std::string& targetPath,
                              int* systemError = nullptr);

}  // namespace kolvane
