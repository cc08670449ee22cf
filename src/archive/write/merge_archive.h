// Adds the single entry of a small source archive to an existing target archive. The
// target's entries are copied exactly as stored; the new entry comes last, its local bytes
// after the target's entries and its central record after theirs.
#pragma once

#include <cstdint>
#include <string>

namespace kolvane {

// 0: the target now holds the merged archive.
// -1: the target (which must be writable) or the source cannot be opened, or no temporary
//     file can be made beside the target.
// -2: the source is not a one-entry archive, or the target's layout cannot be rewritten
//     safely (overlapping entries, a directory that disagrees with itself).
// -3: the new content cannot be written, flushed or put in place of the target.
// In every case but 0 the target is byte-for-byte as it was and no temporary file remains.
int32_t MergeArchive(const std::string& targetPath, const std::string& sourcePath);

}  // namespace kolvane
