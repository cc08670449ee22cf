// The path steps that every platform's extraction folder shares: components of a relative
// path, and its split into folders and last component.
#pragma once

#include <cstddef>
#include <string_view>

namespace kolvane::platform {

// The next component of `path` at *position, skipping empty ones ("a//b"); empty at the end.
inline std::string_view NextComponent(std::string_view path, size_t* position) {
  while (*position < path.size() && path[*position] == '/') ++*position;
  const size_t start = *position;
  while (*position < path.size() && path[*position] != '/') ++*position;
  return path.substr(start, *position - start);
}

inline bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

// Splits `relative` into its folder part and its last component ("a/b/" gives "a" and "b").
inline void SplitLast(std::string_view relative, std::string_view* folders,
                      std::string_view* leaf) {
  while (!relative.empty() && relative.back() == '/') relative.remove_suffix(1);
  const size_t slash = relative.rfind('/');
  if (slash == std::string_view::npos) {
    *folders = std::string_view();
    *leaf = relative;
  } else {
    *folders = relative.substr(0, slash);
    *leaf = relative.substr(slash + 1);
  }
}

}  // namespace kolvane::platform
