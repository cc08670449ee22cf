// The attribute word that ExtractFile offers for an entry and gives the file it writes, and
// the attributes of entries added from Unix files.
#pragma once

#include <cstdint>

#include "archive/archive_types.h"
#include "archive/unix_mode.h"

namespace kolvane {

// The external attributes as a signed value when they form a plain Windows attribute word
// (0 to 128). Larger or negative values carry host-specific bits, such as a Unix mode in the
// high half; they become 128 (normal), or the read-only bit alone when the entry is
// read-only: its low byte says so, or a Unix mode without the owner's write permission.
int32_t OfferedAttributes(const EntryInfo& info);

// The external attributes of an entry added from a Unix file: its mode in the high half and
// the Windows attribute word in the low byte. A read-only word clears the mode's write bits,
// so that both halves agree.
uint32_t UnixExternalAttributes(uint32_t mode, uint32_t attributeWord);

}  // namespace kolvane
