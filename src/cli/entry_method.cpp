/*
 * Explains in words why an entry's method cannot be decoded, with an empty string meaning that it
 * can.
 */
#include "cli/entry_method.h"

#include "archive/archive_types.h"

namespace kolvane::cli {

namespace {

// Method numbers of the ZIP format's application note.
constexpr uint32_t MethodAesEncrypted = 99;

// Returns nullptr for a number without a name here; 99 is handled by the caller.
const char* MethodName(uint32_t method) {
  switch (method) {
    case 1: return "shrunk";
    case 2: case 3: case 4: case 5: return "reduced";
    case 6: return "imploded";
    case 9: return "deflate64";
    case 12: return "bzip2";
    case 14: return "lzma";
    case 93: return "zstd";
    case 95: return "xz";
    case 98: return "ppmd";
    default: return nullptr;
  }
}

}  // namespace

std::string UnsupportedMethodText(const CatalogEntry& entry) {
  // Folders pass whatever their method number says.
  if (entry.isFolder || entry.method == MethodStored || entry.method == MethodDeflated) return "";
  if (entry.method == MethodAesEncrypted)
    return "AES encryption (method 99) is not supported";
  const char* name = MethodName(entry.method);
  std::string text = "compression method " + std::to_string(entry.method);
  // Method 14 gives "compression method 14 (lzma) is not supported"; an unnamed 97 leaves out the
  // brackets, as append must not get a null pointer.
  if (name != nullptr) text.append(" (").append(name).append(")");
  return text + " is not supported";
}

}  // namespace kolvane::cli
