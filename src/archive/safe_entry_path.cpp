#include "archive/safe_entry_path.h"

#include <vector>

namespace kolvane {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Splits at both kinds of separator; empty components (from doubled separators) are kept
// out.
std::vector<std::string> Components(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (!IsSeparator(c)) {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(part);
      part.clear();
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

std::string MakeSafeEntryPath(const std::string& storedName) {
  std::string name = storedName;
  size_t skipComponents = 0;
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') {
    name.erase(0, 2);  // a drive, with or without its root
  } else if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {
    skipComponents = 2;  // a network share: server and share name
  }

  std::string safe;
  std::vector<std::string> parts = Components(name);
  for (size_t i = skipComponents; i < parts.size(); ++i) {
    if (parts[i] == "." || parts[i] == "..") continue;
    if (!safe.empty()) safe += '/';
    safe += parts[i];
  }
  if (!safe.empty() && !storedName.empty() && IsSeparator(storedName.back())) safe += '/';
  return safe;
}

}  // namespace kolvane
