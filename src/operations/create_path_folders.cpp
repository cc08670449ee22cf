/*
 * Makes parents before children by cutting the path at each slash after its root: with no root,
 * a/b/c makes a, then a/b, and a/b/c last.
 */
#include "operations/create_path_folders.h"

#include "operations/split_path_root.h"
#include "platform/file_system.h"

namespace kolvane {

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
