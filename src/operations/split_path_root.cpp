/*
 * Turns backslashes into slashes, then cuts off one leading slash as the root: "\a\b" gives "/"
 * and "a/b".
 */
#include "operations/split_path_root.h"

#include <algorithm>

namespace kolvane {

PathRoot SplitPathRoot(const std::string& path) {
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (!slashed.empty() && slashed.front() == '/') return {"/", slashed.substr(1)};
  return {"", slashed};
}

}  // namespace kolvane
