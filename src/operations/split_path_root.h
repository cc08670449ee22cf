// Separates the root of a path from the rest, for creating the folders along it.
#pragma once

#include <string>

namespace kolvane {

struct PathRoot {
  std::string root;  // empty for a path relative to the current folder
  std::string rest;  // the path after its root
};

// Backslashes become slashes. Linux form: a path that begins with '/' has the root "/" and
// the rest after that slash; any other path has no root and is all rest. (Drive letters and
// "//server/share" have no meaning here: such paths are relative or begin at "/".)
PathRoot SplitPathRoot(const std::string& path);

}  // namespace kolvane
