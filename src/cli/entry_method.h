// The reading commands refuse an entry whose method this build does not decode, by the
// method's name, before they read or write anything for it.
#pragma once

#include <string>

#include "cli/entry_catalog.h"

namespace kolvane::cli {

// Why the entry's data cannot be decoded ("compression method 1 (shrunk) is not supported",
// "compression method 12 (bzip2) is not in this build"), or "" when it can, and for
// folders, which have no data.
std::string UnsupportedMethodText(const CatalogEntry& entry);

}  // namespace kolvane::cli
