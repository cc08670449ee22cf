// The text rules of adding (see add_rules.h): list syntax, argument resolution, entry names
// and entry times.
#include "operations/add_rules.h"

#include <algorithm>

#include "platform/base_path.h"

namespace kolvane {

// The list syntax of AddFile: items separated by semicolons, spaces next to them dropped.
namespace {

// Replaces every `from` by `to`, scanning left to right once (replacements are not rescanned).
std::string ReplaceEach(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  result.reserve(text.size());
  size_t start = 0;
  for (size_t found; (found = text.find(from, start)) != std::string_view::npos;
       start = found + from.size()) {
    result.append(text.substr(start, found - start));
    result.append(to);
  }
  result.append(text.substr(start));
  return result;
}

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::vector<std::string> SplitAddList(std::string_view list) {
  std::string joined = ReplaceEach(ReplaceEach(list, " ;", ";"), "; ", ";");
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t end = joined.find(';', start);
    std::string item = joined.substr(start, end == std::string::npos ? end : end - start);
    if (item.empty()) break;
    items.push_back(std::move(item));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return items;
}

std::string TrimWhiteSpace(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && IsWhiteSpace(text[first])) ++first;
  while (last > first && IsWhiteSpace(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

// How an AddFile argument becomes a file-system path and how a path becomes an entry name.
namespace {

std::string WithSlashes(std::string_view text) {
  std::string result(text);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string LastComponent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsPattern(std::string_view path) { return path.find_first_of("*?") != std::string::npos; }

}  // namespace

bool IsAbsoluteArgument(std::string_view path) {
  return !path.empty() && (path[0] == '/' || path[0] == '\\' || platform::BeginsWithDrive(path));
}

ResolvedArgument ResolveAddArgument(std::string_view trimmedPath, const std::string& basePath,
                                    bool (*isFolder)(const std::string&),
                                    bool backslashSeparates) {
  ResolvedArgument resolved;
  resolved.path = backslashSeparates ? WithSlashes(trimmedPath) : std::string(trimmedPath);
  resolved.basePrefixLength = 0;
  const bool absolute = backslashSeparates ? IsAbsoluteArgument(resolved.path)
                                           : !resolved.path.empty() && resolved.path[0] == '/';
  if (!basePath.empty() && !absolute) {
    std::string base = backslashSeparates ? WithSlashes(basePath) : basePath;
    resolved.path = base + resolved.path;
    resolved.basePrefixLength = base.size();
  }
  // A trailing separator names a folder's content; so does a bare folder name.
  if (!resolved.path.empty() && resolved.path.back() == '/') {
    resolved.path += '*';
  } else if (!IsPattern(resolved.path) && isFolder(resolved.path)) {
    resolved.path += "/*";
  }
  resolved.isPattern = IsPattern(resolved.path);
  size_t slash = resolved.path.rfind('/');
  size_t split = slash == std::string::npos ? 0 : slash + 1;
  resolved.folderPart = resolved.path.substr(0, split);
  resolved.mask = resolved.path.substr(split);
  return resolved;
}

ResolvedArgument ResolveLiteralPath(std::string_view path, const std::string& basePath,
                                    bool (*isFolder)(const std::string&)) {
  ResolvedArgument resolved;
  resolved.path = std::string(path);
  resolved.basePrefixLength = 0;
  if (!basePath.empty() && (resolved.path.empty() || resolved.path[0] != '/')) {
    resolved.path.insert(0, basePath);
    resolved.basePrefixLength = basePath.size();
  }
  resolved.isPattern = resolved.path.empty() || isFolder(resolved.path);
  if (resolved.isPattern) {
    // The walk lists the folder itself; its mask matches every name, whatever it holds.
    resolved.folderPart = resolved.path;
    if (!resolved.folderPart.empty() && resolved.folderPart.back() != '/')
      resolved.folderPart += '/';
    resolved.mask = "*";
    resolved.path = resolved.folderPart;
    resolved.path += '*';
  }
  return resolved;
}

std::string RemoveEntryRoot(std::string name) {
  if (name.size() >= 2 && name[1] == ':') {
    name.erase(0, std::min<size_t>(3, name.size()));
  } else if (name.size() >= 2 && name[0] == '/' && name[1] == '/') {
    // //server/share/ is the root of a network path; fewer than four slashes leave it.
    size_t slash = 1;
    for (int seen = 2; seen < 4 && slash != std::string::npos; ++seen)
      slash = name.find('/', slash + 1);
    if (slash != std::string::npos) name.erase(0, slash + 1);
  }
  size_t slashes = name.find_first_not_of('/');
  name.erase(0, slashes == std::string::npos ? name.size() : slashes);
  return name;
}

std::string EntryNameForFile(const std::string& path, size_t basePrefixLength,
                             bool preservePaths) {
  std::string name = path;
  if (!preservePaths) return LastComponent(name);
  name.erase(0, std::min(basePrefixLength, name.size()));
  return RemoveEntryRoot(std::move(name));
}

std::string EntryNameForMemory(std::string_view filename, const std::string& basePath,
                               bool preservePaths) {
  std::string name = WithSlashes(filename);
  if (!preservePaths) return LastComponent(name);
  std::string base = WithSlashes(basePath);
  if (!base.empty() && name.compare(0, base.size(), base) == 0) name.erase(0, base.size());
  if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
  size_t slashes = name.find_first_not_of('/');
  name.erase(0, slashes == std::string::npos ? name.size() : slashes);
  return name;
}

// Entry times limited to what a DOS date and time can hold.
CalendarTime ClampToDosRange(const CalendarTime& time, bool valid) {
  const CalendarTime earliest;  // 1 January 1980, 00:00:00
  if (!valid || time.year < 1980) return earliest;
  if (time.year > 2107) return CalendarTime{2107, 12, 31, 23, 59, 58};
  return time;
}

}  // namespace kolvane
