// Turns the single entry of a freshly written one-entry archive into a traditionally
// encrypted one: flag bit 0 set, a 12-byte encryption header in front of the stored data,
// the stored data encoded, and the compressed size and the directory offset grown by 12.
// The data is not decompressed or recompressed.
#pragma once

#include <cstdint>
#include <string>

#include "archive/archive_types.h"

namespace kolvane {

// Ok: the destination holds the encrypted archive (created, or replaced in one step).
// IoError: the source cannot be opened or read.
// WriteFailed: the destination cannot be made, written or put in place.
// DataCutShort: the source ended inside the entry.
// BadArchive: the source is not a one-entry archive with an unencrypted entry
//     without data descriptor (by its local header and its central record), or its record
//     would end the new directory like a ZIP64 locator (see EndsLikeZip64Locator).
// On anything but Ok no destination file is left behind (an existing one is unchanged). The
// source is never changed. `systemError` (may be null) gets the cause beside IoError and
// WriteFailed: the system's error number of the step that failed (0 when it was no system
// call's).
ArchiveResult EncryptArchive(const std::string& sourcePath, const std::string& destinationPath,
                             const char* password, int* systemError = nullptr);

}  // namespace kolvane
