// Adds the single entry of a small source archive to an existing archive in place: its local
// bytes go where the old central directory began, followed by the old central records, its
// record and the end records. The cost is the new entry and the directory, whatever the size
// of the archive, and the file stays the same file (owner, mode, hard links, links to it).
// A rollback journal (see rollback_journal.h) makes the append all or nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/archive_types.h"

namespace kolvane {

// The results of MergeArchive, with the same promise: in every case but Ok the
// archive is byte-for-byte as it was (rolled back at once, or by its next rewrite when even
// the rollback failed). The entries are rewritten by MergeArchive instead with replaceSameName
// and an entry of the new entry's name in the archive (which that drops), when a reader holds
// the archive, and when a journal that does not belong to it takes the journal's name.
// `systemError` (may be null) gets the cause beside IoError and WriteFailed, as MergeArchive gives it.
ArchiveResult GrowArchive(const std::string& targetPath, const std::string& sourcePath,
                          bool replaceSameName = false, int* systemError = nullptr);

// GrowArchive of the first `count` entries (at least one) of the source, lying one after
// another in it, in one append: the same archive as growing it by them one at a time. An
// entry that would replace another (replaceSameName), in the archive or among them, makes
// it MergeEntries instead.
ArchiveResult GrowEntries(const std::string& targetPath, const std::string& sourcePath,
                          size_t count, bool replaceSameName = false, int* systemError = nullptr);

}  // namespace kolvane
