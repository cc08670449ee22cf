// The compression methods that other tools write and this reader does not decode, named as
// users know them: the reading commands refuse such an entry by its method before they read
// or write anything for it.
#pragma once

#include <string>

#include "cli/entry_catalog.h"

namespace kolvane::cli {

// Why the entry's data cannot be decoded ("compression method 12 (bzip2) is not supported"),
// or "" when it can: stored and deflated data, and folders, which have none.
std::string UnsupportedMethodText(const CatalogEntry& entry);

}  // namespace kolvane::cli
