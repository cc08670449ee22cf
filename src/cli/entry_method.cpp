#include "cli/entry_method.h"

#include "archive/method_support.h"
#include "archive/zip_format.h"

namespace kolvane::cli {

std::string UnsupportedMethodText(const CatalogEntry& entry) {
  if (entry.isFolder) return "";
  const uint32_t needed = entry.versionNeeded & 0xff;
  if (needed > zipformat::HighestVersionRead)
    return "needs version " + std::to_string(needed / 10) + "." + std::to_string(needed % 10) +
           " to extract (this reader goes to " + std::to_string(zipformat::HighestVersionRead / 10) +
           "." + std::to_string(zipformat::HighestVersionRead % 10) + ")";
  return MethodRefusal(entry.method);
}

}  // namespace kolvane::cli
