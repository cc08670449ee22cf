// Turns the single entry of a freshly written one-entry archive into a traditionally
// encrypted one: flag bit 0 set, a 12-byte encryption header in front of the stored data,
// the stored data encoded, and the compressed size and the directory offset grown by 12.
// The data is not decompressed or recompressed.
#pragma once

#include <cstdint>
#include <string>

namespace kolvane {

// 0: the destination holds the encrypted archive (created, or replaced in one step).
// -1: the source cannot be opened, or the destination cannot be made or written.
// -2: reading the source failed inside the entry data.
// -3: the source ended inside the entry data.
// BadArchive (-103): the source is not a one-entry archive with an unencrypted entry
//     without data descriptor (by its local header and its central record), or its record
//     would end the new directory like a ZIP64 locator (see EndsLikeZip64Locator).
// On anything but 0 no destination file is left behind (an existing one is unchanged). The
// source is never changed. `systemError` (may be null) gets the cause beside -1 and -2: the
// system's error number of the step that failed (0 when it was no system call's).
int32_t EncryptArchive(const std::string& sourcePath, const std::string& destinationPath,
                       const char* password, int* systemError = nullptr);

}  // namespace kolvane
