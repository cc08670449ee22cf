#include "operations/create_path_folders.h"

#include <algorithm>

#include "platform/file_system.h"

namespace kolvane {

namespace {

struct PathRoot {
  std::string root;  // empty for a path relative to the current folder
  std::string rest;  // the path after its root
};

// Backslashes become slashes. Linux form: a path that begins with '/' has the root "/" and
// the rest after that slash; any other path has no root and is all rest. (Drive letters and
// "//server/share" have no meaning here: such paths are relative or begin at "/".)
PathRoot SplitPathRoot(const std::string& path) {
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (!slashed.empty() && slashed.front() == '/') return {"/", slashed.substr(1)};
  return {"", slashed};
}

}  // namespace

void CreatePathFolders(const std::string& path) {
  const PathRoot parts = SplitPathRoot(path);
  if (parts.rest.empty() || parts.rest.front() != '/') {
    for (size_t slash = parts.rest.find('/'); slash != std::string::npos;
         slash = parts.rest.find('/', slash + 1)) {
      if (slash > 0) platform::MakeFolder(parts.root + parts.rest.substr(0, slash));
    }
  }
  platform::MakeFolder(parts.root + parts.rest);
}

}  // namespace kolvane
