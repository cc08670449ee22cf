#include "cli/entry_method.h"

#include "archive/method_support.h"

namespace kolvane::cli {

std::string UnsupportedMethodText(const CatalogEntry& entry) {
  return entry.isFolder ? "" : MethodRefusal(entry.method);
}

}  // namespace kolvane::cli
