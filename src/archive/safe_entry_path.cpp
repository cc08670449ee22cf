#include "archive/safe_entry_path.h"

#include <algorithm>
#include <string_view>

namespace kolvane {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string MakeSafeEntryPath(const std::string& storedName) {
  std::string_view name = storedName;
  size_t skipComponents = 0;
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') {
    name.remove_prefix(2);  // a drive, with or without its root
  } else if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {
    skipComponents = 2;  // a network share: server and share name
  }

  // One pass over the components (split at both kinds of separator, empty ones left out),
  // straight into the result: called once per extracted entry.
  std::string safe;
  safe.reserve(name.size() + 1);
  size_t position = 0;
  size_t seen = 0;
  while (position < name.size()) {
    while (position < name.size() && IsSeparator(name[position])) ++position;
    const size_t start = position;
    while (position < name.size() && !IsSeparator(name[position])) ++position;
    const std::string_view part = name.substr(start, position - start);
    if (part.empty()) break;
    if (seen++ < skipComponents || part == "." || part == "..") continue;
    if (!safe.empty()) safe += '/';
    safe.append(part);
  }
  if (!safe.empty() && !storedName.empty() && IsSeparator(storedName.back())) safe += '/';
  return safe;
}

std::string EntryDestinationPath(const std::string& storedName, bool keepFolders) {
  std::string name = storedName;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (!keepFolders) name.erase(0, name.rfind('/') + 1);  // npos + 1 is 0: nothing erased
  return MakeSafeEntryPath(name);
}

}  // namespace kolvane
